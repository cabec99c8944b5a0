// SPDX-License-Identifier: MIT
// libFuzzer target: every build of the space contraction engine, in the mode
// the input gives, against the reference contraction.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    CheckEngine(ModeContract, ContractOracle, Data, Size);
    return 0;
}
