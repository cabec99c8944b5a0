// SPDX-License-Identifier: MIT
#include "platform/Reason.h"

#include <charconv>
#include <cstring>

namespace {

// The untranslated description, from the C library's own table: no locale
// is looked at and nothing is allocated. Null for a value it does not know.
const char* Description(int Error) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    return strerrordesc_np(Error);
#else
    return std::strerror(Error);
#endif
}

// Appends Text to Room at At, as much of it as fits before the closing
// parenthesis.
void Append(char (&Room)[ReasonRoom], size_t& At, std::string_view Text) {
    const size_t Fits = sizeof Room - 1 - At;
    const size_t Count = Text.size() < Fits ? Text.size() : Fits;
    std::memcpy(Room + At, Text.data(), Count);
    At += Count;
}

} // namespace

std::string_view DescribeReason(int Error, char (&Room)[ReasonRoom]) {
    if (Error == 0) {
        return {};
    }
    size_t At = 0;
    Append(Room, At, " (");
    const char* Text = Description(Error);
    if (Text != nullptr) {
        Append(Room, At, Text);
    } else {
        char Digits[12];
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Error).ptr;
        Append(Room, At, "Unknown error ");
        Append(Room, At, {Digits, static_cast<size_t>(End - Digits)});
    }
    Room[At++] = ')';
    return {Room, At};
}
