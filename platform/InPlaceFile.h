// SPDX-License-Identifier: MIT
// A file converted in place on a POSIX system: the original, found through
// any symbolic links and opened for reading, and the new file beside it in
// the same folder that is renamed over it once complete. One at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/Platform.h"

// Platform::OpenOriginal, ReadAt, CreateReplacement, ReplaceOriginal and
// CloseOriginal.
OpenOutcome OpenOriginal(const char* Name, int& Handle);
ssize_t ReadAt(int Handle, uint8_t* Buffer, size_t Count, uint64_t Offset);
bool CreateReplacement(int& Handle);
ReplaceOutcome ReplaceOriginal(int Original, int Replacement);
void CloseOriginal(int Handle);
