// SPDX-License-Identifier: MIT
// The files of a check or fix run, from the PATHs on the command line to
// the last report: found one at a time, judged by two threads side by
// side, finished (reported, written in place) in path order. At most a
// fixed number of files are in hand at once, whatever the tree holds.
#pragma once

#include <cstdint>
#include <span>

#include "driver/TreeCommands.h"
#include "driver/TreeCommandsFile.h"
#include "platform/Platform.h"

struct TreeCounts {
    uint64_t Converted; // fix: replaced; check: would change
    uint64_t Unchanged;
    uint64_t Skipped;
    uint64_t Failed;
    uint64_t NoRule;   // of the skipped: for want of a rule
    bool OutputFailed; // standard output refused a report
};

// Runs every file below Paths; false when the buffers cannot be had.
bool RunTreeJobs(const Platform& Sys, const TreeSettings& Settings, const RuleSource& Rules,
                 std::span<const char* const> Paths, TreeCounts& Counts);
