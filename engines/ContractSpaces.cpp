// SPDX-License-Identifier: MIT
#include "engines/ContractSpaces.h"

#include "engines/ContractEngine.h"

bool ContractSpacesBytewise(ConversionState& State) {
    return Contract<NoBulk, NoBulk>(State);
}

#if defined(__x86_64__)
bool ContractSpacesSse2(ConversionState& State) {
    return Contract<ContractBulk<DoubleChunk<DoubleChunk<Sse2Chunk>>, false>,
                    ContractBulk<DoubleChunk<DoubleChunk<Sse2Chunk>>, true>>(State);
}
#endif
