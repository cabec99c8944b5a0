// SPDX-License-Identifier: MIT
// How the `expand` and `unexpand` commands quote what they repeat from the
// user in a message: a value (a tab list) between quotation marks with C
// escapes, and a file name only where a shell would need it, in the shell's
// own quoting. In a UTF-8 locale well-formed characters stand as they are,
// and a value goes between curved quotation marks; elsewhere every byte from
// 0x80 up is escaped.
//
//   char Buffer[QuotedSize(4)];
//   const size_t Length = QuoteFileName("a b", false, Buffer);  // 'a b'
#pragma once

#include <cstddef>
#include <string_view>

// Bytes enough for any quoting of Length bytes.
constexpr size_t QuotedSize(size_t Length) {
    return 10 * Length + 16;
}

// Writes Text, quoted, into Buffer (QuotedSize(Text.size()) bytes) and
// returns its length.
size_t QuoteValue(std::string_view Text, bool Utf8, char* Buffer);
size_t QuoteFileName(std::string_view Text, bool Utf8, char* Buffer);
