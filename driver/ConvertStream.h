// SPDX-License-Identifier: MIT
// The conversion of one stream: blocks are read from the input, converted by
// the engine of the mode and handed on to the output, until the input ends.
// The two-file forms and the conversion in place both run it.
#pragma once

#include <cstdint>

#include "driver/BlockIo.h"
#include "engines/ConversionState.h"
#include "platform/Platform.h"
#include "tabstops/TabStopTable.h"

enum class StreamOutcome : uint8_t {
    Completed,
    ReadFailed,
    WriteFailed, // the output refused the bytes for a reason other than room
    DiskFull,
    LineTooLong, // a line passes MaxColumn
};

inline StreamOutcome OutcomeOfWrite(WriteOutcome Outcome) {
    switch (Outcome) {
    case WriteOutcome::Written:
        return StreamOutcome::Completed;
    case WriteOutcome::Failed:
        return StreamOutcome::WriteFailed;
    default:
        return StreamOutcome::DiskFull;
    }
}

// Where the converted bytes go: Put takes the bytes of the Count parts, one
// after another, as one block, and tells how that went (Completed when they
// are taken).
struct StreamOutput {
    StreamOutcome (*Put)(void* Target, const iovec* Parts, int Count);
    void* Target;
    // A regular file: it takes blocks of IoBlockSize, and a large input may
    // be converted by worker threads (see Threads.h). Anything else takes
    // blocks of PipeBlockSize.
    bool Regular;
};

// What the input held, as far as the conversion needed to look.
struct StreamFacts {
    bool SawCarriageReturn;
    bool SawLineFeed; // only looked for until a carriage return is seen
};

// Converts everything that can be read from InFile, in the mode Mode (the
// ConversionState's mode bits), into Output. The input is read in blocks of
// IoBlockSize; the output is handed on in blocks of IoBlockSize
// (PipeBlockSize when Output is not Regular), each as soon as it is full,
// then the last part, then the spaces still held back. State holds the two
// buffers of IoBlockSize bytes; everything else in it is set here. Facts,
// when given, learns which line ends the input held. Stops at the first
// failure, as the bytes come in the stream: what was handed on by then stays
// handed on.
StreamOutcome ConvertStream(const Platform& Sys, int InFile, const StreamOutput& Output,
                            ConversionState& State, const TabStopTable& Table, uint8_t Mode,
                            StreamFacts* Facts);

// Notes which line ends Block holds.
void WatchLineEnds(const uint8_t* Block, uint32_t Size, StreamFacts& Facts);

// Hands on the Count spaces that the contraction still holds back when the
// input ends, from Buffer (at least IoBlockSize bytes).
StreamOutcome PutHeldSpaces(const StreamOutput& Output, uint8_t* Buffer, uint32_t Count);
