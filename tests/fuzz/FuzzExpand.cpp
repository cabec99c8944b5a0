// SPDX-License-Identifier: MIT
// libFuzzer target: every build of the tab expansion engine, in the mode the
// input gives, against the reference expansion.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    CheckEngine(0, ExpandOracle, Data, Size);
    return 0;
}
