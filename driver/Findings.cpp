// SPDX-License-Identifier: MIT
#include "driver/Findings.h"

#include <charconv>
#include <string_view>

namespace {

// The number of unchanged lines kept as context before and after each change; it is also the size
// of the Before ring.
constexpr unsigned ContextLines = 3;

void AppendNumber(GrowingText& Text, uint64_t Number) {
    char Digits[24];
    const auto End = std::to_chars(Digits, Digits + sizeof Digits, Number).ptr;
    TextAppend(Text, {Digits, static_cast<size_t>(End - Digits)});
}

// Three octal digits: the top two bits, then the middle three, then the low three. For example,
// byte 27 becomes "\033".
void AppendOctal(GrowingText& Text, unsigned char Byte) {
    const char Escape[] = {'\\', static_cast<char>('0' + (Byte >> 6)),
                           static_cast<char>('0' + ((Byte >> 3) & 7)),
                           static_cast<char>('0' + (Byte & 7))};
    TextAppend(Text, {Escape, sizeof Escape});
}

} // namespace

// Control bytes and DEL become octal escapes, and a backslash is doubled so that a real backslash
// cannot be mistaken for an escape; bytes from 0x80 up pass through unchanged.
void AppendFileName(GrowingText& Text, std::string_view Path) {
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        if (Byte < 0x20 || Byte == 0x7f) {
            AppendOctal(Text, Byte);
        } else {
            if (Byte == '\\') {
                TextAppendByte(Text, '\\');
            }
            TextAppendByte(Text, Char);
        }
    }
}

namespace {

// A value in a GitHub Actions command, escaped as the runner reads it.
void AppendCommandText(GrowingText& Text, std::string_view Value, bool Property) {
    for (const char Char : Value) {
        switch (Char) {
        case '%':
            TextAppend(Text, "%25");
            break;
        case '\r':
            TextAppend(Text, "%0D");
            break;
        case '\n':
            TextAppend(Text, "%0A");
            break;
        case ':':
            TextAppend(Text, Property ? "%3A" : ":");
            break;
        case ',':
            TextAppend(Text, Property ? "%2C" : ",");
            break;
        default:
            TextAppendByte(Text, Char);
        }
    }
}

// A name in a diff's header as git writes it: quoted, with C escapes, when
// it holds a byte that would not read back otherwise.
void AppendDiffName(GrowingText& Text, std::string_view Prefix, std::string_view Path) {
    // The whole path is scanned first because, once quoting is needed, the a/ or b/ prefix goes
    // inside the quotes too, as in "a/my file".
    bool Quote = false;
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        Quote = Quote || Byte < 0x20 || Byte >= 0x7f || Byte == '"' || Byte == '\\' || Byte == ' ';
    }
    if (!Quote) {
        TextAppend(Text, Prefix);
        TextAppend(Text, Path);
        return;
    }
    TextAppendByte(Text, '"');
    TextAppend(Text, Prefix);
    for (const char Char : Path) {
        const auto Byte = static_cast<unsigned char>(Char);
        // Tab and line feed get letter escapes; other control bytes and bytes from 0x7f up get
        // octal; a space stays literal inside the quotes.
        switch (Char) {
        case '"':
        case '\\':
            TextAppendByte(Text, '\\');
            TextAppendByte(Text, Char);
            break;
        case '\t':
            TextAppend(Text, "\\t");
            break;
        case '\n':
            TextAppend(Text, "\\n");
            break;
        default:
            if (Byte < 0x20 || Byte >= 0x7f) {
                AppendOctal(Text, Byte);
            } else {
                TextAppendByte(Text, Char);
            }
        }
    }
    TextAppendByte(Text, '"');
}

std::string_view MessageOf(const Finding& Found) {
    if (Found.ToTabs) {
        return Found.InIndentation ? "spaces in indentation (tabs expected)"
                                   : "spaces (tabs expected)";
    }
    return Found.InIndentation ? "tab in indentation (spaces expected)" : "tab (spaces expected)";
}

// A line that lacked its final line feed is followed by git's marker line.
void AddLine(GrowingText& Lines, std::string_view Line, bool LastWithoutEnd) {
    TextAppend(Lines, Line);
    TextAppend(Lines, LastWithoutEnd ? "\n\\ No newline at end of file\n" : "\n");
}

// Moves the run of changed lines into the hunk's body.
void FlushRun(DiffBuilder& Diff) {
    // All removed lines of the run come first, then all added lines, each with its '-' or '+'
    // prefix; the ends already stored in Removed and Added serve as the line ends.
    for (int Side = 0; Side < 2; ++Side) {
        const std::string_view Lines = TextView(Side == 0 ? Diff.Removed : Diff.Added);
        for (size_t At = 0; At < Lines.size();) {
            size_t End = Lines.find('\n', At);
            End = End == std::string_view::npos ? Lines.size() : End + 1;
            TextAppendByte(Diff.Body, Side == 0 ? '-' : '+');
            TextAppend(Diff.Body, TextSlice(Lines, At, End - At));
            At = End;
        }
        // RunWithoutEnd is set from the run's last changed line, so the marker follows that side's
        // final line only.
        if (Diff.RunWithoutEnd && !Lines.empty()) {
            TextAppend(Diff.Body, "\\ No newline at end of file\n");
        }
    }
    TextClear(Diff.Removed);
    TextClear(Diff.Added);
    Diff.RunWithoutEnd = false;
}

// The ---/+++ header is written once, before the first hunk. Each changed line replaces exactly
// one line, so both sides share HunkStart and HunkLines.
void CloseHunk(DiffBuilder& Diff) {
    FlushRun(Diff);
    GrowingText& Text = *Diff.Report;
    if (!Diff.Started) {
        Diff.Started = true;
        TextAppend(Text, "--- ");
        AppendDiffName(Text, "a/", Diff.Path);
        TextAppend(Text, "\n+++ ");
        AppendDiffName(Text, "b/", Diff.Path);
        TextAppendByte(Text, '\n');
    }
    for (int Side = 0; Side < 2; ++Side) {
        TextAppend(Text, Side == 0 ? "@@ -" : " +");
        AppendNumber(Text, Diff.HunkStart);
        TextAppendByte(Text, ',');
        AppendNumber(Text, Diff.HunkLines);
    }
    TextAppend(Text, " @@\n");
    TextAppend(Text, TextView(Diff.Body));
    TextClear(Diff.Body);
    Diff.Open = false;
}

} // namespace

void AppendFinding(GrowingText& Report, ReportStyle Style, std::string_view Path,
                   const Finding& Found) {
    if (Style == ReportStyle::Github) {
        TextAppend(Report, "::error file=");
        AppendCommandText(Report, Path, true);
        TextAppend(Report, ",line=");
        AppendNumber(Report, Found.Line);
        TextAppend(Report, ",col=");
        AppendNumber(Report, Found.Column);
        TextAppend(Report, "::");
        AppendCommandText(Report, MessageOf(Found), false);
    } else {
        AppendFileName(Report, Path);
        TextAppendByte(Report, ':');
        AppendNumber(Report, Found.Line);
        TextAppendByte(Report, ':');
        AppendNumber(Report, Found.Column);
        TextAppend(Report, ": ");
        TextAppend(Report, MessageOf(Found));
    }
    TextAppendByte(Report, '\n');
}

// Only the state that the first hunk does not set for itself is reset; the buffers are cleared,
// not freed, so they can be reused for the next file.
void StartDiff(DiffBuilder& Diff, GrowingText& Report, std::string_view Path) {
    Diff.Report = &Report;
    Diff.Path = Path;
    Diff.Started = false;
    Diff.LineNumber = 1;
    Diff.BeforeCount = 0;
    Diff.BeforeNext = 0;
    Diff.Open = false;
    Diff.RunWithoutEnd = false;
    TextClear(Diff.Body);
    TextClear(Diff.Removed);
    TextClear(Diff.Added);
}

// Called once per line, in order, with the line before and after conversion; line numbers start at
// 1.
void DiffLine(DiffBuilder& Diff, std::string_view Old, std::string_view New, bool LastWithoutEnd) {
    const uint64_t Number = Diff.LineNumber++;
    if (Old == New) {
        // Inside an open hunk, an unchanged line ends the current run of changes. The first
        // ContextLines of these join the body as trailing context; later ones are only counted.
        if (Diff.Open) {
            FlushRun(Diff);
            if (Diff.Trailing < ContextLines) {
                TextAppendByte(Diff.Body, ' ');
                AddLine(Diff.Body, Old, LastWithoutEnd);
                ++Diff.HunkLines;
            }
            ++Diff.Trailing;
        }
        // Every unchanged line enters the ring, so the next change finds its leading context
        // there.
        TextAssign(Diff.Before[Diff.BeforeNext], Old);
        Diff.BeforeNext = (Diff.BeforeNext + 1) % ContextLines;
        Diff.BeforeCount += Diff.BeforeCount < ContextLines ? 1 : 0;
        // At 7 unchanged lines, three of trailing context and three of leading context would still
        // leave a line between them, so the hunk is closed; at 6 or fewer, the next change merges
        // into it.
        if (Diff.Open && Diff.Trailing == 2 * ContextLines + 1) {
            CloseHunk(Diff);
        }
        return;
    }
    // Lines past the trailing context come back from the ring. For example, with Trailing 5, Gap
    // is 2, and the two most recent ring slots are appended.
    if (Diff.Open && Diff.Trailing > ContextLines) {
        // The lines between the hunk's trailing context and this change.
        const uint64_t Gap = Diff.Trailing - ContextLines;
        for (uint64_t Back = Gap; Back > 0; --Back) {
            const unsigned Slot =
                (Diff.BeforeNext + ContextLines - static_cast<unsigned>(Back)) % ContextLines;
            TextAppendByte(Diff.Body, ' ');
            AddLine(Diff.Body, TextView(Diff.Before[Slot]), false);
            ++Diff.HunkLines;
        }
    }
    if (!Diff.Open) {
        Diff.Open = true;
        Diff.HunkStart = Number - Diff.BeforeCount;
        Diff.HunkLines = Diff.BeforeCount;
        for (unsigned Back = Diff.BeforeCount; Back > 0; --Back) {
            const unsigned Slot = (Diff.BeforeNext + ContextLines - Back) % ContextLines;
            TextAppendByte(Diff.Body, ' ');
            AddLine(Diff.Body, TextView(Diff.Before[Slot]), false);
        }
    }
    // Lines already placed in the hunk must not be offered again as context for a later change.
    Diff.Trailing = 0;
    Diff.BeforeCount = 0;
    // The line ends are stored without markers here; FlushRun adds the marker once, using
    // RunWithoutEnd.
    AddLine(Diff.Removed, Old, false);
    AddLine(Diff.Added, New, false);
    Diff.RunWithoutEnd = LastWithoutEnd;
    ++Diff.HunkLines;
}

// Must be called after the last line, or an open hunk never reaches the report.
void EndDiff(DiffBuilder& Diff) {
    if (Diff.Open) {
        CloseHunk(Diff);
    }
}

// Releases the buffers that StartDiff only clears.
void FreeDiff(DiffBuilder& Diff) {
    for (GrowingText& Line : Diff.Before) {
        TextFree(Line);
    }
    TextFree(Diff.Body);
    TextFree(Diff.Removed);
    TextFree(Diff.Added);
}
