// SPDX-License-Identifier: MIT
// The run's conversion record, shared by the driver and both engines, and the
// shape of an engine call.
#pragma once

#include <cstdint>

#include "tabstops/TabStopTable.h"

// Size of each buffer, of each full read and of each full write.
inline constexpr uint16_t BlockSize = 32768;

struct ConversionState {
    uint8_t* InBuffer;
    uint8_t* OutBuffer;
    uint16_t BytesRead;       // bytes returned by the last read
    uint16_t InPos;           // bytes of the current block already consumed
    uint16_t OutPos;          // bytes already placed in OutBuffer
    bool MoreInput;           // the last read returned a whole block
    uint16_t Column;          // column of the next byte of the current line
    uint16_t ExpandPending;   // spaces still owed for a tab cut short by a full buffer
    uint16_t ContractPending; // spaces read but not yet written while contracting
};

// An engine converts bytes from InBuffer[InPos] on until InLeft bytes are
// used up or OutRoom bytes have been placed at OutBuffer[OutPos], whichever
// comes first, and leaves InPos, OutPos, Column and its own Pending counter so
// that the next call goes on exactly where this one stopped. InLeft and
// OutRoom are at least 1. It returns false when a line would pass MaxColumn.
using EngineCall = bool (*)(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos,
                            uint16_t& OutPos, uint16_t InLeft, uint16_t OutRoom,
                            const TabStopTable& Table, uint16_t& Column, uint16_t& Pending);
