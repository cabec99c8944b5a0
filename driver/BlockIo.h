// SPDX-License-Identifier: MIT
// Reading and writing whole blocks through the platform, whatever pieces the
// system hands over or takes at a time.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

enum class WriteOutcome : uint8_t {
    Written,
    Failed,   // the system refused the write for a reason other than room
    DiskFull, // the disk, a quota or a file-size limit is full
};

// Reads until Count bytes have arrived or the input ends; BytesRead tells how
// many arrived. False when the system reports a read error.
bool ReadBlock(const Platform& Sys, int Handle, uint8_t* Buffer, uint32_t Count,
               uint32_t& BytesRead);

// Writes all Count bytes.
WriteOutcome WriteBlock(const Platform& Sys, int Handle, const uint8_t* Buffer, uint32_t Count);

// Whether errno Error says that there is no room left for the output.
bool IsDiskFull(int Error);
