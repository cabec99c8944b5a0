// SPDX-License-Identifier: MIT
// Contraction of runs of spaces into tabs.
#pragma once

#include "engines/ConversionState.h"

// Replaces every run of spaces whose last space ends on a tab stop with one
// tab, drops the spaces that stand before a tab in the same tab field, and
// copies every other byte. Spaces read but not yet written are carried in
// ContractPending from call to call; the caller writes whatever is still held
// back when the input ends.
bool ContractSpaces(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                    uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                    uint16_t& ContractPending);
