// SPDX-License-Identifier: MIT
#include "engines/ContractSpaces.h"

#include "engines/ContractEngine.h"
#include "engines/Dispatch.h"

bool ContractSpacesBytewise(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                            uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                            const TabStopTable& Table, uint16_t& Column,
                            uint16_t& ContractPending) {
    return Contract<NoBulk>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table, Column,
                            ContractPending);
}

#if defined(__x86_64__)
bool ContractSpacesSse2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ContractPending) {
    return Contract<ContractBulk<Sse2Chunk>>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom,
                                             Table, Column, ContractPending);
}
#endif

bool ContractSpaces(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ContractPending) {
    static const EngineCall Best = BestEngine(EngineKind::Contract);
    return Best(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table, Column,
                ContractPending);
}
