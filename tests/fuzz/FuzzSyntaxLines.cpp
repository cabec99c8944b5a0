// SPDX-License-Identifier: MIT
// libFuzzer target: the reader of Makefiles and shell scripts that tells
// which lines keep their blanks, on any bytes. The first byte picks the
// kind (even: Makefile, odd: here-documents); the rest is the file. Besides
// what the sanitizers catch, it checks that a kept-everything state stays
// so, and that the same file read again gives the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "tree/TextFiles.h"

namespace {

void ReadLines(TabSyntax Syntax, std::span<const uint8_t> Text, std::vector<bool>& Kept) {
    SyntaxLines Lines;
    StartSyntaxLines(Lines, Syntax);
    Kept.clear();
    for (size_t At = 0; At <= Text.size();) {
        const auto* End =
            static_cast<const uint8_t*>(std::memchr(Text.data() + At, '\n', Text.size() - At));
        const size_t Length = End == nullptr ? Text.size() - At : End - (Text.data() + At);
        const bool WasAll = Lines.KeepAll;
        Kept.push_back(KeepsLine(Lines, Text.subspan(At, Length)));
        if (WasAll && !Kept.back()) {
            std::abort();
        }
        if (Lines.Open > MaxHereDocuments || Lines.Current > Lines.Open) {
            std::abort();
        }
        At += Length + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2) {
        return 0;
    }
    const TabSyntax Syntax = (Data[0] & 1) != 0 ? TabSyntax::HereDocuments : TabSyntax::Makefile;
    // The file's bytes in a buffer of their own, so that a read past them
    // is caught.
    std::vector<uint8_t> Text(Data + 1, Data + Size);
    std::vector<bool> First;
    std::vector<bool> Second;
    ReadLines(Syntax, Text, First);
    ReadLines(Syntax, Text, Second);
    if (First != Second) {
        std::abort();
    }
    // The kind is also told from a name and a start of any bytes.
    const std::string_view Path(reinterpret_cast<const char*>(Text.data()),
                                Text.size() < 64 ? Text.size() : 64);
    (void)TabSyntaxOf(Path, Text);
    return 0;
}
