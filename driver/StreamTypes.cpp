// SPDX-License-Identifier: MIT
#include "driver/StreamTypes.h"

#include <cstring>

void WatchLineEnds(const uint8_t* Block, uint32_t Size, StreamFacts& Facts) {
    // Once a carriage return has been seen there is nothing more to learn.
    if (Facts.SawCarriageReturn) {
        return;
    }
    Facts.SawCarriageReturn = std::memchr(Block, '\r', Size) != nullptr;
    if (!Facts.SawLineFeed) {
        Facts.SawLineFeed = std::memchr(Block, '\n', Size) != nullptr;
    }
}

StreamOutcome PutHeldSpaces(const StreamOutput& Output, uint8_t* Buffer, uint32_t Count) {
    // Never more than a line holds, so one block takes them all.
    if (Count == 0) {
        return StreamOutcome::Completed;
    }
    std::memset(Buffer, ' ', Count);
    const iovec Whole = {Buffer, Count};
    return Output.Put(Output.Target, &Whole, 1);
}
