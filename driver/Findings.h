// SPDX-License-Identifier: MIT
// What `tabconv check` says about a line that would change: a line as
// compilers write them, a GitHub Actions annotation, or the lines of a
// unified diff that `git apply` applies. Each file's text is gathered apart,
// so that files checked side by side come out in path order.
#pragma once

#include <cstdint>
#include <string_view>

#include "tree/GrowingText.h"

enum class ReportStyle : uint8_t {
    Lines,  // FILE:LINE:COLUMN: MESSAGE
    Github, // ::error file=FILE,line=LINE,col=COLUMN::MESSAGE
    Diff,   // a unified diff
};

// One line that would change: where, and what is found there.
struct Finding {
    uint64_t Line;   // from 1
    uint64_t Column; // the first byte that changes, from 1
    bool ToTabs;     // the rule wants tabs (else spaces)
    bool InIndentation;
};

// A file's name as the lines of messages and findings show it: control
// bytes, which could end the line or forge another, as octal escapes (\012),
// and a backslash doubled.
void AppendFileName(GrowingText& Text, std::string_view Path);

void AppendFinding(GrowingText& Report, ReportStyle Style, std::string_view Path,
                   const Finding& Found);

// A unified diff of one file, built line by line with three lines of
// context. Memory: the lines of the hunk being built, and three more.
// Start it zeroed ({}); FreeDiff frees what it holds.
struct DiffBuilder {
    GrowingText* Report;
    std::string_view Path;
    bool Started;          // the file's header is written
    uint64_t LineNumber;   // of the next line
    GrowingText Before[3]; // the last unchanged lines, a ring
    unsigned BeforeCount;
    unsigned BeforeNext;
    bool Open; // a hunk is being built
    uint64_t HunkStart;
    uint64_t HunkLines;
    uint64_t Trailing; // unchanged lines since the hunk's last change
    GrowingText Body;
    GrowingText Removed; // the run of changed lines: before
    GrowingText Added;   // and after
    bool RunWithoutEnd;  // the run ends with the last line, which has no line feed
};

void StartDiff(DiffBuilder& Diff, GrowingText& Report, std::string_view Path);
// The next line, without its line feed, as it is and as it would be;
// LastWithoutEnd for a last line that has no line feed.
void DiffLine(DiffBuilder& Diff, std::string_view Old, std::string_view New, bool LastWithoutEnd);
void EndDiff(DiffBuilder& Diff);
void FreeDiff(DiffBuilder& Diff);
