// SPDX-License-Identifier: MIT
// tabconv [SWITCH...] /R FILE...: each file converted in place (see
// InPlace.h), one after another, with the mode and stops of the switches.
#pragma once

#include "driver/CommandLine.h"
#include "platform/Platform.h"

// Converts every file of Line.Names in place with the mode and stops of the
// switches, unless Error says that the command line cannot be run. Writes a
// line on standard error for each file that fails or is skipped, then the
// count on standard output. Returns 0 when no file failed, 1 when one did,
// 2 for a command line that cannot be run.
int ConvertInPlace(const Platform& Sys, const CommandLine& Line, CommandError Error);
