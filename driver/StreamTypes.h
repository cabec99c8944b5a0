// SPDX-License-Identifier: MIT
// What the conversion of one stream and its worker threads both speak of:
// where the converted bytes go, what the input held, and how a run ended.
// A header of its own, so that ConvertStream and Threads each include it and
// not each other.
#pragma once

#include <cstdint>
#include <sys/uio.h>

#include "driver/BlockIo.h"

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
// are taken; after a read or write failure errno tells why, or is 0 when
// the system gave no reason).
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

// Notes which line ends Block holds.
void WatchLineEnds(const uint8_t* Block, uint32_t Size, StreamFacts& Facts);

// Hands on the Count spaces that the contraction still holds back when the
// input ends, from Buffer (at least IoBlockSize bytes).
StreamOutcome PutHeldSpaces(const StreamOutput& Output, uint8_t* Buffer, uint32_t Count);
