// SPDX-License-Identifier: MIT
// One file converted in place: it is written to a new file beside it, which
// is renamed over it only once complete; a file that would not change is
// left alone, and so is a binary one. Any command that converts named files
// in place (/R, fix) runs it, one file after another, with buffers obtained
// once for them all.
//
//   InPlaceBuffers Buffers;
//   if (!ObtainInPlaceBuffers(Sys, Buffers)) { /* out of memory */ }
//   const InPlaceJob Job = {&Table, ModeUnixLines};
//   for (const char* Name : Names) {
//       const InPlaceResult Result = ConvertFileInPlace(Sys, Name, Job, Buffers);
//       if (!Result.Reason.empty()) {
//           // "NAME: reason (system's reason)" on standard error
//           ReportFileLine(Sys, Name, Result.Reason, Result.Error);
//       }
//   }
//   ReleaseInPlaceBuffers(Sys, Buffers);
#pragma once

#include <cstdint>
#include <string_view>

#include "engines/ConversionState.h"
#include "platform/Platform.h"
#include "tabstops/TabStopTable.h"

enum class InPlaceEnding : uint8_t {
    Converted, // replaced by its converted form
    Unchanged, // the conversion would not change a byte: left as it is
    Skipped,   // a binary file: left as it is
    Failed,    // left as it is, for the Reason given
};

// What converting a file needs besides its name.
struct InPlaceJob {
    const TabStopTable* Table;
    uint8_t Mode; // the engine's mode bits (ModeContract, ModeUnixLines, ...)
};

// The buffers for converting files in place, one file at a time: the
// conversion's two and one to compare the original with.
struct InPlaceBuffers {
    ConversionState State;
    uint8_t* Compare;
};

// False, with nothing to release, when the memory cannot be had.
bool ObtainInPlaceBuffers(const Platform& Sys, InPlaceBuffers& Buffers);
void ReleaseInPlaceBuffers(const Platform& Sys, InPlaceBuffers& Buffers);

struct InPlaceResult {
    InPlaceEnding Ending;
    // Why it was skipped or failed, as a sentence for "NAME: Reason"; empty
    // when it was converted or unchanged.
    std::string_view Reason;
    // The errno of the system's call behind a failure, 0 when there is none
    // (a binary file, a line too long, a file that is not a regular file).
    int Error;
};

// Converts the file Name in place with Job; writes nothing but the file.
InPlaceResult ConvertFileInPlace(const Platform& Sys, const char* Name, const InPlaceJob& Job,
                                 InPlaceBuffers& Buffers);

// Writes "NAME: Reason" on standard error, and the system's reason for
// errno Error after it unless Error is 0: "NAME: Reason (Permission denied)".
void ReportFileLine(const Platform& Sys, const char* Name, std::string_view Reason, int Error = 0);
