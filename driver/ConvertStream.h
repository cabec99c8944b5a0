// SPDX-License-Identifier: MIT
// The conversion of one stream: blocks are read from the input, converted by
// the engine of the mode and handed on to the output, until the input ends.
// The two-file forms and the conversion in place both run it.
#pragma once

#include <cstdint>

#include "driver/BlockIo.h"
#include "driver/StreamTypes.h"
#include "engines/ConversionState.h"
#include "platform/Platform.h"
#include "tabstops/TabStopTable.h"

// Converts everything that can be read from InFile, in the mode Mode (the
// ConversionState's mode bits), into Output. The input is read in blocks of
// IoBlockSize; the output is handed on in blocks of IoBlockSize
// (PipeBlockSize when Output is not Regular), each as soon as it is full,
// then the last part, then the spaces still held back. State holds the two
// buffers of IoBlockSize bytes; everything else in it is set here. Facts,
// when given, learns which line ends the input held. Stops at the first
// failure, as the bytes come in the stream: what was handed on by then stays
// handed on. After ReadFailed, WriteFailed or DiskFull errno tells why (0
// when the system gave no reason).
StreamOutcome ConvertStream(const Platform& Sys, int InFile, const StreamOutput& Output,
                            ConversionState& State, const TabStopTable& Table, uint8_t Mode,
                            StreamFacts* Facts);
