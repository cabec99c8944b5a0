// SPDX-License-Identifier: MIT
// Bytes that grow as they are added to: file names, a folder's entries,
// the report on one file. A plain record on malloc and realloc, so that the
// program needs nothing of the C++ runtime's containers (nor the exception
// support they bring along). Running out of memory ends the program, as it
// would with a container.
//
//   GrowingText Path = {};
//   TextAssign(Path, "src");
//   TextAppend(Path, "/a.c");
//   open(TextCString(Path), O_RDONLY);
//   TextFree(Path);
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

struct GrowingText {
    char* Data;
    size_t Size;
    size_t Capacity;
};

// Room for Size bytes and a NUL after them.
inline void TextReserve(GrowingText& Text, size_t Size) {
    if (Size < Text.Capacity) {
        return;
    }
    size_t Capacity = Text.Capacity < 64 ? 64 : Text.Capacity;
    while (Capacity <= Size) {
        Capacity *= 2;
    }
    char* Grown = static_cast<char*>(std::realloc(Text.Data, Capacity));
    if (Grown == nullptr) {
        static const char Message[] = "tabconv: out of memory\n";
        (void)!write(STDERR_FILENO, Message, sizeof Message - 1);
        std::abort();
    }
    Text.Data = Grown;
    Text.Capacity = Capacity;
}

inline void TextAppend(GrowingText& Text, std::string_view More) {
    if (More.empty()) {
        return;
    }
    TextReserve(Text, Text.Size + More.size());
    std::memcpy(Text.Data + Text.Size, More.data(), More.size());
    Text.Size += More.size();
}

inline void TextAppendByte(GrowingText& Text, char Byte) {
    TextReserve(Text, Text.Size + 1);
    Text.Data[Text.Size++] = Byte;
}

inline void TextAssign(GrowingText& Text, std::string_view Value) {
    Text.Size = 0;
    TextAppend(Text, Value);
}

inline void TextClear(GrowingText& Text) {
    Text.Size = 0;
}

// Takes the first Count bytes off.
inline void TextDropFront(GrowingText& Text, size_t Count) {
    std::memmove(Text.Data, Text.Data + Count, Text.Size - Count);
    Text.Size -= Count;
}

// Up to Count bytes of Text from From on, none when From is past its end:
// substr without the exception that the program does not have.
inline std::string_view TextSlice(std::string_view Text, size_t From,
                                  size_t Count = std::string_view::npos) {
    if (From > Text.size()) {
        From = Text.size();
    }
    const size_t Left = Text.size() - From;
    return {Text.data() + From, Count < Left ? Count : Left};
}

inline std::string_view TextView(const GrowingText& Text) {
    return {Text.Data, Text.Size};
}

inline const char* TextCString(GrowingText& Text) {
    TextReserve(Text, Text.Size);
    Text.Data[Text.Size] = '\0';
    return Text.Data;
}

inline void TextFree(GrowingText& Text) {
    std::free(Text.Data);
    Text = {nullptr, 0, 0};
}
