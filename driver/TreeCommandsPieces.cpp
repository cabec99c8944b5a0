// SPDX-License-Identifier: MIT
#include "driver/TreeCommandsPieces.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "driver/BlockIo.h"

namespace {

// The engine mode for one file. Unix line ends are always set. Width handling follows
// Settings->Widths. Only leading blanks are touched unless WholeLine is set. A ToTabs rule picks
// contraction over expansion.
uint8_t ModeFor(const FileWorker& Worker, const FileRule& Rule) {
    return static_cast<uint8_t>(ModeUnixLines | (Worker.Settings->Widths ? ModeWidth : 0) |
                                (Worker.Settings->WholeLine ? 0 : ModeLeadingOnly) |
                                (Rule.ToTabs ? ModeContract : 0));
}

// Doubles the output buffer. It fails when the doubled size would not fit the 32-bit OutPos and
// OutSize that ConversionState uses.
bool GrowOut(FileWorker& Worker) {
    const size_t Size = Worker.OutSize * 2;
    auto* Grown = static_cast<uint8_t*>(std::realloc(Worker.Out, Size));
    if (Grown == nullptr || Size > UINT32_MAX) {
        return false;
    }
    Worker.Out = Grown;
    Worker.OutSize = Size;
    return true;
}

// Converts the whole lines In[0, Size) from a line start, appending to
// Worker.Out from Used on. False when a line passes the last column.
bool ConvertRange(FileWorker& Worker, const uint8_t* In, size_t Size, uint8_t Mode, size_t& Used) {
    if (Size == 0) {
        return true;
    }
    // The whole state is reset on every call, so each range starts at column 0 with nothing
    // pending or partial. The caller must therefore pass ranges that begin at a line start.
    ConversionState& State = Worker.State;
    State.InBuffer = const_cast<uint8_t*>(In);
    State.BytesRead = static_cast<uint32_t>(Size);
    State.InPos = 0;
    State.MoreInput = false;
    State.Column = 0;
    State.ExpandPending = 0;
    State.ContractPending = 0;
    State.Table = &Worker.Table;
    State.Mode = Mode;
    State.PastIndentation = false;
    State.Partial = {};
    const EngineCall Engine = (Mode & ModeContract) != 0 ? Worker.Contract : Worker.Expand;
    State.OutPos = static_cast<uint32_t>(Used);
    // The engine is called until all input is consumed. OutBuffer and OutSize are set again before
    // each call, because GrowOut may move or enlarge the buffer.
    while (State.InPos != State.BytesRead) {
        if (State.OutPos == Worker.OutSize && !GrowOut(Worker)) {
            return false;
        }
        State.OutBuffer = Worker.Out;
        State.OutSize = static_cast<uint32_t>(Worker.OutSize);
        if (!Engine(State)) {
            return false;
        }
    }
    if (!PartialCharFits(State)) {
        return false;
    }
    // Blanks that contraction still holds back at the end of the range are written out as that
    // many spaces.
    Used = State.OutPos;
    while (Used + State.ContractPending > Worker.OutSize) {
        if (!GrowOut(Worker)) {
            return false;
        }
    }
    std::memset(Worker.Out + Used, ' ', State.ContractPending);
    Used += State.ContractPending;
    return true;
}

// Fits carries failure across calls: once a grow fails, later copies are skipped and the caller
// sees false.
void CopyRange(FileWorker& Worker, const uint8_t* In, size_t Size, size_t& Used, bool& Fits) {
    while (Fits && Used + Size > Worker.OutSize) {
        Fits = GrowOut(Worker);
    }
    if (Fits && Size != 0) {
        std::memcpy(Worker.Out + Used, In, Size);
        Used += Size;
    }
}

// Converts the whole lines of In, keeping the lines that Lines says are
// syntax, into Out: In itself when nothing can change.
bool ConvertPiece(FileWorker& Worker, SyntaxLines& Lines, const FileRule& Rule,
                  std::span<const uint8_t> In, std::span<const uint8_t>& Out) {
    const uint8_t Mode = ModeFor(Worker, Rule);
    // Expanding text that holds no tab changes nothing, so the input is handed back untouched.
    if (!Rule.ToTabs && std::memchr(In.data(), '\t', In.size()) == nullptr) {
        Out = In;
        // Here-document and makefile line states must still see every line, so that the next piece
        // starts in the right state.
        if (Lines.Syntax == TabSyntax::HereDocuments || Lines.Syntax == TabSyntax::Makefile) {
            // Its lines must still be read for what they open or continue.
            for (size_t At = 0; At < In.size();) {
                const auto* End =
                    static_cast<const uint8_t*>(std::memchr(In.data() + At, '\n', In.size() - At));
                const size_t Length = End == nullptr ? In.size() - At : End - (In.data() + At);
                KeepsLine(Lines, In.subspan(At, Length));
                // For a last line without a line feed this steps past In.size(), which ends the
                // loop.
                At += Length + 1;
            }
        }
        return true;
    }
    size_t Used = 0;
    // Without syntax lines the whole piece is one range.
    if (Lines.Syntax != TabSyntax::Makefile && Lines.Syntax != TabSyntax::HereDocuments) {
        if (!ConvertRange(Worker, In.data(), In.size(), Mode, Used)) {
            return false;
        }
        Out = {Worker.Out, Used};
        return true;
    }
    size_t Free = 0; // the start of the lines to convert
    bool Fits = true;
    for (size_t At = 0; At < In.size() && Fits;) {
        const auto* End =
            static_cast<const uint8_t*>(std::memchr(In.data() + At, '\n', In.size() - At));
        const size_t Length = End == nullptr ? In.size() - At : End - (In.data() + At);
        const size_t Next = End == nullptr ? In.size() : At + Length + 1;
        // For lines A, B (kept), C: when B is reached, A is converted and B is copied as it
        // stands. Free then moves past B, and C is converted after the loop.
        if (KeepsLine(Lines, In.subspan(At, Length))) {
            Fits = ConvertRange(Worker, In.data() + Free, At - Free, Mode, Used);
            CopyRange(Worker, In.data() + At, Next - At, Used, Fits);
            Free = Next;
        }
        At = Next;
    }
    if (!Fits || !ConvertRange(Worker, In.data() + Free, In.size() - Free, Mode, Used)) {
        return false;
    }
    Out = {Worker.Out, Used};
    return true;
}

} // namespace

PieceOutcome ConvertPieces(FileWorker& Worker, int Handle, uint32_t Filled, bool Ended,
                           TabSyntax Syntax, const FileRule& Rule, const PieceTaker& Take) {
    SyntaxLines Lines;
    StartSyntaxLines(Lines, Syntax);
    uint64_t Line = 1;
    uint8_t* const Piece = Worker.Piece;
    for (;;) {
        // Reading only tops up the piece. Bytes already in hand, or a file already read to its
        // end, need no read.
        if (!Ended && Filled < PieceSize) {
            uint32_t Got = 0;
            if (!ReadBlock(*Worker.Sys, Handle, Piece + Filled, PieceSize - Filled, Got)) {
                return PieceOutcome::ReadFailed;
            }
            // A short read marks the end of the file.
            Ended = Got < PieceSize - Filled;
            Filled += Got;
        }
        if (Filled == 0) {
            return PieceOutcome::Completed;
        }
        size_t End = Filled;
        // Until the end of the file, the piece is cut after its last line feed. A full piece with
        // no line feed means a line is longer than a piece.
        if (!Ended) {
            const auto* Last = static_cast<const uint8_t*>(memrchr(Piece, '\n', Filled));
            if (Last == nullptr) {
                return PieceOutcome::LineTooLong;
            }
            End = static_cast<size_t>(Last - Piece) + 1;
        }
        const std::span<const uint8_t> In(Piece, End);
        std::span<const uint8_t> Out;
        if (!ConvertPiece(Worker, Lines, Rule, In, Out)) {
            // Failed growth and a line past the last column both surface as LineTooLong.
            return PieceOutcome::LineTooLong;
        }
        // Once Ended, End equals Filled, so the whole rest is the last piece.
        const bool Last = Ended && End == Filled;
        if (!Take.Take(Take.Context, In, Out, Line, Last)) {
            return PieceOutcome::Stopped;
        }
        if (Last) {
            return PieceOutcome::Completed;
        }
        // The line feeds in the part handed over advance Line to the number of the next piece's
        // first line.
        for (const uint8_t* At = Piece;
             (At = static_cast<const uint8_t*>(std::memchr(At, '\n', Piece + End - At))) != nullptr;
             ++At) {
            ++Line;
        }
        // The unfinished last line moves to the front, and the next read appends to it.
        std::memmove(Piece, Piece + End, Filled - End);
        Filled -= static_cast<uint32_t>(End);
    }
}

bool UseWidth(FileWorker& Worker, uint8_t Width) {
    // The table is rebuilt only when the width changes.
    if (Worker.TableWidth == Width) {
        return true;
    }
    // A width of 8 uses the default stops.
    if (Width == 8) {
        SetDefaultStops(Worker.Table);
    } else {
        // One stop at Width + 1: the stops go on at that distance.
        char Digits[8];
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Width + 1).ptr;
        const std::string_view Stop(Digits, static_cast<size_t>(End - Digits));
        TabStopError Error;
        if (!BuildTabStops(Worker.Table, {&Stop, 1}, Error)) {
            return false;
        }
    }
    // TableWidth changes only after a successful build, so a failed width leaves the cache and
    // table in step.
    Worker.TableWidth = Width;
    return true;
}
