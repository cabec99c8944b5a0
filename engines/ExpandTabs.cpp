// SPDX-License-Identifier: MIT
#include "engines/ExpandTabs.h"

#include "engines/ExpandEngine.h"

bool ExpandTabsBytewise(ConversionState& State) {
    return Expand<NoBulk, NoBulk>(State);
}

#if defined(__x86_64__)
bool ExpandTabsSse2(ConversionState& State) {
    return Expand<ExpandBulk<DoubleChunk<DoubleChunk<Sse2Chunk>>, false>,
                  ExpandBulk<DoubleChunk<DoubleChunk<Sse2Chunk>>, true>>(State);
}
#endif
