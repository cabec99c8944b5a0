// SPDX-License-Identifier: MIT
// The choice among the builds of the engines: one for each width of chunk,
// the fastest that this processor runs.
#pragma once

#include "engines/ConversionState.h"

// How ordinary bytes are passed over: one at a time, or in chunks of 16
// (SSE2), 32 (AVX2) or 64 (AVX-512) bytes.
enum class ChunkKind : uint8_t { Bytewise, Sse2, Avx2, Avx512 };

// The engine of the mode's kind (ModeContract or not) and of that chunk
// width, or nullptr when this build or this processor has none. The other
// bits of the mode are read by the engine on every call.
EngineCall EngineFor(uint8_t Mode, ChunkKind Chunk);

// The engine of the mode's kind with the widest chunks this processor runs.
// The processor is asked on every call, so the caller asks once for the run.
EngineCall BestEngine(uint8_t Mode);
