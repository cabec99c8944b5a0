// SPDX-License-Identifier: MIT
#include "driver/Findings.h"

#include <charconv>

namespace {

constexpr unsigned ContextLines = 3;

void AppendNumber(std::string& Text, uint64_t Number) {
    char Digits[24];
    const auto End = std::to_chars(Digits, Digits + sizeof Digits, Number).ptr;
    Text.append(Digits, static_cast<size_t>(End - Digits));
}

void AppendOctal(std::string& Text, unsigned char Byte) {
    Text += '\\';
    Text += static_cast<char>('0' + (Byte >> 6));
    Text += static_cast<char>('0' + ((Byte >> 3) & 7));
    Text += static_cast<char>('0' + (Byte & 7));
}

} // namespace

void AppendFileName(std::string& Text, std::string_view Path) {
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        if (Byte < 0x20 || Byte == 0x7f) {
            AppendOctal(Text, Byte);
        } else {
            if (Byte == '\\') {
                Text += '\\';
            }
            Text += Char;
        }
    }
}

namespace {

// A value in a GitHub Actions command, escaped as the runner reads it.
void AppendCommandText(std::string& Text, std::string_view Value, bool Property) {
    for (const char Char : Value) {
        switch (Char) {
        case '%':
            Text += "%25";
            break;
        case '\r':
            Text += "%0D";
            break;
        case '\n':
            Text += "%0A";
            break;
        case ':':
            Text += Property ? "%3A" : ":";
            break;
        case ',':
            Text += Property ? "%2C" : ",";
            break;
        default:
            Text += Char;
        }
    }
}

// A name in a diff's header as git writes it: quoted, with C escapes, when
// it holds a byte that would not read back otherwise.
void AppendDiffName(std::string& Text, std::string_view Prefix, std::string_view Path) {
    bool Quote = false;
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        Quote = Quote || Byte < 0x20 || Byte >= 0x7f || Byte == '"' || Byte == '\\' || Byte == ' ';
    }
    if (!Quote) {
        Text += Prefix;
        Text += Path;
        return;
    }
    Text += '"';
    Text += Prefix;
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        switch (Char) {
        case '"':
        case '\\':
            Text += '\\';
            Text += Char;
            break;
        case '\t':
            Text += "\\t";
            break;
        case '\n':
            Text += "\\n";
            break;
        default:
            if (Byte < 0x20 || Byte >= 0x7f) {
                AppendOctal(Text, Byte);
            } else {
                Text += Char;
            }
        }
    }
    Text += '"';
}

std::string_view MessageOf(const Finding& Found) {
    if (Found.ToTabs) {
        return Found.InIndentation ? "spaces in indentation (tabs expected)"
                                   : "spaces (tabs expected)";
    }
    return Found.InIndentation ? "tab in indentation (spaces expected)" : "tab (spaces expected)";
}

void AddLine(std::string& Lines, std::string_view Line, bool LastWithoutEnd) {
    Lines += Line;
    Lines += LastWithoutEnd ? "\n\\ No newline at end of file\n" : "\n";
}

// Moves the run of changed lines into the hunk's body.
void FlushRun(DiffBuilder& Diff) {
    for (int Side = 0; Side < 2; ++Side) {
        const std::string& Lines = Side == 0 ? Diff.Removed : Diff.Added;
        for (size_t At = 0; At < Lines.size();) {
            size_t End = Lines.find('\n', At);
            End = End == std::string::npos ? Lines.size() : End + 1;
            Diff.Body += Side == 0 ? '-' : '+';
            Diff.Body.append(Lines, At, End - At);
            At = End;
        }
        if (Diff.RunWithoutEnd && !Lines.empty()) {
            Diff.Body += "\\ No newline at end of file\n";
        }
    }
    Diff.Removed.clear();
    Diff.Added.clear();
    Diff.RunWithoutEnd = false;
}

void CloseHunk(DiffBuilder& Diff) {
    FlushRun(Diff);
    std::string& Text = *Diff.Report;
    if (!Diff.Started) {
        Diff.Started = true;
        Text += "--- ";
        AppendDiffName(Text, "a/", Diff.Path);
        Text += "\n+++ ";
        AppendDiffName(Text, "b/", Diff.Path);
        Text += '\n';
    }
    for (int Side = 0; Side < 2; ++Side) {
        Text += Side == 0 ? "@@ -" : " +";
        AppendNumber(Text, Diff.HunkStart);
        Text += ',';
        AppendNumber(Text, Diff.HunkLines);
    }
    Text += " @@\n";
    Text += Diff.Body;
    Diff.Body.clear();
    Diff.Open = false;
}

} // namespace

void AppendFinding(std::string& Report, ReportStyle Style, std::string_view Path,
                   const Finding& Found) {
    if (Style == ReportStyle::Github) {
        Report += "::error file=";
        AppendCommandText(Report, Path, true);
        Report += ",line=";
        AppendNumber(Report, Found.Line);
        Report += ",col=";
        AppendNumber(Report, Found.Column);
        Report += "::";
        AppendCommandText(Report, MessageOf(Found), false);
    } else {
        AppendFileName(Report, Path);
        Report += ':';
        AppendNumber(Report, Found.Line);
        Report += ':';
        AppendNumber(Report, Found.Column);
        Report += ": ";
        Report += MessageOf(Found);
    }
    Report += '\n';
}

void StartDiff(DiffBuilder& Diff, std::string& Report, std::string_view Path) {
    Diff.Report = &Report;
    Diff.Path = Path;
    Diff.Started = false;
    Diff.LineNumber = 1;
    Diff.BeforeCount = 0;
    Diff.BeforeNext = 0;
    Diff.Open = false;
    Diff.RunWithoutEnd = false;
    Diff.Body.clear();
    Diff.Removed.clear();
    Diff.Added.clear();
}

void DiffLine(DiffBuilder& Diff, std::string_view Old, std::string_view New, bool LastWithoutEnd) {
    const uint64_t Number = Diff.LineNumber++;
    if (Old == New) {
        if (Diff.Open) {
            FlushRun(Diff);
            if (Diff.Trailing < ContextLines) {
                Diff.Body += ' ';
                AddLine(Diff.Body, Old, LastWithoutEnd);
                ++Diff.HunkLines;
            }
            ++Diff.Trailing;
        }
        std::string& Slot = Diff.Before[Diff.BeforeNext];
        Slot.assign(Old);
        Diff.BeforeNext = (Diff.BeforeNext + 1) % ContextLines;
        Diff.BeforeCount += Diff.BeforeCount < ContextLines ? 1 : 0;
        if (Diff.Open && Diff.Trailing == 2 * ContextLines + 1) {
            CloseHunk(Diff);
        }
        return;
    }
    if (Diff.Open && Diff.Trailing > ContextLines) {
        // The lines between the hunk's trailing context and this change.
        const uint64_t Gap = Diff.Trailing - ContextLines;
        for (uint64_t Back = Gap; Back > 0; --Back) {
            const unsigned Slot =
                (Diff.BeforeNext + ContextLines - static_cast<unsigned>(Back)) % ContextLines;
            Diff.Body += ' ';
            AddLine(Diff.Body, Diff.Before[Slot], false);
            ++Diff.HunkLines;
        }
    }
    if (!Diff.Open) {
        Diff.Open = true;
        Diff.HunkStart = Number - Diff.BeforeCount;
        Diff.HunkLines = Diff.BeforeCount;
        for (unsigned Back = Diff.BeforeCount; Back > 0; --Back) {
            const unsigned Slot = (Diff.BeforeNext + ContextLines - Back) % ContextLines;
            Diff.Body += ' ';
            AddLine(Diff.Body, Diff.Before[Slot], false);
        }
    }
    Diff.Trailing = 0;
    Diff.BeforeCount = 0;
    AddLine(Diff.Removed, Old, false);
    AddLine(Diff.Added, New, false);
    Diff.RunWithoutEnd = LastWithoutEnd;
    ++Diff.HunkLines;
}

void EndDiff(DiffBuilder& Diff) {
    if (Diff.Open) {
        CloseHunk(Diff);
    }
}
