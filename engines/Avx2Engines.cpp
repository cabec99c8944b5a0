// SPDX-License-Identifier: MIT
// Both engines built for processors with AVX2 (and the POPCNT, BMI1 and
// BMI2 instructions that come with it), chosen at run time. This file alone
// is compiled for them.
#include "engines/ContractEngine.h"
#include "engines/ContractSpaces.h"
#include "engines/ExpandEngine.h"
#include "engines/ExpandTabs.h"

bool ExpandTabsAvx2(ConversionState& State) {
    return Expand<DoubleChunk<Avx2Chunk>>(State);
}

bool ContractSpacesAvx2(ConversionState& State) {
    return Contract<DoubleChunk<Avx2Chunk>>(State);
}
