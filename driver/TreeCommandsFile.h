// SPDX-License-Identifier: MIT
// One file of `tabconv check` or `tabconv fix`: read in pieces of whole
// lines, each piece converted by the engine of the file's rule, except the
// lines whose blanks are syntax (see tree/TextFiles.h), then compared with
// what was read: findings, a diff, or the converted text for fix.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <sys/stat.h>

#include "driver/Findings.h"
#include "engines/ConversionState.h"
#include "platform/Platform.h"
#include "tabstops/TabStopTable.h"
#include "tree/GrowingText.h"
#include "tree/TextFiles.h"

// How one file is to be indented.
struct FileRule {
    bool Known;       // else the file is left alone
    bool ToTabs;      // indentation by tabs (contract); else by spaces (expand)
    uint8_t TabWidth; // columns between tab stops, 1 to 255
};

// What the run asks of every file.
struct TreeSettings {
    bool Fix;
    bool WholeLine; // every blank of a line, not only the indentation
    bool Verbose;   // say why each skipped file was skipped
    ReportStyle Style;
    bool Widths; // columns by display width: the locale is UTF-8
};

enum class FileVerdict : uint8_t {
    Unchanged,
    Changed,
    Skipped, // not text, not a regular file, no rule, or tabs that are syntax
    Failed,  // could not be read (or, for fix, written)
    Gone,    // listed by git, no longer there: not counted
};

// One file of the run, from the path to the verdict. Its texts keep their
// memory from one file to the next.
struct FileJob {
    GrowingText Path;
    bool Named;  // given on the command line: a symbolic link is followed
    bool Judged; // the verdict is in already: nothing to read
    bool NoRule; // skipped for want of a rule
    FileRule Rule;
    GrowingText RuleWhy; // why there is no rule
    FileVerdict Verdict;
    GrowingText Report;   // for standard output: findings or a diff
    GrowingText Messages; // for standard error, one line each
    // fix: the whole converted text, unless Large (then it is converted
    // again while written); Seen tells the file it was read from.
    GrowingText Converted;
    bool Large;
    TabSyntax Syntax;
    struct stat Seen;
};

// Bytes of each piece read; a line longer than this is not converted.
inline constexpr uint32_t PieceSize = 256 * 1024;

// What a thread converting files keeps from one file to the next.
struct FileWorker {
    const Platform* Sys;
    const TreeSettings* Settings;
    // Bytes of converted text that fix's jobs hold, for all threads; past
    // HeldLimit a changed file is converted again as it is written.
    std::atomic<uint64_t>* Held;
    EngineCall Expand;
    EngineCall Contract;
    uint8_t* Piece; // PieceSize bytes
    uint8_t* Out;   // OutSize bytes, grown as needed
    size_t OutSize;
    uint8_t TableWidth; // of Table, 0 before the first
    TabStopTable Table;
    ConversionState State;
};

inline constexpr uint64_t HeldLimit = 64 * 1024 * 1024;

bool StartWorker(FileWorker& Worker, const Platform& Sys, const TreeSettings& Settings,
                 std::atomic<uint64_t>& Held);
void EndWorker(FileWorker& Worker);

// Reads, judges and converts the job's file, filling in the verdict, the
// report and the messages.
void ProcessFile(FileWorker& Worker, FileJob& Job);

// fix: writes the job's changed file in place, through a new file beside
// it renamed over it; false (with the reason in Job.Messages) when it
// failed or the file changed since it was read.
bool WriteConverted(FileWorker& Worker, FileJob& Job);
