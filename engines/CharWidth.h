// SPDX-License-Identifier: MIT
// The columns a terminal gives a UTF-8 character, for columns counted by
// display width (ModeWidth).
#pragma once

#include <cstdint>

// The columns of the character Code, a code point from 0x80 up that was
// well-formed in its UTF-8 bytes: 2 for a wide or fullwidth character, 0 for
// a combining mark or another character of no width, 1 for the rest. The
// C1 control characters take one column, as every other control character
// does.
unsigned CharColumns(uint32_t Code);

// Whether Code lies in a block whose every code point utf8proc makes two
// columns wide: Hiragana, Katakana, the CJK ideographs and their extension A,
// Hangul syllables and the fullwidth forms. Most of the characters of
// Chinese, Japanese and Korean text are decided here, without a look-up.
inline bool InWideBlock(uint32_t Code) {
    return (Code >= 0x4E00 && Code <= 0x9FFF) || (Code >= 0x3400 && Code <= 0x4DBF) ||
           (Code >= 0xAC00 && Code <= 0xD7A3) || (Code >= 0x3041 && Code <= 0x3096) ||
           (Code >= 0x30A1 && Code <= 0x30FA) || (Code >= 0xFF01 && Code <= 0xFF60);
}
