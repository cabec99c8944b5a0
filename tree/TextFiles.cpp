// SPDX-License-Identifier: MIT
#include "tree/TextFiles.h"

#include <cstring>

namespace {

bool StartsWith(std::span<const uint8_t> Start, std::initializer_list<uint8_t> Mark) {
    return Start.size() >= Mark.size() && std::memcmp(Start.data(), Mark.begin(), Mark.size()) == 0;
}

} // namespace

bool LooksBinary(std::span<const uint8_t> Start) {
    if (Start.size() > BinaryProbeBytes) {
        Start = Start.first(BinaryProbeBytes);
    }
    // UTF-32 first: its little-endian mark starts with UTF-16's.
    if (StartsWith(Start, {0x00, 0x00, 0xFE, 0xFF}) || StartsWith(Start, {0xFF, 0xFE, 0x00, 0x00}) ||
        StartsWith(Start, {0xFE, 0xFF}) || StartsWith(Start, {0xFF, 0xFE})) {
        return true;
    }
    return !Start.empty() && std::memchr(Start.data(), 0, Start.size()) != nullptr;
}
