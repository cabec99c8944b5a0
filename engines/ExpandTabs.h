// SPDX-License-Identifier: MIT
// Expansion of tabs into spaces, in one build for each width of chunk (see
// Dispatch.h for the choice among them).
#pragma once

#include "engines/ConversionState.h"

// Replaces every tab with the spaces that bring the line to the next stop and
// copies every other byte. A carriage return starts a line, a line feed
// leaves the column alone unless the mode has ModeUnixLines, when it starts a
// line too; every other byte takes one column. With ModeLeadingOnly a tab
// after the line's first byte that is not a blank is copied as it stands, and
// still moves the column to the next stop. ExpandPending holds the spaces
// still owed for a tab that did not fit in the output buffer; InPos then
// still points at that tab.
bool ExpandTabsBytewise(ConversionState& State);
bool ExpandTabsSse2(ConversionState& State);
bool ExpandTabsAvx2(ConversionState& State);
bool ExpandTabsAvx512(ConversionState& State);
