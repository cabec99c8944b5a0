// SPDX-License-Identifier: MIT
// Expansion of tabs into spaces.
#pragma once

#include "engines/ConversionState.h"

// Replaces every tab with the spaces that bring the line to the next stop and
// copies every other byte. A carriage return starts a line, a line feed leaves
// the column alone, every other byte takes one column. ExpandPending holds the
// spaces still owed for a tab that did not fit in the output buffer; InPos
// then still points at that tab.
bool ExpandTabs(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
                uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
                uint16_t& ExpandPending);
