// SPDX-License-Identifier: MIT
#include "driver/GnuQuoting.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character from U+00A0 up at Text[Pos],
// or 0.
size_t PrintableCharAt(std::string_view Text, size_t Pos) {
    const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Text[Pos + I]); };
    const uint8_t Lead = Byte(0);
    // The lead byte's top bits give the length: 0xC0 up two bytes, 0xE0 up three, 0xF0 up four. A
    // byte below 0xC0 (ASCII or a continuation byte) gets 0. A lead above 0xF4 could only begin a
    // code point past U+10FFFF.
    size_t Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 0;
    if (Length == 0 || Lead > 0xF4 || Pos + Length > Text.size()) {
        return 0;
    }
    // 0x7F >> Length keeps the lead's payload bits: a mask of 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9: 3, then 3 << 6 | 0x29 = 0xE9, so the length is 2.
    uint32_t Code = Lead & (0x7Fu >> Length);
    for (size_t I = 1; I < Length; ++I) {
        if ((Byte(I) & 0xC0) != 0x80) {
            return 0;
        }
        Code = Code << 6 | (Byte(I) & 0x3Fu);
    }
    // Least rejects overlong forms. For two bytes it also rejects U+0080 to U+009F, so C2 85
    // decodes to 0x85, is below 0xA0 and gets escaped byte by byte.
    const uint32_t Least = Length == 2 ? 0xA0 : Length == 3 ? 0x800 : 0x10000;
    if (Code < Least || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF) {
        return 0;
    }
    return Length;
}

// Space through tilde; DEL (0x7F) counts as a control byte.
bool IsPlainAscii(uint8_t Byte) {
    return Byte >= 0x20 && Byte < 0x7F;
}

// A control byte or a byte from 0x7F up as a C escape: \n and its like, or
// three octal digits.
char* Escape(uint8_t Byte, char* At) {
    *At++ = '\\';
    // Letters runs from '\a' (7) to '\r' (13) in code order, so Byte - '\a' indexes it: 10 gives
    // 'n'.
    const char* const Letters = "abtnvfr";
    if (Byte >= '\a' && Byte <= '\r') {
        *At++ = Letters[Byte - '\a'];
        return At;
    }
    *At++ = static_cast<char>('0' + (Byte >> 6));
    *At++ = static_cast<char>('0' + ((Byte >> 3) & 7));
    *At++ = static_cast<char>('0' + (Byte & 7));
    return At;
}

// Returns the position just past the copied bytes, so calls chain. Nothing bounds the copy; the
// caller's buffer must be QuotedSize bytes.
char* Put(char* At, std::string_view Text) {
    for (const char C : Text) {
        *At++ = C;
    }
    return At;
}

// Whether a shell takes the byte at Pos of a word as something else than
// itself.
bool ShellSpecial(std::string_view Text, size_t Pos) {
    const char C = Text[Pos];
    // '#' starts a comment and '~' expands only at the start of a word, so elsewhere they stand as
    // themselves.
    if (Pos == 0 && (C == '#' || C == '~')) {
        return true;
    }
    return std::string_view(" !\"$&'()*:;<=>?[\\^`|").find(C) != std::string_view::npos;
}

} // namespace

size_t QuoteValue(std::string_view Text, bool Utf8, char* Buffer) {
    // A UTF-8 locale uses the curved marks; elsewhere an apostrophe opens and closes the value.
    char* At = Put(Buffer, Utf8 ? "\xE2\x80\x98" : "'");
    for (size_t Pos = 0; Pos < Text.size();) {
        const auto Byte = static_cast<uint8_t>(Text[Pos]);
        // A backslash is always doubled. An apostrophe is escaped only when apostrophes are the
        // delimiters.
        if (Byte == '\\' || (Byte == '\'' && !Utf8)) {
            *At++ = '\\';
            *At++ = static_cast<char>(Byte);
        } else if (IsPlainAscii(Byte)) {
            *At++ = static_cast<char>(Byte);
        } else if (const size_t Length = Utf8 ? PrintableCharAt(Text, Pos) : 0) {
            At = Put(At, std::string_view(Text.data() + Pos, Length));
            Pos += Length;
            continue;
        } else {
            At = Escape(Byte, At);
        }
        ++Pos;
    }
    At = Put(At, Utf8 ? "\xE2\x80\x99" : "'");
    return static_cast<size_t>(At - Buffer);
}

size_t QuoteFileName(std::string_view Text, bool Utf8, char* Buffer) {
    // An empty name is written as '' so that it still shows as an argument.
    if (Text.empty()) {
        return static_cast<size_t>(Put(Buffer, "''") - Buffer);
    }
    bool Special = false;
    bool Controls = false;
    bool Quotes = false;
    bool DoubleBreakers = false; // what double quotation marks do not take as it stands
    // One pass sets the flags. Controls covers every byte that is neither printable ASCII nor part
    // of a well-formed UTF-8 character from U+00A0 up.
    for (size_t Pos = 0; Pos < Text.size();) {
        const auto Byte = static_cast<uint8_t>(Text[Pos]);
        if (!IsPlainAscii(Byte)) {
            const size_t Length = Utf8 ? PrintableCharAt(Text, Pos) : 0;
            Controls = Controls || Length == 0;
            Pos += Length != 0 ? Length : 1;
            continue;
        }
        Special = Special || ShellSpecial(Text, Pos);
        Quotes = Quotes || Byte == '\'';
        DoubleBreakers = DoubleBreakers || std::string_view("$`\"\\!").find(static_cast<char>(
                                               Byte)) != std::string_view::npos;
        ++Pos;
    }
    // A name with nothing a shell would read and no control bytes is written as it is: a.txt stays
    // a.txt.
    if (!Special && !Controls) {
        return static_cast<size_t>(Put(Buffer, Text) - Buffer);
    }
    // An apostrophe makes Special true. When double quotation marks would interpret nothing in the
    // name, it goes between them: it's becomes "it's".
    if (Quotes && !Controls && !DoubleBreakers) {
        char* At = Put(Buffer, "\"");
        At = Put(At, Text);
        At = Put(At, "\"");
        return static_cast<size_t>(At - Buffer);
    }
    // Between single quotation marks, a single quotation mark and the
    // control bytes are written outside them: \' and $'\n'.
    char* At = Put(Buffer, "'");
    // Open means a single-quoted run is open; InDollar means a $'...' run is open. Each branch
    // clears one before setting the other, so they are never both true.
    bool Open = true;
    bool InDollar = false;
    for (size_t Pos = 0; Pos < Text.size();) {
        const auto Byte = static_cast<uint8_t>(Text[Pos]);
        size_t Length = 1;
        // Length stays 1 for plain ASCII. For other bytes it takes the UTF-8 character's length,
        // and a control byte is one where that length is 0.
        const bool Control = !IsPlainAscii(Byte) && (Length = Utf8 ? PrintableCharAt(Text, Pos) : 0) == 0;
        if (Control) {
            if (Open) {
                *At++ = '\'';
                Open = false;
            }
            if (!InDollar) {
                At = Put(At, "$'");
                InDollar = true;
            }
            At = Escape(Byte, At);
            ++Pos;
            continue;
        }
        if (InDollar) {
            *At++ = '\'';
            InDollar = false;
        }
        // a'b becomes 'a'\''b': the run is closed, \' is written and a new run is opened at once.
        if (Byte == '\'') {
            if (Open) {
                *At++ = '\'';
            }
            At = Put(At, "\\''");
            Open = true;
            ++Pos;
            continue;
        }
        // For a\nb the steps give 'a', then $'\n', then a fresh quote, so the result is
        // 'a'$'\n''b'.
        if (!Open) {
            *At++ = '\'';
            Open = true;
        }
        At = Put(At, std::string_view(Text.data() + Pos, Length == 0 ? 1 : Length));
        Pos += Length == 0 ? 1 : Length;
    }
    // Closes whichever run is open. A name ending in an apostrophe therefore ends with an empty
    // pair: it' becomes 'it'\'''.
    if (InDollar || Open) {
        *At++ = '\'';
    }
    return static_cast<size_t>(At - Buffer);
}
