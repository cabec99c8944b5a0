// SPDX-License-Identifier: MIT
// The program's driver: the run from the command line to the exit status,
// and the operations of the two-file forms that touch the files once they
// are open.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Platform.h"

// The files of one run. Handles are -1 when closed.
struct RunFiles {
    const Platform* Sys;
    int InFile;
    int OutFile;
    const char* InName;
    const char* OutName;
    // Messages go to standard error: in every form but the classic one, and
    // in the classic form when the input or the output is standard output's
    // file.
    bool MessagesToErrors;
    // Whether the blank line that starts the messages has been written, or
    // is not to be (a filter writes none).
    bool MessagesStarted;
    // Whether a message about a file that the system refused ends with the
    // system's reason, "(Permission denied)": in every form but the classic
    // one, whose messages stay as they have always been.
    bool GiveReasons;
};

// Runs the whole program on Args (Args[0] is the program's name) and returns
// the exit status. The classic form ends with 0 whatever happened, or 203
// when the buffers cannot be obtained; every other form with 0 on success, 1
// after a failure and 2 for a command line that cannot be run.
int RunProgram(const Platform& Sys, std::span<const char* const> Args);

// Opens the input file Names[0] and opens or creates the output file Names[1]
// without emptying it, or writes why not and returns false. "-" stands for
// standard input or output.
bool OpenFiles(RunFiles& Files, std::span<const char* const> Names);

// Closes both files and removes what the run left in the output file (see
// Platform::DiscardOutput). Safe to run more than once.
void AbortRun(RunFiles& Files);

// Reports a line longer than MaxColumn and runs AbortRun; the caller then
// ends the run.
void ReportLineTooLong(RunFiles& Files);
