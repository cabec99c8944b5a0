// SPDX-License-Identifier: MIT
// The `expand` and `unexpand` commands: GNU's command lines and behaviour on
// tabconv's engines (ModeGnu). Selected by the first argument,
// `tabconv expand ...`, or by the program's own name when it runs through a
// link named expand or unexpand.
//
//   GnuCommand Command;
//   size_t First;
//   if (SelectGnuCommand(Args, Command, First)) {
//       return RunGnuCommand(Sys, Command, Args.subspan(First));
//   }
#pragma once

#include <cstddef>
#include <span>

#include "driver/GnuOptions.h"
#include "platform/Platform.h"

// Whether Args (Args[0] is the program's name) asks for one of the commands;
// First is then where its own arguments start.
bool SelectGnuCommand(std::span<const char* const> Args, GnuCommand& Command, size_t& First);

// Runs the command on its arguments and returns the exit status: 0, or 1
// after any failure.
int RunGnuCommand(const Platform& Sys, GnuCommand Command, std::span<const char* const> Args);
