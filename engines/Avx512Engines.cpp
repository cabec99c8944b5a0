// SPDX-License-Identifier: MIT
// Both engines built for processors with AVX-512 (the BW and VBMI2 parts,
// and the AVX2, POPCNT, BMI1 and BMI2 instructions that come with them),
// chosen at run time. This file alone is compiled for them.
#include "engines/ContractEngine.h"
#include "engines/ContractSpaces.h"
#include "engines/ExpandEngine.h"
#include "engines/ExpandTabs.h"

bool ExpandTabsAvx512(ConversionState& State) {
    return Expand<Avx512Chunk>(State);
}

bool ContractSpacesAvx512(ConversionState& State) {
    return Contract<Avx512Chunk>(State);
}
