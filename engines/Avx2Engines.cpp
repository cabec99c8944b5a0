// SPDX-License-Identifier: MIT
// Both engines built for processors with AVX2 (and the POPCNT, BMI1 and
// BMI2 instructions that come with it), chosen at run time. This file alone
// is compiled for them.
#include "engines/ContractEngine.h"
#include "engines/Dispatch.h"
#include "engines/ExpandEngine.h"

bool ExpandTabsAvx2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ExpandPending) {
    return Expand<ExpandBulk<Avx2Chunk>>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table,
                                         Column, ExpandPending);
}

bool ContractSpacesAvx2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ContractPending) {
    return Contract<ContractBulk<Avx2Chunk>>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom,
                                             Table, Column, ContractPending);
}
