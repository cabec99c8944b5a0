// SPDX-License-Identifier: MIT
// The output file on a POSIX system. It is opened without emptying it, so
// that a run that stops before writing loses nothing; it is emptied once the
// run is sure to write; and after a failure or an interruption it is removed
// again. What the removal needs is worked out while the file is open and kept
// in fixed storage, so that a signal handler can do it with
// async-signal-safe calls alone.
#pragma once

#include <sys/stat.h>

#include "platform/Platform.h"

// Whether the output Out is the input In itself, so that the run would
// overwrite what it reads or read what it writes: one regular file, block
// device or FIFO (two device files of one block device count as one). A
// character device (a terminal, /dev/null) reads and writes apart and is
// allowed.
bool IsSameFile(const struct stat& In, const struct stat& Out);

// Platform::OpenOutput, EmptyOutput, DiscardOutput and CloseOutput.
OpenOutcome OpenOutputFile(const char* Name, int InputHandle, int& Handle);
bool EmptyOutputFile(int Handle);
// Async-signal-safe.
void DiscardOutputFile();
bool CloseOutputFile(int Handle);

// Makes Handle, a regular file that the run has just created as Name in the
// folder Folder, the run's output: from now on DiscardOutputFile removes it.
// Called with the interruptions held (see Interruption.h).
void TrackCreatedOutput(int Handle, const struct stat& Info, int Folder, const char* Name);

// Closes the output recorded by TrackCreatedOutput; it stays the run's to
// remove. When closing reports a failed write, the output is removed and the
// result is false with errno set.
bool CloseCreatedOutput(int Handle);

// Renames the output closed by CloseCreatedOutput to NewName in its folder,
// after which nothing removes it any more. When the rename fails the output
// is removed and the result is false with errno set.
bool RenameOutputOver(const char* NewName);
