// SPDX-License-Identifier: MIT
// The program is built without exceptions. What the C++ library would throw
// (no memory left, a size past its limits) ends the run here with a message
// instead, so that none of the library's exception support is linked in:
// it would set up its emergency memory before main on every run. Linked into
// the program only; the tests keep the library's own versions.
#include <bits/functexcept.h>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* Text, size_t Length) {
    if (write(STDERR_FILENO, Text, Length) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

#define FAIL(Text) Fail(Text, sizeof(Text) - 1)

} // namespace

void* operator new(std::size_t Size) {
    void* Block = std::malloc(Size == 0 ? 1 : Size);
    if (Block == nullptr) {
        FAIL("tabconv: not enough memory\n");
    }
    return Block;
}

void* operator new[](std::size_t Size) {
    return operator new(Size);
}

void operator delete(void* Block) noexcept {
    std::free(Block);
}

void operator delete(void* Block, std::size_t) noexcept {
    std::free(Block);
}

void operator delete[](void* Block) noexcept {
    std::free(Block);
}

void operator delete[](void* Block, std::size_t) noexcept {
    std::free(Block);
}

namespace std {

void __throw_bad_alloc() {
    FAIL("tabconv: not enough memory\n");
}

void __throw_bad_array_new_length() {
    FAIL("tabconv: not enough memory\n");
}

void __throw_length_error(const char*) {
    FAIL("tabconv: a text or list too long to hold\n");
}

void __throw_logic_error(const char*) {
    FAIL("tabconv: internal error (logic_error)\n");
}

void __throw_out_of_range_fmt(const char*, ...) {
    FAIL("tabconv: internal error (out_of_range)\n");
}

} // namespace std
