// SPDX-License-Identifier: MIT
#include "driver/BlockIo.h"

#include <algorithm>
#include <cerrno>

namespace {

// The most parts handed to the system in one write; more go in the next.
constexpr int PartsAtOnce = 64;

} // namespace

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

bool ReadArrived(const Platform& Sys, int Handle, uint8_t* Buffer, uint32_t Count,
                 uint32_t& BytesRead) {
    ssize_t Done;
    while ((Done = Sys.Read(Handle, Buffer, Count)) < 0 && errno == EINTR) {
    }
    BytesRead = Done > 0 ? static_cast<uint32_t>(Done) : 0;
    return Done >= 0;
}

WriteOutcome WriteBlock(const Platform& Sys, int Handle, const uint8_t* Buffer, uint32_t Count) {
    const iovec Whole = {const_cast<uint8_t*>(Buffer), Count};
    return WriteParts(Sys, Handle, &Whole, 1);
}

WriteOutcome WriteParts(const Platform& Sys, int Handle, const iovec* Parts, int Count) {
    // A write that takes less than it was given goes on from where it
    // stopped, in a copy of the part it stopped in.
    iovec Rest[PartsAtOnce];
    int Next = 0;
    int Held = 0;
    while (Next < Count || Held > 0) {
        while (Held < PartsAtOnce && Next < Count) {
            if (Parts[Next].iov_len != 0) {
                Rest[Held++] = Parts[Next];
            }
            ++Next;
        }
        if (Held == 0) {
            break;
        }
        ssize_t Done = Sys.Write(Handle, Rest, Held);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            return IsDiskFull(errno) ? WriteOutcome::DiskFull : WriteOutcome::Failed;
        }
        if (Done == 0) {
            // Nothing more goes in: the device is full.
            errno = ENOSPC;
            return WriteOutcome::DiskFull;
        }
        int Whole = 0;
        while (Whole < Held && static_cast<size_t>(Done) >= Rest[Whole].iov_len) {
            Done -= static_cast<ssize_t>(Rest[Whole].iov_len);
            ++Whole;
        }
        if (Whole < Held) {
            Rest[Whole].iov_base = static_cast<uint8_t*>(Rest[Whole].iov_base) + Done;
            Rest[Whole].iov_len -= static_cast<size_t>(Done);
        }
        std::copy(Rest + Whole, Rest + Held, Rest);
        Held -= Whole;
    }
    return WriteOutcome::Written;
}

bool IsDiskFull(int Error) {
    return Error == ENOSPC || Error == EDQUOT || Error == EFBIG;
}
