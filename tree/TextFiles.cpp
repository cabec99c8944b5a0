// SPDX-License-Identifier: MIT
#include "tree/TextFiles.h"

#include "tree/GrowingText.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

// A Start shorter than Mark never matches.
bool StartsWith(std::span<const uint8_t> Start, std::initializer_list<uint8_t> Mark) {
    return Start.size() >= Mark.size() && std::memcmp(Start.data(), Mark.begin(), Mark.size()) == 0;
}

} // namespace

bool LooksBinary(std::span<const uint8_t> Start) {
    // Only the first BinaryProbeBytes bytes are looked at, whatever the caller passes.
    if (Start.size() > BinaryProbeBytes) {
        Start = Start.first(BinaryProbeBytes);
    }
    // UTF-32 first: its little-endian mark starts with UTF-16's.
    if (StartsWith(Start, {0x00, 0x00, 0xFE, 0xFF}) || StartsWith(Start, {0xFF, 0xFE, 0x00, 0x00}) ||
        StartsWith(Start, {0xFE, 0xFF}) || StartsWith(Start, {0xFF, 0xFE})) {
        return true;
    }
    // An empty file is text.
    return !Start.empty() && std::memchr(Start.data(), 0, Start.size()) != nullptr;
}

namespace {

// TextSlice takes the last End.size() bytes of Text.
bool EndsWith(std::string_view Text, std::string_view End) {
    return Text.size() >= End.size() && TextSlice(Text, Text.size() - End.size()) == End;
}

bool IsOneOf(std::string_view Text, std::initializer_list<std::string_view> Names) {
    for (const std::string_view Name : Names) {
        if (Text == Name) {
            return true;
        }
    }
    return false;
}

bool HasExtension(std::string_view Name, std::initializer_list<std::string_view> Extensions) {
    // Only the part after the last dot counts: "a.tar.mk" has "mk", and "x." has an empty
    // extension that matches nothing.
    const size_t Dot = Name.rfind('.');
    // A name that is all extension (".sh") is a hidden file, not a kind.
    return Dot != std::string_view::npos && Dot != 0 &&
           IsOneOf(TextSlice(Name, Dot + 1), Extensions);
}

bool IsShellName(std::string_view Name) {
    // Compared with the base name of the #! line's interpreter.
    return IsOneOf(Name, {"sh", "bash", "dash", "ksh", "ksh93", "mksh", "zsh", "ash", "bats"});
}

// Whether Start opens with a #! line that names a shell, directly or
// through env.
bool StartsAsShellScript(std::span<const uint8_t> Start) {
    if (Start.size() < 2 || Start[0] != '#' || Start[1] != '!') {
        return false;
    }
    // At most 254 bytes after "#!" are looked at, and only up to the first line feed.
    std::string_view Line(reinterpret_cast<const char*>(Start.data()) + 2,
                          Start.size() < 256 ? Start.size() - 2 : 254);
    Line = TextSlice(Line, 0, Line.find('\n'));
    bool AfterEnv = false;
    while (!Line.empty()) {
        // Words are split on space, tab and carriage return, so a CRLF line ends its last word
        // cleanly.
        const size_t Begin = Line.find_first_not_of(" \t\r");
        if (Begin == std::string_view::npos) {
            return false;
        }
        Line.remove_prefix(Begin);
        const size_t End = Line.find_first_of(" \t\r");
        std::string_view Word = TextSlice(Line, 0, End);
        Line.remove_prefix(Word.size());
        // "/usr/bin/env" is compared as "env", and "/bin/bash" as "bash".
        const size_t Slash = Word.rfind('/');
        if (Slash != std::string_view::npos) {
            Word.remove_prefix(Slash + 1);
        }
        // After env, its options are skipped: "#!/usr/bin/env -S bash -e" reaches "bash" and is a
        // shell script.
        if (AfterEnv && !Word.empty() && Word[0] == '-') {
            continue;
        }
        // env or busybox is passed over once; "#!/bin/busybox sh" then decides on "sh".
        if (!AfterEnv && (Word == "env" || Word == "busybox")) {
            AfterEnv = true;
            continue;
        }
        // The first word that is neither env nor one of its options decides: "#!/usr/bin/env
        // python" is not a shell script.
        return IsShellName(Word);
    }
    return false;
}

} // namespace

TabSyntax TabSyntaxOf(std::string_view Path, std::span<const uint8_t> Start) {
    // Name is the last path component; Path as a whole matters only for debian/rules.
    const size_t Slash = Path.rfind('/');
    const std::string_view Name =
        Slash == std::string_view::npos ? Path : TextSlice(Path, Slash + 1);
    // The checks run in this order and the first match wins, so the #! line is read only when no
    // name rule matched. A "run.yml" that starts with "#!/bin/sh" is YAML.
    if (IsOneOf(Name, {"Makefile", "makefile", "GNUmakefile", "Kbuild"}) ||
        Name.starts_with("Makefile.") || HasExtension(Name, {"mk", "mak", "make", "am"}) ||
        Path == "debian/rules" || EndsWith(Path, "/debian/rules")) {
        return TabSyntax::Makefile;
    }
    if (HasExtension(Name, {"tsv", "tab"})) {
        return TabSyntax::TabSeparated;
    }
    if (HasExtension(Name, {"patch", "diff", "rej"})) {
        return TabSyntax::Patch;
    }
    if (HasExtension(Name, {"yml", "yaml"})) {
        return TabSyntax::Yaml;
    }
    if (HasExtension(Name, {"sh", "bash", "ksh", "zsh", "bats", "ebuild", "dockerfile"}) ||
        IsOneOf(Name, {"PKGBUILD", "Dockerfile", "Containerfile"}) || StartsAsShellScript(Start)) {
        return TabSyntax::HereDocuments;
    }
    return TabSyntax::None;
}

namespace {

bool IsBlank(uint8_t Byte) {
    return Byte == ' ' || Byte == '\t';
}

// A byte that ends a word in the shell's grammar.
bool EndsWord(uint8_t Byte) {
    // A carriage return ends a word, so the closing word of "cat <<EOF\r" is "EOF".
    return IsBlank(Byte) || Byte == ';' || Byte == '&' || Byte == '|' || Byte == '<' ||
           Byte == '>' || Byte == '(' || Byte == ')' || Byte == '\r';
}

// Reads the closing word of a here-document that starts at Line[At], just
// after "<<", and records it; returns where the line goes on.
size_t ReadHereWord(SyntaxLines& Lines, std::span<const uint8_t> Line, size_t At) {
    const size_t Size = Line.size();
    // "<<-" marks a document whose lines lose their leading tabs; blanks between the operator and
    // the word are skipped.
    bool Strip = false;
    if (At < Size && Line[At] == '-') {
        Strip = true;
        ++At;
    }
    while (At < Size && IsBlank(Line[At])) {
        ++At;
    }
    const unsigned Slot = Lines.Open;
    // With all slots in use, nothing more is followed: KeepAll is set and the rest of the line is
    // skipped.
    if (Slot == MaxHereDocuments) {
        Lines.KeepAll = true;
        return Size;
    }
    uint8_t* Word = Lines.Words[Slot];
    size_t Length = 0;
    bool Quoted = false;
    // A word longer than MaxHereWord sets KeepAll instead of being cut short.
    auto Take = [&](uint8_t Byte) {
        if (Length == MaxHereWord) {
            Lines.KeepAll = true;
            return;
        }
        Word[Length++] = Byte;
    };
    // Quotes are taken off as the shell does. Single quotes keep every byte as it is. Double
    // quotes drop a backslash only before \, ", $ or `. A bare backslash keeps the byte after it.
    // Any quoting sets Quoted.
    while (At < Size && !EndsWord(Line[At]) && !Lines.KeepAll) {
        const uint8_t Byte = Line[At];
        if (Byte == '\'') {
            Quoted = true;
            for (++At; At < Size && Line[At] != '\''; ++At) {
                Take(Line[At]);
            }
            // This steps past the closing quote, or past the line's end when the quote is
            // unclosed; the return clamps At back to Size.
            ++At;
        } else if (Byte == '"') {
            Quoted = true;
            for (++At; At < Size && Line[At] != '"'; ++At) {
                if (Line[At] == '\\' && At + 1 < Size &&
                    (Line[At + 1] == '\\' || Line[At + 1] == '"' || Line[At + 1] == '$' ||
                     Line[At + 1] == '`')) {
                    ++At;
                }
                Take(Line[At]);
            }
            ++At;
        } else if (Byte == '\\') {
            Quoted = true;
            if (At + 1 < Size) {
                Take(Line[At + 1]);
            }
            At += 2;
        } else {
            Take(Byte);
            ++At;
        }
    }
    // A bare "<<" with no word opens nothing. A quoted empty word ('') opens a document of length
    // 0, which the first empty line closes.
    if (Lines.KeepAll || (Length == 0 && !Quoted)) {
        return At < Size ? At : Size;
    }
    // "cat <<-'EOF'" records Strip true, the word "EOF" with length 3, and opens one document.
    Lines.StripTabs[Slot] = Strip;
    Lines.WordLength[Slot] = static_cast<uint16_t>(Length);
    ++Lines.Open;
    return At < Size ? At : Size;
}

// Reads a line of shell code: the here-documents it opens, the quotes it
// leaves open, and whether a backslash continues it.
void ReadCodeLine(SyntaxLines& Lines, std::span<const uint8_t> Line) {
    const size_t Size = Line.size();
    // Arithmetic counts open "((" on this line only, so "<<" inside $(( )) is read as a shift, not
    // a here-document.
    int Arithmetic = 0;
    bool WordStart = true;
    // Continued is set again only when a backslash is the line's last byte.
    Lines.Continued = false;
    for (size_t At = 0; At < Size && !Lines.KeepAll;) {
        const uint8_t Byte = Line[At];
        if (Lines.InSingle) {
            // Inside single quotes nothing escapes; only another ' ends the string.
            Lines.InSingle = Byte != '\'';
            ++At;
            continue;
        }
        if (Lines.InDouble) {
            if (Byte == '\\') {
                // A backslash in double quotes skips the next byte; as the last byte, it continues
                // the line.
                Lines.Continued = At + 1 == Size;
                At += 2;
                continue;
            }
            Lines.InDouble = Byte != '"';
            ++At;
            continue;
        }
        switch (Byte) {
        case '\\':
            Lines.Continued = At + 1 == Size;
            At += 2;
            WordStart = false;
            continue;
        case '\'':
            Lines.InSingle = true;
            break;
        case '"':
            Lines.InDouble = true;
            break;
        case '#':
            // A # that starts a word begins a comment, so a "<<" after it opens nothing.
            if (WordStart) {
                return;
            }
            break;
        case '(':
            if (At + 1 < Size && Line[At + 1] == '(') {
                ++Arithmetic;
                At += 2;
                continue;
            }
            break;
        case ')':
            if (Arithmetic > 0 && At + 1 < Size && Line[At + 1] == ')') {
                --Arithmetic;
                At += 2;
                continue;
            }
            break;
        case '<':
            if (At + 1 < Size && Line[At + 1] == '<') {
                if (At + 2 < Size && Line[At + 2] == '<') {
                    // "<<<" is a here-string and opens no document.
                    At += 3; // a here-string
                } else if (Arithmetic == 0) {
                    At = ReadHereWord(Lines, Line, At + 2);
                } else {
                    At += 2;
                }
                WordStart = true;
                continue;
            }
            break;
        default:
            break;
        }
        // A # only starts a comment after a byte that ends a word: "a #b" has a comment, "a#b"
        // does not.
        WordStart = EndsWord(Byte);
        ++At;
    }
}

// Reads a line of the here-document that comes now: whether it closes it.
void ReadHereLine(SyntaxLines& Lines, std::span<const uint8_t> Line) {
    // Documents opened on one line are read in the order they were opened; Current is the one
    // whose lines come now.
    const unsigned Slot = Lines.Current;
    size_t At = 0;
    if (Lines.StripTabs[Slot]) {
        while (At < Line.size() && Line[At] == '\t') {
            ++At;
        }
    }
    // The rest of the line, after its leading tabs when <<- was used, must equal the word exactly.
    // Trailing blanks or a carriage return mean it does not close.
    const size_t Length = Line.size() - At;
    if (Length == Lines.WordLength[Slot] &&
        (Length == 0 || std::memcmp(Line.data() + At, Lines.Words[Slot], Length) == 0)) {
        // When the last open document closes, the counts go back to 0 so the slots can be reused.
        if (++Lines.Current == Lines.Open) {
            Lines.Open = 0;
            Lines.Current = 0;
        }
    }
}

bool EndsInBackslash(std::span<const uint8_t> Line) {
    size_t Count = 0;
    while (Count < Line.size() && Line[Line.size() - 1 - Count] == '\\') {
        ++Count;
    }
    // Only an odd run of trailing backslashes continues a line: "a\\" ends with an escaped
    // backslash and does not continue.
    return Count % 2 == 1;
}

} // namespace

void StartSyntaxLines(SyntaxLines& Lines, TabSyntax Syntax) {
    // Zeroes the flags, counts and word tables, leaving no document open and no string open.
    std::memset(&Lines, 0, sizeof Lines);
    Lines.Syntax = Syntax;
}

bool KeepsLine(SyntaxLines& Lines, std::span<const uint8_t> Line) {
    // Once set, KeepAll holds until StartSyntaxLines is called again.
    if (Lines.KeepAll) {
        return true;
    }
    switch (Lines.Syntax) {
    case TabSyntax::Makefile: {
        // A line is kept when it starts with a tab or continues a kept line; only a kept line's
        // trailing backslash carries over to the next.
        const bool Keep = Lines.Continued || (!Line.empty() && Line[0] == '\t');
        Lines.Continued = Keep && EndsInBackslash(Line);
        return Keep;
    }
    case TabSyntax::HereDocuments:
        // While the previous code line continues, the next line is still code; a document's lines
        // begin only after its whole command.
        if (Lines.Open > 0 && !Lines.Continued) {
            ReadHereLine(Lines, Line);
            return true;
        }
        {
            // A line that starts inside a string is the string's.
            const bool InString = Lines.InSingle || Lines.InDouble;
            // InString is taken before the line is read, so a line that closes a string is kept
            // and a line that only opens one is not.
            ReadCodeLine(Lines, Line);
            // This line may have set KeepAll, for example by opening a ninth document, and is then
            // kept too.
            return InString || Lines.KeepAll;
        }
    default:
        return false;
    }
}
