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
