// SPDX-License-Identifier: MIT
#include "platform/ReadingFiles.h"

#include <cstring>

#include "platform/SystemCalls.h"

int OpenForReading(const char* Name) {
    // O_CLOEXEC keeps the handle out of programs started later. O_NOCTTY keeps an opened terminal
    // from becoming the controlling one.
    return Kernel::Open(Name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

void CloseReading(int Handle) {
    Kernel::Close(Handle);
}

const char* SystemReason(int Error) {
    return std::strerror(Error);
}
