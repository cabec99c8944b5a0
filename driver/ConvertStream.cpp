// SPDX-License-Identifier: MIT
#include "driver/ConvertStream.h"

#include <cstring>

#include "driver/BlockIo.h"
#include "driver/Threads.h"
#include "engines/Dispatch.h"

namespace {

StreamOutcome PutBytes(const StreamOutput& Output, uint8_t* Bytes, uint32_t Count) {
    const iovec Whole = {Bytes, Count};
    return Output.Put(Output.Target, &Whole, 1);
}

// One thread reads a block, converts it, hands on the output whenever the
// buffer is full, and only then reads the next block. An input that is not
// a regular file (a pipe, a FIFO, a terminal) is read as its bytes come: a
// read that brings less than a block is converted at once and its output
// handed on before the next read waits for more, so that a reader sees each
// line as soon as it has come (but for the spaces that a contraction holds
// back until it knows whether a tab takes their place).
StreamOutcome ConvertInOrder(const Platform& Sys, int InFile, const StreamOutput& Output,
                             ConversionState& State, EngineCall Engine, StreamFacts* Facts) {
    uint64_t InputSize = 0;
    const bool Arriving = !Sys.RegularFileSize(InFile, InputSize);
    StreamOutcome Outcome = StreamOutcome::Completed;
    do {
        State.InPos = 0;
        uint32_t BytesRead = 0;
        if (!(Arriving ? ReadArrived : ReadBlock)(Sys, InFile, State.InBuffer, IoBlockSize,
                                                  BytesRead)) {
            return StreamOutcome::ReadFailed;
        }
        State.BytesRead = BytesRead;
        State.MoreInput = Arriving ? BytesRead != 0 : BytesRead == IoBlockSize;
        if (Facts != nullptr) {
            WatchLineEnds(State.InBuffer, BytesRead, *Facts);
        }
        while (State.InPos != State.BytesRead) {
            if (!Engine(State)) {
                return StreamOutcome::LineTooLong;
            }
            if (State.OutPos == State.OutSize) {
                State.OutPos = 0;
                Outcome = PutBytes(Output, State.OutBuffer, State.OutSize);
                if (Outcome != StreamOutcome::Completed) {
                    return Outcome;
                }
            }
        }
        if (Arriving && State.MoreInput && BytesRead < IoBlockSize && State.OutPos != 0) {
            Outcome = PutBytes(Output, State.OutBuffer, State.OutPos);
            State.OutPos = 0;
            if (Outcome != StreamOutcome::Completed) {
                return Outcome;
            }
        }
    } while (State.MoreInput);
    // The bytes of a character that the input cut short take a column each.
    if (!PartialCharFits(State)) {
        return StreamOutcome::LineTooLong;
    }

    if (State.OutPos != 0) {
        Outcome = PutBytes(Output, State.OutBuffer, State.OutPos);
    }
    if (Outcome == StreamOutcome::Completed) {
        Outcome = PutHeldSpaces(Output, State.OutBuffer, State.ContractPending);
    }
    return Outcome;
}

} // namespace

StreamOutcome ConvertStream(const Platform& Sys, int InFile, const StreamOutput& Output,
                            ConversionState& State, const TabStopTable& Table, uint8_t Mode,
                            StreamFacts* Facts) {
    State.OutPos = 0;
    State.OutSize = Output.Regular ? IoBlockSize : PipeBlockSize;
    State.Column = 0;
    State.ExpandPending = 0;
    State.ContractPending = 0;
    State.Table = &Table;
    State.Mode = Mode;
    State.PastIndentation = false;
    State.Partial = {};
    const EngineCall Engine = BestEngine(Mode);
#ifdef TABCONV_THREADS
    uint64_t InputSize = 0;
    StreamOutcome Outcome;
    if (Output.Regular && Sys.RegularFileSize(InFile, InputSize) && InputSize >= ThreadedSize &&
        ConvertInPieces(Sys, InFile, Output, State, Engine, Facts, Outcome)) {
        return Outcome;
    }
#endif
    return ConvertInOrder(Sys, InFile, Output, State, Engine, Facts);
}
