// SPDX-License-Identifier: MIT
// Every build of the engines, and the choice of the fastest one this
// processor runs.
#pragma once

#include "engines/ConversionState.h"

enum class EngineKind : uint8_t { Expand, Contract };

// How ordinary bytes are passed over: one at a time, or in chunks of 16
// (SSE2) or 32 (AVX2) bytes.
enum class ChunkKind : uint8_t { Bytewise, Sse2, Avx2 };

// The engine of that kind and chunk width, or nullptr when this build or this
// processor has none.
EngineCall EngineFor(EngineKind Engine, ChunkKind Chunk);

// The widest chunks this processor runs.
EngineCall BestEngine(EngineKind Engine);

bool ExpandTabsBytewise(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ExpandPending);
bool ExpandTabsSse2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ExpandPending);
bool ExpandTabsAvx2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ExpandPending);
bool ContractSpacesBytewise(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                            uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                            const TabStopTable& Table, uint16_t& Column, uint16_t& ContractPending);
bool ContractSpacesSse2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ContractPending);
bool ContractSpacesAvx2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ContractPending);
