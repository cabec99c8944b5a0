// SPDX-License-Identifier: MIT
// Contraction of runs of spaces into tabs, in one build for each width of
// chunk (see Dispatch.h for the choice among them).
#pragma once

#include "engines/ConversionState.h"

// Replaces every run of spaces whose last space ends on a tab stop with one
// tab, drops the spaces that stand before a tab in the same tab field, and
// copies every other byte. Lines start as in expansion. With ModeLeadingOnly
// only the runs before the line's first byte that is not a blank are
// converted; from that byte on spaces and tabs are copied as they stand.
// Spaces read but not yet written are carried in ContractPending from call to
// call; the caller writes whatever is still held back when the input ends.
bool ContractSpacesBytewise(ConversionState& State);
bool ContractSpacesSse2(ConversionState& State);
bool ContractSpacesAvx2(ConversionState& State);
bool ContractSpacesAvx512(ConversionState& State);
