// SPDX-License-Identifier: MIT
// The .editorconfig reader (see Parse.h): one pass over the lines.
#include "editorconfig/Parse.h"

#include <algorithm>

namespace {

bool IsBlank(char Byte) {
    return Byte == ' ' || Byte == '\t' || Byte == '\r' || Byte == '\v' || Byte == '\f';
}

// Strips spaces, tabs, CR, VT and FF but never LF; lines arrive already split at LF, so this is
// what drops the CR of a CRLF line.
std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front())) {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && IsBlank(Text.back())) {
        Text.remove_suffix(1);
    }
    return Text;
}

// Characters of UTF-8 text: the bytes that do not continue a sequence.
size_t CharacterCount(std::string_view Text) {
    // Counts every byte whose top two bits are not 10, so a two-byte UTF-8 character such as C3 A9
    // counts as one toward the length limits.
    return static_cast<size_t>(std::count_if(Text.begin(), Text.end(), [](char Byte) {
        return (static_cast<uint8_t>(Byte) & 0xC0) != 0x80;
    }));
}

// Only ASCII A–Z change; bytes from 0x80 up are left alone, so UTF-8 sequences in keys and values
// survive intact.
std::string LowerCase(std::string_view Text) {
    std::string Lower(Text);
    for (char& Byte : Lower) {
        if (Byte >= 'A' && Byte <= 'Z') {
            Byte = static_cast<char>(Byte - 'A' + 'a');
        }
    }
    return Lower;
}

// The properties whose values are case-insensitive words or numbers.
bool HasLowerCaseValue(std::string_view Key) {
    constexpr std::string_view Known[] = {
        "root",    "indent_style",         "indent_size",     "tab_width",
        "charset", "insert_final_newline", "trim_trailing_whitespace", "end_of_line",
    };
    return std::find(std::begin(Known), std::end(Known), Key) != std::end(Known);
}

// The caller raises Line before each Read, so problems carry 1-based line numbers. InSection and
// SectionDead together decide whether a pair goes to the preamble, is dropped, or joins the last
// section.
struct Reader {
    std::string_view FileName;
    ParsedEditorConfig& Out;
    std::vector<EditorConfigProblem>& Problems;
    uint32_t Line = 0;
    bool InSection = false;  // past the first section header
    bool SectionDead = false; // the current header could not be read

    void Report(std::string Message) {
        Problems.push_back({std::string(FileName), Line, std::move(Message)});
    }

    void Header(std::string_view Name) {
        InSection = true;
        // A header that is too long still sets InSection, so the pairs under it are dropped rather
        // than joining the previous section.
        SectionDead = CharacterCount(Name) > MaxSectionNameLength;
        if (SectionDead) {
            Report("section name longer than " + std::to_string(MaxSectionNameLength) +
                   " characters; the section is ignored");
            return;
        }
        // FirstPair is the current count of Pairs, so the pairs pushed next sit contiguously after
        // it until the next header.
        const auto First = static_cast<uint32_t>(Out.Pairs.size());
        Out.Sections.push_back({std::string(Name), Line, First, 0});
    }

    void Pair(std::string_view Text, size_t Equals) {
        // Equals is the first '=', so "a = b=c" gives the key "a" and the value "b=c".
        const std::string_view Key = Trim(Text.substr(0, Equals));
        const std::string_view Value = Trim(Text.substr(Equals + 1));
        if (Key.empty()) {
            Report("a pair without a key");
            return;
        }
        if (CharacterCount(Key) > MaxKeyLength) {
            Report("key longer than " + std::to_string(MaxKeyLength) + " characters");
            return;
        }
        if (CharacterCount(Value) > MaxValueLength) {
            Report("value longer than " + std::to_string(MaxValueLength) + " characters");
            return;
        }
        std::string Lower = LowerCase(Key);
        // For example, "Indent_Style = TAB" is stored as indent_style and tab, while an unknown
        // key keeps its value's case.
        std::string Stored = HasLowerCaseValue(Lower) ? LowerCase(Value) : std::string(Value);
        if (!InSection) {
            // The preamble holds `root` alone; other keys there apply to no file.
            if (Lower == "root") {
                // Only a value of exactly "true", after lowercasing, sets Root. A later root line
                // in the preamble overwrites an earlier one.
                Out.Root = Stored == "true";
            }
            return;
        }
        if (SectionDead) {
            return;
        }
        // Reaching here means InSection is set and SectionDead is clear, which only Header's
        // success path leaves. So Sections.back() is the section just opened.
        Out.Pairs.push_back({std::move(Lower), std::move(Stored)});
        ++Out.Sections.back().PairCount;
    }

    void Read(std::string_view Raw) {
        const std::string_view Text = Trim(Raw);
        if (Text.empty() || Text[0] == ';' || Text[0] == '#') {
            return;
        }
        // The brackets are tested before '=', so "[a=b]" is a header. The name is not trimmed, so
        // "[ *.c ]" keeps its inner spaces.
        if (Text.front() == '[' && Text.back() == ']' && Text.size() >= 2) {
            Header(Text.substr(1, Text.size() - 2));
            return;
        }
        const size_t Equals = Text.find('=');
        if (Equals != std::string_view::npos) {
            Pair(Text, Equals);
            return;
        }
        if (Text.front() == '[') {
            Report("a section header without its closing ']'");
        } else {
            Report("neither a section header, a comment nor a key = value pair");
        }
        // Pairs below a header that cannot be read must not land in the
        // section before it.
        if (Text.front() == '[') {
            InSection = true;
            SectionDead = true;
        }
    }
};

} // namespace

bool ParseEditorConfig(std::string_view Text, std::string_view FileName, ParsedEditorConfig& Out,
                       std::vector<EditorConfigProblem>& Problems) {
    // Problems is appended to, not cleared, so success is judged by whether its size grew during
    // this call.
    Out = {};
    const size_t ProblemsBefore = Problems.size();
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (Text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        Text.remove_prefix(ByteOrderMark.size());
    }
    Reader Lines{FileName, Out, Problems};
    while (!Text.empty()) {
        // A final line without LF is still read, and a trailing LF adds no empty line.
        const size_t End = Text.find('\n');
        const std::string_view Line = Text.substr(0, End);
        ++Lines.Line;
        Lines.Read(Line);
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
    }
    return Problems.size() == ProblemsBefore;
}

std::string DescribeProblem(const EditorConfigProblem& Problem) {
    std::string Text = Problem.File;
    if (Problem.Line != 0) {
        Text += ':' + std::to_string(Problem.Line);
    }
    return Text + ": " + Problem.Message;
}
