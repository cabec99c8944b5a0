// SPDX-License-Identifier: MIT
// Reading and writing whole blocks through the platform, whatever pieces the
// system hands over or takes at a time.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

// Bytes of each full read, and of each full write to a regular file.
inline constexpr uint32_t IoBlockSize = 256 * 1024;
// The most bytes written at once to a pipe, a terminal or any other output
// that is not a regular file: a reader on a pipe takes larger writes more
// slowly, and gets the bytes later.
inline constexpr uint32_t PipeBlockSize = 64 * 1024;

enum class WriteOutcome : uint8_t {
    Written,
    Failed,   // the system refused the write for a reason other than room
    DiskFull, // the disk, a quota or a file-size limit is full
};

// Reads until Count bytes have arrived or the input ends; BytesRead tells how
// many arrived. False, with errno set, when the system reports a read error.
bool ReadBlock(const Platform& Sys, int Handle, uint8_t* Buffer, uint32_t Count,
               uint32_t& BytesRead);

// One read of at most Count bytes, as many as have come: from a pipe, a FIFO
// or a terminal, what has arrived so far, without waiting for the rest of a
// block. BytesRead is 0 at the end of the input. False, with errno set, when
// the system reports a read error.
bool ReadArrived(const Platform& Sys, int Handle, uint8_t* Buffer, uint32_t Count,
                 uint32_t& BytesRead);

// Writes all Count bytes. Unless Written, errno tells why.
WriteOutcome WriteBlock(const Platform& Sys, int Handle, const uint8_t* Buffer, uint32_t Count);

// Writes all the bytes of the Count parts, one after another, as one block:
// the parts may lie anywhere, and any number of them. Unless Written, errno
// tells why.
WriteOutcome WriteParts(const Platform& Sys, int Handle, const iovec* Parts, int Count);

// Whether errno Error says that there is no room left for the output.
bool IsDiskFull(int Error);
