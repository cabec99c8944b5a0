// SPDX-License-Identifier: MIT
#include "engines/ContractSpaces.h"

#include "engines/ContractEngine.h"

// With void as the chunk, bytes are passed over one at a time, as ChunkKind::Bytewise describes.
bool ContractSpacesBytewise(ConversionState& State) {
    return Contract<void>(State);
}

#if defined(__x86_64__)
bool ContractSpacesSse2(ConversionState& State) {
    // Doubling a 16-byte SSE2 chunk twice gives the 64-byte chunk in four registers that
    // ChunkKind::Sse2 names.
    return Contract<DoubleChunk<DoubleChunk<Sse2Chunk>>>(State);
}
#endif
