// SPDX-License-Identifier: MIT
// What compiling and matching globs both need: UTF-8 characters and the
// length of the numbers in {N1..N2}. For editorconfig/ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The longest number a {N1..N2} range takes: 18 digits always fit an int64_t.
inline constexpr size_t MaxNumberDigits = 18;

// One UTF-8 character at Text[At]: its code point and length. A byte that
// does not start a whole sequence stands for itself.
inline uint32_t DecodeChar(std::string_view Text, size_t At, size_t& Length) {
    const auto Lead = static_cast<uint8_t>(Text[At]);
    size_t Count = Lead >= 0xF0 && Lead < 0xF8 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    if (Count > 1 && At + Count <= Text.size()) {
        uint32_t Point = Lead & (0x7F >> Count);
        bool Whole = true;
        for (size_t Next = 1; Next < Count; ++Next) {
            const auto Byte = static_cast<uint8_t>(Text[At + Next]);
            Whole = Whole && (Byte & 0xC0) == 0x80;
            Point = (Point << 6) | (Byte & 0x3F);
        }
        if (Whole) {
            Length = Count;
            return Point;
        }
    }
    Length = 1;
    return Lead;
}

// A byte inside a UTF-8 sequence, after its first.
inline bool IsContinuation(char Byte) {
    return (static_cast<uint8_t>(Byte) & 0xC0) == 0x80;
}
