// SPDX-License-Identifier: MIT
#include "engines/Dispatch.h"

namespace {

bool ProcessorHas(ChunkKind Chunk) {
    switch (Chunk) {
    case ChunkKind::Bytewise:
        return true;
#if defined(__x86_64__)
    case ChunkKind::Sse2:
        return true;
    case ChunkKind::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#endif
    default:
        return false;
    }
}

} // namespace

EngineCall EngineFor(EngineKind Engine, ChunkKind Chunk) {
    if (!ProcessorHas(Chunk)) {
        return nullptr;
    }
    const bool Expand = Engine == EngineKind::Expand;
    switch (Chunk) {
#if defined(__x86_64__)
    case ChunkKind::Avx2:
        return Expand ? ExpandTabsAvx2 : ContractSpacesAvx2;
    case ChunkKind::Sse2:
        return Expand ? ExpandTabsSse2 : ContractSpacesSse2;
#endif
    default:
        return Expand ? ExpandTabsBytewise : ContractSpacesBytewise;
    }
}

EngineCall BestEngine(EngineKind Engine) {
    for (const ChunkKind Chunk : {ChunkKind::Avx2, ChunkKind::Sse2}) {
        if (const EngineCall Call = EngineFor(Engine, Chunk)) {
            return Call;
        }
    }
    return EngineFor(Engine, ChunkKind::Bytewise);
}
