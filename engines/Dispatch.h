// SPDX-License-Identifier: MIT
// The choice among the builds of the engines: one for each kind of vector
// register, the fastest that this processor runs.
#pragma once

#include "engines/ConversionState.h"

// How ordinary bytes are passed over: one at a time, or in chunks of 64
// bytes held in four SSE2, two AVX2 or one AVX-512 register.
enum class ChunkKind : uint8_t { Bytewise, Sse2, Avx2, Avx512 };

// The engine of the mode's kind (ModeContract or not) and of that chunk
// width, or nullptr when this build or this processor has none. The other
// bits of the mode are read by the engine on every call.
EngineCall EngineFor(uint8_t Mode, ChunkKind Chunk);

// The engine of the mode's kind with the widest chunks this processor runs.
// The processor is asked on every call, so the caller asks once for the run.
EngineCall BestEngine(uint8_t Mode);
