// SPDX-License-Identifier: MIT
// `tabconv editorconfig [-f NAME] [-b VERSION] FILE...`: which EditorConfig
// properties apply to each FILE, as `key=value` lines (under a `[FILE]`
// header each when there are several files), in the form that EditorConfig's
// own conformance tests read.
#pragma once

#include <span>

#include "platform/Platform.h"

// Runs the command; Args are the words after `editorconfig`. Returns the
// exit status: 0, 1 when a file's properties could not be found, 2 for a
// command line that cannot be run. Problems in .editorconfig files are
// reported on standard error and leave the status as it is.
int RunEditorConfigCommand(const Platform& Sys, std::span<const char* const> Args);
