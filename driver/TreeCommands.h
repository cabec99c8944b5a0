// SPDX-License-Identifier: MIT
// tabconv check and tabconv fix: every text file of a tree, judged or
// converted by its indentation rule. Files are found by tree/ (what git
// lists, or a walk), converted side by side by two threads, and reported
// or replaced in path order.
#pragma once

#include <span>
#include <string_view>

#include "driver/TreeCommandsFile.h"
#include "platform/Platform.h"

// Where each file's rule comes from: the command line's --spaces or --tabs,
// or (when neither is given) another source such as .editorconfig. RuleFor
// runs on the main thread, once for each file, in path order; it sets
// Rule.Known = false and says why in Why for a file that no rule covers.
struct RuleSource {
    void (*RuleFor)(void* Context, std::string_view Path, FileRule& Rule, GrowingText& Why);
    void* Context;
};

// Runs `tabconv check ...` or `tabconv fix ...` (Args[1] is the command)
// and returns the exit status.
int RunTreeCommand(const Platform& Sys, std::span<const char* const> Args);
