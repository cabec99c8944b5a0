// SPDX-License-Identifier: MIT
#include "engines/ExpandTabs.h"

#include "engines/Dispatch.h"
#include "engines/ExpandEngine.h"

bool ExpandTabsBytewise(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                        uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                        const TabStopTable& Table, uint16_t& Column, uint16_t& ExpandPending) {
    return Expand<NoBulk>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table, Column,
                          ExpandPending);
}

#if defined(__x86_64__)
bool ExpandTabsSse2(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ExpandPending) {
    return Expand<ExpandBulk<Sse2Chunk>>(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table,
                                         Column, ExpandPending);
}
#endif

bool ExpandTabs(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                uint16_t& ExpandPending) {
    static const EngineCall Best = BestEngine(EngineKind::Expand);
    return Best(InBuffer, OutBuffer, InPos, OutPos, InLeft, OutRoom, Table, Column, ExpandPending);
}
