// SPDX-License-Identifier: MIT
// The program's driver: the run from the first message to the exit status,
// and the operations that touch the files once they are open.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Platform.h"

// The files of one run. Handles are -1 when closed.
struct RunFiles {
    const Platform* Sys;
    int InFile;
    int OutFile;
    const char* OutName;
    // Messages go to standard error when the output is standard output's file.
    bool MessagesToErrors;
    // Whether the blank line that starts the messages has been written.
    bool MessagesStarted;
};

// Runs the whole program on Args (Args[0] is the program's name) and returns
// the exit status: 0 for every ending the program decides, 203 when the
// buffers cannot be obtained.
int RunProgram(const Platform& Sys, std::span<const char* const> Args);

// Opens the input file Args[FirstFileArg] and opens or creates the output file
// Args[FirstFileArg + 1] without emptying it, or writes why not and returns
// false.
bool OpenFiles(RunFiles& Files, std::span<const char* const> Args, unsigned FirstFileArg);

// Reads until Count bytes have arrived or the input ends.
bool ReadBlock(RunFiles& Files, uint8_t* Buffer, uint16_t Count, uint16_t& BytesRead);

// Writes Count bytes; BytesWritten tells how many got out.
bool WriteBlock(RunFiles& Files, const uint8_t* Buffer, uint16_t Count, uint16_t& BytesWritten);

// Closes both files and removes what the run left in the output file (see
// Platform::DiscardOutput). Safe to run more than once.
void AbortRun(RunFiles& Files);

// Reports a line longer than MaxColumn and runs AbortRun; the caller then
// ends the run.
void ReportLineTooLong(RunFiles& Files);
