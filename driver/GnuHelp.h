// SPDX-License-Identifier: MIT
// The help and version texts of the `expand` and `unexpand` commands,
// tabconv's own words.
#pragma once

#include "driver/GnuOptions.h"
#include "platform/Platform.h"

void WriteGnuHelp(const Platform& Sys, GnuCommand Command);
void WriteGnuVersion(const Platform& Sys, GnuCommand Command);
