// SPDX-License-Identifier: MIT
#include "engines/ExpandTabs.h"

#include "engines/ExpandEngine.h"

// The void chunk type gives the build of the expansion with no chunk loop.
bool ExpandTabsBytewise(ConversionState& State) {
    return Expand<void>(State);
}

#if defined(__x86_64__)
// Compiled only for x86-64, where SSE2 is always present.
bool ExpandTabsSse2(ConversionState& State) {
    return Expand<DoubleChunk<DoubleChunk<Sse2Chunk>>>(State);
}
#endif
