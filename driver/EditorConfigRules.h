// SPDX-License-Identifier: MIT
// Each file's indentation rule for `tabconv check` and `tabconv fix` when
// the command line gives neither --spaces nor --tabs: taken from the
// .editorconfig files that apply to the file. indent_style = tab asks for
// indentation by tabs, space for indentation by spaces; tab_width (else a
// numeric indent_size) gives the tab stops, 8 when neither is given, and a
// -t on the command line wins over both. A file whose indent_style is
// absent, unset or unknown, or whose width is past what the engines take,
// is left alone with the reason for -v.
//
// Problems in the .editorconfig files (a line that cannot be read, a file
// that cannot be opened) come out once per run, as FILE:LINE: MESSAGE lines
// among the messages of the first file they concern; the rest of each
// .editorconfig still applies.
//
//   EditorConfigRules FromEditorConfig;
//   FromEditorConfig.CommandLineWidth = 0; // or the -t given
//   const RuleSource Rules = {RuleFromEditorConfig, &FromEditorConfig};
//   RunTreeJobs(Sys, Settings, Rules, Paths, Counts);
#pragma once

#include <string_view>

#include "driver/TreeCommands.h"
#include "editorconfig/Resolve.h"

// What the rule source keeps for the whole run: each folder's .editorconfig
// is read once. Used on one thread only.
struct EditorConfigRules {
    EditorConfigCache Cache;
    ResolvedProperties Properties;
    int CommandLineWidth = 0; // the -t given, else 0
};

// A RuleSource's RuleFor, with an EditorConfigRules as its Context.
void RuleFromEditorConfig(void* Context, std::string_view Path, FileRule& Rule, GrowingText& Why,
                          GrowingText& Said);
