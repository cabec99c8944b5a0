// SPDX-License-Identifier: MIT
// What tabconv --help and tabconv --version print.
#pragma once

#include "platform/Platform.h"

// The usage, on standard output: the forms, the switches, the stops, where
// messages go, the exit statuses and an example of each form.
void WriteHelp(const Platform& Sys);

// "tabconv X.Y.Z" and the licence, on standard output.
void WriteVersion(const Platform& Sys);
