// SPDX-License-Identifier: MIT
#include "engines/Dispatch.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "engines/ContractSpaces.h"
#include "engines/ExpandTabs.h"

namespace {

#if defined(__x86_64__)
// Whether the system saves all the parts of the register state in Parts
// (bits of XCR0) on a switch of task.
bool SystemSaves(unsigned Parts) {
    unsigned SavedLow = 0;
    unsigned SavedHigh = 0;
    __asm__("xgetbv" : "=a"(SavedLow), "=d"(SavedHigh) : "c"(0));
    return (SavedLow & Parts) == Parts;
}

// AVX2 with the POPCNT, BMI1 and BMI2 instructions, and the system saving
// the vector registers. Asked of the processor directly: the compiler's own
// feature check brings a constructor that would run at every start.
bool ProcessorRunsAvx2() {
    unsigned A = 0;
    unsigned B = 0;
    unsigned C = 0;
    unsigned D = 0;
    if (__get_cpuid(1, &A, &B, &C, &D) == 0) {
        return false;
    }
    const unsigned Needed1 = bit_OSXSAVE | bit_AVX | bit_POPCNT;
    const unsigned XmmAndYmm = 6;
    if ((C & Needed1) != Needed1 || !SystemSaves(XmmAndYmm)) {
        return false;
    }
    if (__get_cpuid_count(7, 0, &A, &B, &C, &D) == 0) {
        return false;
    }
    const unsigned Needed7 = bit_AVX2 | bit_BMI | bit_BMI2;
    return (B & Needed7) == Needed7;
}

// All that AVX2 needs, and AVX-512 with its byte and word instructions (BW)
// and byte compression (VBMI2), the system saving the mask registers and the
// whole of the 512-bit registers too.
bool ProcessorRunsAvx512() {
    const unsigned XmmYmmMasksAndZmm = 0xE6;
    if (!ProcessorRunsAvx2() || !SystemSaves(XmmYmmMasksAndZmm)) {
        return false;
    }
    unsigned A = 0;
    unsigned B = 0;
    unsigned C = 0;
    unsigned D = 0;
    __get_cpuid_count(7, 0, &A, &B, &C, &D);
    const unsigned NeededB = bit_AVX512F | bit_AVX512BW;
    return (B & NeededB) == NeededB && (C & bit_AVX512VBMI2) != 0;
}
#endif

} // namespace

EngineCall EngineFor(uint8_t Mode, ChunkKind Chunk) {
    const bool Contract = (Mode & ModeContract) != 0;
    switch (Chunk) {
    case ChunkKind::Bytewise:
        return Contract ? ContractSpacesBytewise : ExpandTabsBytewise;
#if defined(__x86_64__)
    case ChunkKind::Sse2:
        return Contract ? ContractSpacesSse2 : ExpandTabsSse2;
    case ChunkKind::Avx2:
        if (!ProcessorRunsAvx2()) {
            return nullptr;
        }
        return Contract ? ContractSpacesAvx2 : ExpandTabsAvx2;
    case ChunkKind::Avx512:
        if (!ProcessorRunsAvx512()) {
            return nullptr;
        }
        return Contract ? ContractSpacesAvx512 : ExpandTabsAvx512;
#endif
    default:
        return nullptr;
    }
}

EngineCall BestEngine(uint8_t Mode) {
    for (const ChunkKind Chunk : {ChunkKind::Avx512, ChunkKind::Avx2, ChunkKind::Sse2}) {
        if (const EngineCall Call = EngineFor(Mode, Chunk)) {
            return Call;
        }
    }
    return EngineFor(Mode, ChunkKind::Bytewise);
}
