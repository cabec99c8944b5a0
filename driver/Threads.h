// SPDX-License-Identifier: MIT
// A large regular file converted by two worker threads. The input is cut into
// pieces of about one block, each just after a line start, where the
// conversion starts afresh (column 0, nothing held back, in the indentation);
// the workers read the blocks in turn and convert pieces side by side, while
// the calling thread hands on the output in order. The output is handed on in
// the same blocks, and a run ends with the same outcome at the same point, as
// when one thread converts the stream.
#pragma once

#include <cstdint>

#include "driver/StreamTypes.h"
#include "engines/ConversionState.h"
#include "platform/Platform.h"

// The smallest input that the worker threads take.
inline constexpr uint64_t ThreadedSize = 4 * 1024 * 1024;

// Converts InFile into Output as ConvertStream does, with State set up as
// ConvertStream sets it (its two buffers serve as two of the input blocks).
// Returns false, with nothing read or written, when the threads or their
// buffers cannot be had; else true, with Outcome set, and errno set as
// ConvertStream sets it.
bool ConvertInPieces(const Platform& Sys, int InFile, const StreamOutput& Output,
                     ConversionState& State, EngineCall Engine, StreamFacts* Facts,
                     StreamOutcome& Outcome);
