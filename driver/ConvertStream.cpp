// SPDX-License-Identifier: MIT
#include "driver/ConvertStream.h"

#include <cstring>

#include "driver/BlockIo.h"
#include "engines/Dispatch.h"

namespace {

// Notes which line ends the block holds; once a carriage return has been
// seen there is nothing more to learn.
void WatchLineEnds(const uint8_t* Block, uint32_t Size, StreamFacts& Facts) {
    if (Facts.SawCarriageReturn) {
        return;
    }
    Facts.SawCarriageReturn = std::memchr(Block, '\r', Size) != nullptr;
    if (!Facts.SawLineFeed) {
        Facts.SawLineFeed = std::memchr(Block, '\n', Size) != nullptr;
    }
}

} // namespace

StreamOutcome ConvertStream(const Platform& Sys, int InFile, const StreamOutput& Output,
                            ConversionState& State, const TabStopTable& Table, uint8_t Mode,
                            StreamFacts* Facts) {
    State.OutPos = 0;
    State.OutSize = BlockSize;
    State.Column = 0;
    State.ExpandPending = 0;
    State.ContractPending = 0;
    State.Table = &Table;
    State.Mode = Mode;
    State.PastIndentation = false;
    const EngineCall Engine = BestEngine(Mode);
    StreamOutcome Outcome = StreamOutcome::Completed;
    do {
        State.InPos = 0;
        uint32_t BytesRead = 0;
        if (!ReadBlock(Sys, InFile, State.InBuffer, BlockSize, BytesRead)) {
            return StreamOutcome::ReadFailed;
        }
        State.BytesRead = BytesRead;
        State.MoreInput = BytesRead == BlockSize;
        if (Facts != nullptr) {
            WatchLineEnds(State.InBuffer, BytesRead, *Facts);
        }
        while (State.InPos != State.BytesRead) {
            if (!Engine(State)) {
                return StreamOutcome::LineTooLong;
            }
            if (State.OutPos == BlockSize) {
                State.OutPos = 0;
                Outcome = Output.Put(Output.Target, State.OutBuffer, BlockSize);
                if (Outcome != StreamOutcome::Completed) {
                    return Outcome;
                }
            }
        }
    } while (State.MoreInput);

    if (State.OutPos != 0) {
        Outcome = Output.Put(Output.Target, State.OutBuffer, State.OutPos);
    }
    // Spaces still held back when the input ends.
    while (Outcome == StreamOutcome::Completed && State.ContractPending != 0) {
        const uint32_t Now = State.ContractPending <= BlockSize ? State.ContractPending : BlockSize;
        State.ContractPending = static_cast<uint16_t>(State.ContractPending - Now);
        std::memset(State.OutBuffer, ' ', Now);
        Outcome = Output.Put(Output.Target, State.OutBuffer, Now);
    }
    return Outcome;
}
