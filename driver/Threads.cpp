// SPDX-License-Identifier: MIT
#include "driver/Threads.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <pthread.h>

#include "driver/BlockIo.h"
#include "platform/Interruption.h"

// How the work is shared. The input is read block after block, as one
// thread reads it, by whichever worker needs the next block (so that the
// bytes land in the cache of the thread that converts most of them), and the
// reader notes where the last line of each block starts: there a new piece
// begins. Each worker takes the next piece, converts it into its own ring of
// output, block by block, and publishes what it has made after every engine
// call. The calling thread, the writer, hands on the output of the pieces in
// their order, a full block at a time as soon as one is there, exactly as one
// thread would have written it.
//
// Which ending a run has is decided by the stream's order: one thread meets
// a line too long at input offset Y only after writing every block of output
// that the bytes before Y fill, and a read error at block J only after
// converting everything before J. So the writer writes every full block it
// can before it looks at how a piece or the input ended, it looks at pieces
// in order, and a read error is an end of the input like any other: the
// pieces before it are converted and written first.
//
// Only the writer writes, and only the writer takes the signals that end a
// run. So an interruption finds no write under way when it empties the
// output, and no write follows.
//
// A piece cannot end where no line starts (a long run of line feeds that are
// not line ends, say): it then goes on through the blocks that follow, with
// its state carried over, until a block with a line start. Its blocks are
// freed behind it, so the memory stays the same.

namespace {

constexpr int Workers = 2;
// Blocks of input in memory: one converted by each worker, and the next.
constexpr int InputSlots = 3;
// Bytes of output each worker may make ahead of the writer. A worker whose
// ring is full waits, and the one converting the oldest piece unfinished
// never does for long: all that its ring holds is due before anything else
// the writer waits for, and a ring holds more than a block.
constexpr uint32_t RingSize = 2 * IoBlockSize;
// The most output one engine call makes before the writer hears of it.
constexpr uint32_t CallRoom = 64 * 1024;
// Pieces from the oldest not yet written whole to the newest found. Two
// pieces in a row cover a whole block of input and so make at least
// IoBlockSize / MaxStopGap bytes of output, so this many make more than a
// block of output, and the writer always gets on.
constexpr uint64_t MaxPieces = 1024;
constexpr uint64_t NoPiece = UINT64_MAX;

// A block of input.
struct InputSlot {
    uint8_t* Bytes;
    uint32_t Size;
    // Where the piece that begins in this block begins (just after its last
    // line start), as a stream offset; 0 when no line starts in it.
    uint64_t Cut;
    // Pieces still to convert bytes of it; 0 when the slot is free.
    int Users;
};

struct PieceRecord {
    uint64_t Start;     // stream offset of its first byte
    uint64_t RingStart; // where its output begins in its worker's ring, counted from the first byte
    uint64_t Published; // bytes of output the writer may take
    uint64_t Taken;     // bytes of it written
    uint16_t HeldSpaces; // spaces still held back at its end, when it ends the input
    uint8_t Worker;
    bool Done;
    bool LineTooLong;
};

struct Pieces;

// What a worker sleeps until.
enum class Wait : uint8_t { None, ForPiece, ForBlock, ForRoom };

struct WorkerRecord {
    Pieces* Run;
    uint8_t Index;
    uint8_t* Ring;
    // From here on under the lock, but for State.
    uint64_t Produced; // bytes placed in the ring since the start
    uint64_t Freed;    // bytes of the ring written out since the start
    uint64_t Piece;    // the piece it converts
    uint64_t Block;    // the block it waits for
    Wait Waiting;
    pthread_cond_t Wake;
    ConversionState State; // the worker's own
    pthread_t Thread;
};

// Everything the writer and the workers share. The fields from Lock on are
// read and changed only under it, but for the workers' own states and the
// writer's Parts. Whoever changes them wakes whoever sleeps and may now go
// on (WakeWhoCanGoOn), and nobody else: a thread woken for nothing costs
// more than the work it waits for.
struct Pieces {
    const Platform* Sys;
    int InFile;
    const StreamOutput* Output;
    EngineCall Engine;
    uint8_t Mode;
    StreamFacts* Facts;

    pthread_mutex_t Lock;
    pthread_cond_t WriterWake;
    bool WriterAsleep;

    // Nothing is read until every worker has started: a run whose workers
    // cannot all be had falls back to one thread, which reads the input
    // from its first byte.
    bool Started;
    InputSlot Slots[InputSlots];
    uint64_t BlocksRead;
    bool Reading; // a worker reads the next block
    bool InputEnded;
    StreamOutcome EndOutcome; // Completed, or ReadFailed
    // errno of the read or write that failed, taken in the thread that made
    // the call: errno is each thread's own.
    int Error;

    PieceRecord Records[MaxPieces];
    uint64_t PiecesFound;
    uint64_t PiecesTaken;
    uint64_t WriteFrom;   // the first piece not yet written whole
    uint64_t FailedPiece; // the first piece found to hold a line too long, or NoPiece
    bool Stop;

    WorkerRecord Crew[Workers];
    // Where the next block of output lies: each piece's part of it, in at
    // most two stretches of its ring.
    iovec Parts[2 * MaxPieces];
};

PieceRecord& Record(Pieces& Run, uint64_t Piece) {
    return Run.Records[Piece % MaxPieces];
}

const PieceRecord& Record(const Pieces& Run, uint64_t Piece) {
    return Run.Records[Piece % MaxPieces];
}

void AddPiece(Pieces& Run, uint64_t Start) {
    PieceRecord& Piece = Record(Run, Run.PiecesFound++);
    Piece = {};
    Piece.Start = Start;
}

// The offset just after the last byte of Block that starts a line (a CR, or
// with Unix line ends a LF too), or 0 when none does. Mostly the last line
// is short.
uint32_t LastLineStart(const uint8_t* Block, uint32_t Size, uint8_t Mode) {
    const uint8_t LineFeedStarts = (Mode & ModeUnixLines) != 0 ? '\n' : '\r';
    for (uint32_t End = Size; End > 0; --End) {
        if (Block[End - 1] == '\r' || Block[End - 1] == LineFeedStarts) {
            return End;
        }
    }
    return 0;
}

// --- Who sleeps and who wakes -------------------------------------------------

bool Abandoned(const Pieces& Run, uint64_t Piece) {
    return Run.Stop || Run.FailedPiece < Piece;
}

// Room for output in the worker's ring at its end: in one stretch, and not
// over bytes still to be written.
uint64_t RingRoom(const WorkerRecord& Worker) {
    const uint64_t Free = RingSize - (Worker.Produced - Worker.Freed);
    return std::min<uint64_t>(Free, RingSize - Worker.Produced % RingSize);
}

bool CanRead(const Pieces& Run) {
    return Run.Started && !Run.Reading && !Run.InputEnded && Run.FailedPiece == NoPiece &&
           Run.Slots[Run.BlocksRead % InputSlots].Users == 0 &&
           Run.PiecesFound - Run.WriteFrom < MaxPieces;
}

// The output ready to be written in order, from the first piece not written
// whole on, counted until there is a block of it. Ended tells whether the
// stream ends after it, and End how.
uint64_t ReadyOutput(const Pieces& Run, bool& Ended, StreamOutcome& End) {
    uint64_t Ready = 0;
    Ended = false;
    for (uint64_t Index = Run.WriteFrom;; ++Index) {
        if (Index == Run.PiecesFound) {
            Ended = Run.InputEnded;
            End = Run.EndOutcome;
            return Ready;
        }
        const PieceRecord& Piece = Record(Run, Index);
        Ready += Piece.Published - Piece.Taken;
        if (Ready >= IoBlockSize || !Piece.Done) {
            return Ready;
        }
        if (Piece.LineTooLong) {
            Ended = true;
            End = StreamOutcome::LineTooLong;
            return Ready;
        }
    }
}

// Whether what the worker waits for has come, or there is no more point in
// waiting.
bool HasCome(const Pieces& Run, const WorkerRecord& Worker, Wait Why) {
    switch (Why) {
    case Wait::ForPiece:
        return Run.Stop || (Run.PiecesTaken < Run.PiecesFound && Run.PiecesTaken < Run.FailedPiece);
    case Wait::ForBlock:
        return Abandoned(Run, Worker.Piece) || Run.BlocksRead > Worker.Block || Run.InputEnded;
    case Wait::ForRoom:
        return Abandoned(Run, Worker.Piece) || RingRoom(Worker) != 0;
    default:
        return false;
    }
}

// Whether a sleeping worker can go on: what it waits for has come, or, when
// it waits for input, it may read the next block itself.
bool CanGoOn(const Pieces& Run, const WorkerRecord& Worker) {
    return HasCome(Run, Worker, Worker.Waiting) ||
           (Worker.Waiting != Wait::None && Worker.Waiting != Wait::ForRoom && CanRead(Run));
}

bool WriterCanGoOn(const Pieces& Run) {
    bool Ended = false;
    StreamOutcome End = StreamOutcome::Completed;
    return ReadyOutput(Run, Ended, End) >= IoBlockSize || Ended;
}

void WakeWhoCanGoOn(Pieces& Run) {
    for (WorkerRecord& Worker : Run.Crew) {
        if (CanGoOn(Run, Worker)) {
            pthread_cond_signal(&Worker.Wake);
        }
    }
    if (Run.WriterAsleep && WriterCanGoOn(Run)) {
        pthread_cond_signal(&Run.WriterWake);
    }
}

// Reads the next block into its slot and notes the piece that begins in it.
// Called, and returns, with the lock held; reads without it.
void ReadNext(Pieces& Run) {
    const uint64_t Block = Run.BlocksRead;
    InputSlot& Slot = Run.Slots[Block % InputSlots];
    Run.Reading = true;
    pthread_mutex_unlock(&Run.Lock);
    uint32_t Got = 0;
    const bool Read = ReadBlock(*Run.Sys, Run.InFile, Slot.Bytes, IoBlockSize, Got);
    const int ReadError = errno;
    if (Read && Run.Facts != nullptr) {
        WatchLineEnds(Slot.Bytes, Got, *Run.Facts);
    }
    const uint32_t Cut = Read ? LastLineStart(Slot.Bytes, Got, Run.Mode) : 0;
    pthread_mutex_lock(&Run.Lock);
    Run.Reading = false;
    const uint64_t Base = Block * IoBlockSize;
    if (!Read || Got == 0) {
        Run.InputEnded = true;
        Run.EndOutcome = Read ? StreamOutcome::Completed : StreamOutcome::ReadFailed;
        if (!Read) {
            Run.Error = ReadError;
        }
    } else {
        Slot.Size = Got;
        Slot.Cut = Cut != 0 ? Base + Cut : 0;
        Slot.Users = 1;
        if (Cut != 0 && Cut < Got) {
            ++Slot.Users;
            AddPiece(Run, Base + Cut);
        } else if (Cut == IoBlockSize) {
            AddPiece(Run, Base + Cut); // it begins with the next block
        }
        Run.BlocksRead = Block + 1;
        if (Got < IoBlockSize) {
            Run.InputEnded = true;
            Run.EndOutcome = StreamOutcome::Completed;
        }
    }
    WakeWhoCanGoOn(Run);
}

// Sleeps until the worker can go on after waiting for Why. A worker that
// waits for input reads the next block itself when it may: so the block is
// read by the thread that converts most of it, into its own cache.
void Await(Pieces& Run, WorkerRecord& Worker, Wait Why) {
    while (!HasCome(Run, Worker, Why)) {
        Worker.Waiting = Why;
        while (!CanGoOn(Run, Worker)) {
            pthread_cond_wait(&Worker.Wake, &Run.Lock);
        }
        Worker.Waiting = Wait::None;
        if (!HasCome(Run, Worker, Why)) {
            ReadNext(Run);
        }
    }
}

// --- The workers -------------------------------------------------------------

enum class SliceEnd : uint8_t { Converted, LineTooLong, Abandoned };

// Converts the slice that State holds into the ring, publishing the output
// after every call. Called, and returns, with the lock held.
SliceEnd ConvertSlice(Pieces& Run, WorkerRecord& Worker, PieceRecord& Piece) {
    ConversionState& State = Worker.State;
    while (State.InPos < State.BytesRead) {
        if (RingRoom(Worker) == 0) {
            Await(Run, Worker, Wait::ForRoom);
        }
        if (Abandoned(Run, Worker.Piece)) {
            return SliceEnd::Abandoned;
        }
        const uint64_t Room = RingRoom(Worker);
        State.OutBuffer = Worker.Ring + Worker.Produced % RingSize;
        State.OutPos = 0;
        State.OutSize = static_cast<uint32_t>(std::min<uint64_t>(Room, CallRoom));
        pthread_mutex_unlock(&Run.Lock);
        const bool Ok = Run.Engine(State);
        pthread_mutex_lock(&Run.Lock);
        Worker.Produced += State.OutPos;
        Piece.Published = Worker.Produced - Piece.RingStart;
        if (!Ok) {
            return SliceEnd::LineTooLong;
        }
        WakeWhoCanGoOn(Run);
    }
    return SliceEnd::Converted;
}

// Marks the piece Index as ended by a line too long.
void FailPiece(Pieces& Run, PieceRecord& Piece, uint64_t Index) {
    Piece.LineTooLong = true;
    Piece.Done = true;
    Run.FailedPiece = std::min(Run.FailedPiece, Index);
    WakeWhoCanGoOn(Run);
}

// Converts the worker's piece from its start to the next line start after it
// in a later block, or to the end of the input. Called, and returns, with
// the lock held.
void ConvertPiece(Pieces& Run, WorkerRecord& Worker) {
    const uint64_t Index = Worker.Piece;
    PieceRecord& Piece = Record(Run, Index);
    Piece.Worker = Worker.Index;
    Piece.RingStart = Worker.Produced;
    ConversionState& State = Worker.State;
    State.Column = 0;
    State.ExpandPending = 0;
    State.ContractPending = 0;
    State.PastIndentation = false;
    State.Partial = {};
    State.Widths = {};
    const uint64_t Start = Piece.Start;
    for (uint64_t Block = Start / IoBlockSize;; ++Block) {
        Worker.Block = Block;
        Await(Run, Worker, Wait::ForBlock);
        if (Abandoned(Run, Index)) {
            return;
        }
        if (Run.BlocksRead <= Block) {
            break; // the input ended before this block
        }
        InputSlot& Slot = Run.Slots[Block % InputSlots];
        const uint64_t Base = Block * IoBlockSize;
        bool Last = Slot.Size < IoBlockSize;
        uint32_t End = Slot.Size;
        if (Slot.Cut > Start) {
            End = static_cast<uint32_t>(Slot.Cut - Base);
            Last = true;
        }
        State.InBuffer = Slot.Bytes;
        State.InPos = Start > Base ? static_cast<uint32_t>(Start - Base) : 0;
        State.BytesRead = End;
        State.MoreInput = !Last;
        const SliceEnd Ended = ConvertSlice(Run, Worker, Piece);
        if (Ended == SliceEnd::Abandoned) {
            return;
        }
        if (Ended == SliceEnd::LineTooLong) {
            FailPiece(Run, Piece, Index);
            return;
        }
        --Slot.Users;
        WakeWhoCanGoOn(Run);
        if (Last) {
            break;
        }
    }
    // Only the end of the input cuts a character short, since a piece ends
    // where a line starts; its bytes then take a column each.
    if (!PartialCharFits(State)) {
        FailPiece(Run, Piece, Index);
        return;
    }
    Piece.HeldSpaces = State.ContractPending;
    Piece.Done = true;
    WakeWhoCanGoOn(Run);
}

void* RunWorker(void* Argument) {
    WorkerRecord& Worker = *static_cast<WorkerRecord*>(Argument);
    Pieces& Run = *Worker.Run;
    pthread_mutex_lock(&Run.Lock);
    for (;;) {
        Await(Run, Worker, Wait::ForPiece);
        if (Run.Stop) {
            break;
        }
        Worker.Piece = Run.PiecesTaken++;
        ConvertPiece(Run, Worker);
    }
    pthread_mutex_unlock(&Run.Lock);
    return nullptr;
}

// --- The writer --------------------------------------------------------------

// Fills Run.Parts with the next Count bytes of output; returns the parts.
int GatherOutput(Pieces& Run, uint64_t Count) {
    int Parts = 0;
    for (uint64_t Index = Run.WriteFrom; Count > 0; ++Index) {
        const PieceRecord& Piece = Record(Run, Index);
        const uint64_t Take = std::min(Piece.Published - Piece.Taken, Count);
        uint8_t* Ring = Run.Crew[Piece.Worker].Ring;
        const uint64_t Offset = (Piece.RingStart + Piece.Taken) % RingSize;
        const uint64_t First = std::min(Take, RingSize - Offset);
        if (First != 0) {
            Run.Parts[Parts++] = {Ring + Offset, First};
        }
        if (Take > First) {
            Run.Parts[Parts++] = {Ring, Take - First};
        }
        Count -= Take;
    }
    return Parts;
}

// Counts the next Count bytes of output as written, frees their room in the
// rings, and passes over the pieces that are written whole.
void MarkWritten(Pieces& Run, uint64_t Count) {
    while (Run.WriteFrom != Run.PiecesFound) {
        PieceRecord& Piece = Record(Run, Run.WriteFrom);
        const uint64_t Take = std::min(Piece.Published - Piece.Taken, Count);
        if (Take != 0) {
            Piece.Taken += Take;
            Count -= Take;
            Run.Crew[Piece.Worker].Freed = Piece.RingStart + Piece.Taken;
        }
        if (!Piece.Done || Piece.LineTooLong || Piece.Taken != Piece.Published) {
            break;
        }
        ++Run.WriteFrom;
    }
}

// Hands on the next Count bytes of output as one block. Called, and returns,
// with the lock held; writes without it.
StreamOutcome PutOutput(Pieces& Run, uint64_t Count) {
    const int Parts = GatherOutput(Run, Count);
    pthread_mutex_unlock(&Run.Lock);
    const StreamOutcome Outcome = Run.Output->Put(Run.Output->Target, Run.Parts, Parts);
    const int Error = errno;
    pthread_mutex_lock(&Run.Lock);
    if (Outcome == StreamOutcome::Completed) {
        MarkWritten(Run, Count);
        WakeWhoCanGoOn(Run);
    } else {
        Run.Error = Error;
    }
    return Outcome;
}

// Reads, and writes in order, until the stream ends or a write fails.
// Called, and returns, with the lock held.
StreamOutcome RunWriter(Pieces& Run) {
    for (;;) {
        MarkWritten(Run, 0);
        bool Ended = false;
        StreamOutcome End = StreamOutcome::Completed;
        const uint64_t Ready = ReadyOutput(Run, Ended, End);
        if (Ready >= IoBlockSize) {
            const StreamOutcome Outcome = PutOutput(Run, IoBlockSize);
            if (Outcome != StreamOutcome::Completed) {
                return Outcome;
            }
        } else if (Ended) {
            if (End != StreamOutcome::Completed) {
                return End;
            }
            const StreamOutcome Outcome =
                Ready != 0 ? PutOutput(Run, Ready) : StreamOutcome::Completed;
            if (Outcome != StreamOutcome::Completed || Run.PiecesFound == 0) {
                return Outcome;
            }
            // Every worker is idle now, and their rings written out.
            const uint16_t Held = Record(Run, Run.PiecesFound - 1).HeldSpaces;
            pthread_mutex_unlock(&Run.Lock);
            const StreamOutcome Spaces = PutHeldSpaces(*Run.Output, Run.Crew[0].Ring, Held);
            const int Error = errno;
            pthread_mutex_lock(&Run.Lock);
            if (Spaces != StreamOutcome::Completed) {
                Run.Error = Error;
            }
            return Spaces;
        } else {
            Run.WriterAsleep = true;
            pthread_cond_wait(&Run.WriterWake, &Run.Lock);
            Run.WriterAsleep = false;
        }
    }
}

// Stops the first Count workers once they have finished what they do.
void StopWorkers(Pieces& Run, int Count) {
    pthread_mutex_lock(&Run.Lock);
    Run.Stop = true;
    WakeWhoCanGoOn(Run);
    pthread_mutex_unlock(&Run.Lock);
    for (int Worker = 0; Worker < Count; ++Worker) {
        pthread_join(Run.Crew[Worker].Thread, nullptr);
    }
}

// Starts the workers with the signals that end a run held back from them,
// so that only the writer handles those, then lets them read. False when one
// cannot be started; those started are stopped again, before they have read
// anything.
bool StartWorkers(Pieces& Run) {
    sigset_t Before;
    HoldInterruptions(Before);
    int Started = 0;
    while (Started < Workers &&
           pthread_create(&Run.Crew[Started].Thread, nullptr, RunWorker, &Run.Crew[Started]) == 0) {
        ++Started;
    }
    ReleaseInterruptions(Before);
    if (Started < Workers) {
        StopWorkers(Run, Started);
        return false;
    }
    pthread_mutex_lock(&Run.Lock);
    Run.Started = true;
    WakeWhoCanGoOn(Run);
    pthread_mutex_unlock(&Run.Lock);
    return true;
}

// The buffers beside State's two: the shared record, two more blocks of
// input and the rings.
struct ExtraBuffers {
    uint8_t* Shared;
    uint8_t* Slots[InputSlots - 2];
    uint8_t* Rings[Workers];
};

void ReleaseExtras(const Platform& Sys, ExtraBuffers& Extras) {
    Sys.ReleaseBuffer(Extras.Shared, sizeof(Pieces));
    for (uint8_t* Slot : Extras.Slots) {
        Sys.ReleaseBuffer(Slot, IoBlockSize);
    }
    for (uint8_t* Ring : Extras.Rings) {
        Sys.ReleaseBuffer(Ring, RingSize);
    }
}

bool ObtainExtras(const Platform& Sys, ExtraBuffers& Extras) {
    Extras = {};
    bool Ok = (Extras.Shared = Sys.ObtainBuffer(sizeof(Pieces))) != nullptr;
    for (uint8_t*& Slot : Extras.Slots) {
        Ok = Ok && (Slot = Sys.ObtainBuffer(IoBlockSize)) != nullptr;
    }
    for (uint8_t*& Ring : Extras.Rings) {
        Ok = Ok && (Ring = Sys.ObtainBuffer(RingSize)) != nullptr;
    }
    if (!Ok) {
        ReleaseExtras(Sys, Extras);
    }
    return Ok;
}

} // namespace

bool ConvertInPieces(const Platform& Sys, int InFile, const StreamOutput& Output,
                     ConversionState& State, EngineCall Engine, StreamFacts* Facts,
                     StreamOutcome& Outcome) {
    ExtraBuffers Extras;
    if (!ObtainExtras(Sys, Extras)) {
        return false;
    }
    Pieces& Run = *new (Extras.Shared) Pieces();
    Run.Sys = &Sys;
    Run.InFile = InFile;
    Run.Output = &Output;
    Run.Engine = Engine;
    Run.Mode = State.Mode;
    Run.Facts = Facts;
    const pthread_mutex_t Unlocked = PTHREAD_MUTEX_INITIALIZER;
    const pthread_cond_t NoWaiters = PTHREAD_COND_INITIALIZER;
    Run.Lock = Unlocked;
    Run.WriterWake = NoWaiters;
    // State's two buffers serve as the first two blocks.
    Run.Slots[0].Bytes = State.InBuffer;
    Run.Slots[1].Bytes = State.OutBuffer;
    for (int Slot = 2; Slot < InputSlots; ++Slot) {
        Run.Slots[Slot].Bytes = Extras.Slots[Slot - 2];
    }
    Run.FailedPiece = NoPiece;
    for (int Index = 0; Index < Workers; ++Index) {
        WorkerRecord& Worker = Run.Crew[Index];
        Worker.Run = &Run;
        Worker.Index = static_cast<uint8_t>(Index);
        Worker.Ring = Extras.Rings[Index];
        Worker.Wake = NoWaiters;
        Worker.State = State;
    }
    AddPiece(Run, 0);

    const bool Started = StartWorkers(Run);
    if (Started) {
        pthread_mutex_lock(&Run.Lock);
        Outcome = RunWriter(Run);
        pthread_mutex_unlock(&Run.Lock);
        StopWorkers(Run, Workers);
    }
    // Taken before the record goes with the buffers.
    const int Error = Run.Error;
    ReleaseExtras(Sys, Extras);
    errno = Error;
    return Started;
}
