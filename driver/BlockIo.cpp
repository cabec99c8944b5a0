// SPDX-License-Identifier: MIT
#include "driver/BlockIo.h"

#include <cerrno>

bool ReadBlock(const Platform& Sys, int Handle, uint8_t* Buffer, uint32_t Count,
               uint32_t& BytesRead) {
    // Pipes and terminals hand over less than was asked long before their
    // end, so the block is only short when a read finds the end.
    uint32_t Got = 0;
    while (Got < Count) {
        const ssize_t Done = Sys.Read(Handle, Buffer + Got, Count - Got);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            BytesRead = Got;
            return false;
        }
        if (Done == 0) {
            break;
        }
        Got += static_cast<uint32_t>(Done);
    }
    BytesRead = Got;
    return true;
}

WriteOutcome WriteBlock(const Platform& Sys, int Handle, const uint8_t* Buffer, uint32_t Count) {
    uint32_t Put = 0;
    while (Put < Count) {
        const ssize_t Done = Sys.Write(Handle, Buffer + Put, Count - Put);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            return IsDiskFull(errno) ? WriteOutcome::DiskFull : WriteOutcome::Failed;
        }
        if (Done == 0) {
            // Nothing more goes in: the device is full.
            return WriteOutcome::DiskFull;
        }
        Put += static_cast<uint32_t>(Done);
    }
    return WriteOutcome::Written;
}

bool IsDiskFull(int Error) {
    return Error == ENOSPC || Error == EDQUOT || Error == EFBIG;
}
