// SPDX-License-Identifier: MIT
// Opening files by name for reading only, as the `expand` and `unexpand`
// commands open each of theirs: whatever open(2) opens, a folder included
// (reading it then fails with EISDIR, which is what gets reported), and the
// system's own words for a failure.
//
//   const int Handle = OpenForReading("a.txt");
//   if (Handle < 0) { say(SystemReason(errno)); }
#pragma once

// A handle, or -1 with errno set.
int OpenForReading(const char* Name);

void CloseReading(int Handle);

// The system's description of the errno value Error.
const char* SystemReason(int Error);
