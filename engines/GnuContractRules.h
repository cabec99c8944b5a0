// SPDX-License-Identifier: MIT
// Contraction of blanks into tabs with ModeGnu (see ConversionState.h), for
// every width of chunk. Where nothing is converted (past a line's
// indentation that alone is converted, or past its last stop) the chunks are
// copied up to the next line feed; elsewhere a chunk is copied up to its
// first blank, backspace or line feed (and with ModeWidth its first byte
// from 0x80 up), and that byte goes on its own.
//
// The blanks of a run are held back until the run ends: on a stop they
// become one tab, before any other byte they are written as read. A run of
// one space that reaches a stop just after other text is held as
// LoneAtStop: another blank makes it a tab, anything else a space. With
// ModeWidth the blanks of U+1680, U+2000 to U+200A but U+2007, U+205F and
// U+3000 count too, with their display width; a run that holds one keeps
// its bytes in HeldBytes while they fit, and one that passes a stop becomes
// a tab and spaces for the columns past it.
//
// Internal linkage: compiled once for each build of the engines.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"
#include "engines/GnuHeldBlanks.h"
#include "engines/Utf8Chars.h"

namespace {

// A run of two spaces or more at In whose end the chunk shows (Spaces has
// a bit for each space from In on, Left bits of them mean something), where
// every column has a stop after it: a tab for each stop it reaches, then the
// spaces after the last, written at once unless a blank follows them (then
// held back). Nothing is done for anything else, or for a run that the
// chunk cuts short, which the next chunk, loaded from its start, shows.
// The output has room for the chunk and 8 bytes more.
enum class RunTaken : uint8_t { Yes, No, FromHere };
// Stops.Every, read once a call, and its power of two (64 when it is none).
struct EveryStop {
    uint64_t Every;
    unsigned Shift;
};
inline EveryStop EveryStopOf(const GnuTabStops& Stops) {
    const uint64_t Every = Stops.Every;
    const bool PowerOfTwo = Every != 0 && (Every & (Every - 1)) == 0;
    return {Every, PowerOfTwo ? static_cast<unsigned>(std::countr_zero(Every)) : 64};
}
__attribute__((always_inline)) inline RunTaken
TakeRun(ConversionState& State, const GnuTabStops& Stops, EveryStop Regular, const uint8_t*& In,
        uint8_t*& Out, uint64_t& Col, ChunkMask Spaces, unsigned Left) {
    const auto Run = static_cast<unsigned>(std::countr_one(Spaces));
    if (Run < 2) {
        return RunTaken::No;
    }
    if (Run >= Left) {
        return Left < 64 ? RunTaken::FromHere : RunTaken::No;
    }
    const uint64_t End = Col + Run;
    uint8_t* Put = Out;
    if (Regular.Every != 0) {
        // Stops lie every Every columns: the first after Col and the last
        // up to End are a division away.
        const uint64_t Every = Regular.Every;
        const bool PowerOfTwo = Regular.Shift != 64;
        const uint64_t First = Col - (PowerOfTwo ? Col & (Every - 1) : Col % Every) + Every;
        if (First <= End) {
            const uint64_t Tabs =
                1 + (PowerOfTwo ? (End - First) >> Regular.Shift : (End - First) / Every);
            if (Tabs <= 8) {
                std::memcpy(Put, "\t\t\t\t\t\t\t\t", 8); // the tabs past Tabs are overwritten
            } else {
                std::memset(Put, '\t', Tabs);
            }
            Put += Tabs;
            Col = First + (Tabs - 1) * Every;
        }
    } else {
        uint64_t Stop = 0;
        while (NextGnuStop(Stops, Col, Stop) == NextStopKind::Found && Stop <= End) {
            *Put++ = '\t';
            Col = Stop;
        }
    }
    const uint8_t Next = In[Run];
    const auto Rest = static_cast<unsigned>(End - Col);
    Col = End;
    In += Run;
    State.AfterText = false;
    if (Next == ' ' || Next == '\t' || Next >= 0x80) {
        Out = Put;
        State.LongPending = Rest;
        return RunTaken::Yes;
    }
    if (Rest <= 8) {
        std::memcpy(Put, "        ", 8); // the spaces past Rest are overwritten
    } else {
        std::memset(Put, ' ', Rest);
    }
    Out = Put + Rest;
    return RunTaken::Yes;
}

// WalkColumns for contraction, out of the way of the chunk loop: text up
// to To, and no blank from 0x80 up.
__attribute__((noinline)) inline long WalkText(const uint8_t* At, long To, long End,
                                               WidthCache& Cache, uint64_t& Col) {
    return WalkColumns(At, 0, To, End, Cache, Col, IsWideBlank);
}

template <typename Chunk, bool Wide> bool ContractGnu(ConversionState& State) {
    const uint8_t* In = State.InBuffer + State.InPos;
    const uint8_t* const InEnd = State.InBuffer + State.BytesRead;
    uint8_t* Out = State.OutBuffer + State.OutPos;
    uint8_t* const OutEnd = State.OutBuffer + State.OutSize;
    const GnuTabStops& Stops = *State.GnuStops;
    // Without ModeLeadingOnly every run of blanks is converted.
    const bool All = (State.Mode & ModeLeadingOnly) == 0;
    uint64_t Col = State.LongColumn;
    bool Past = State.PastIndentation;
    bool Ok = true;
    // The next stop after any column from StopFrom up to it: most blanks
    // need no lookup.
    uint64_t StopFrom = 1;
    uint64_t StopAhead = 0;
    // Where every column has a stop after it, a single space between two
    // other bytes is written as it stands whatever its column: when a stop
    // follows it, it stays a space before the other byte.
    // ... and no stop lies near the largest column, whose overflow the
    // bytewise loop tells at the first blank that meets it.
    const bool RunsGoOn = StopsGoOn(Stops) && StopsAreSmall(Stops);
    const uint64_t ColumnLimit = RunsGoOn ? uint64_t{1} << 62 : LastLongColumn - 256;
    const bool SingleSpacesStay = All && RunsGoOn;
    const EveryStop Regular = EveryStopOf(Stops);

    while (In < InEnd && Out < OutEnd) {
        if constexpr (!std::is_void_v<Chunk>) {
            constexpr long Width = Chunk::Width;
            // Nothing held back, nothing open: no byte before the chunk's
            // first stopper needs more than its column.
            const bool Ready = (!Wide || State.Partial.Held == 0) && !HoldsBlanks(State);
            bool Bytewise = false; // a byte of the chunk is the bytewise loop's
            while (Ready && !Bytewise && InEnd - In >= Width && OutEnd - Out >= Width + 8 &&
                   Col < ColumnLimit) {
                const typename Chunk::Type Bytes = Chunk::Load(In);
                Chunk::Store(Out, Bytes);
                const ChunkMask Feeds = Chunk::Equal(Bytes, '\n');
                const ChunkMask Spaces = Chunk::Equal(Bytes, ' ');
                ChunkMask Stoppers = Chunk::Blanks(Bytes); // backspaces too
                if constexpr (Wide) {
                    Stoppers |= Chunk::High(Bytes);
                }
                if (SingleSpacesStay) {
                    static_assert(Width == 64);
                    const ChunkMask Others = ~Stoppers;
                    Stoppers &= ~(Spaces & Others << 1 & Others >> 1);
                }
                // The chunk's stoppers one after another while the output
                // stays in step with the input: past the indentation that
                // alone is converted only line feeds stop. When every run
                // is converted, a line feed before the next stopper only
                // starts the line over, and is passed over with the text.
                const ChunkMask Stopping = All ? Stoppers & ~Feeds : Stoppers;
                unsigned Done = 0;
                for (;;) {
                    const ChunkMask Ahead = (Past ? Feeds : Stopping) & ~LowBits(Done);
                    const unsigned Bit =
                        Ahead != 0 ? LowestBit(Ahead) : static_cast<unsigned>(Width);
                    if (Bit != Done && !Past) {
                        const ChunkMask Lines = All ? Feeds & LowBits(Bit) & ~LowBits(Done) : 0;
                        if (Lines != 0) {
                            // The line starts after the last of them; text
                            // follows it unless it is the last byte.
                            const unsigned Last = HighestBit(Lines);
                            Col = Bit - 1 - Last;
                            State.AfterText = Last + 1 != Bit;
                        } else {
                            Col += Bit - Done;
                            State.AfterText = true;
                        }
                        Past = !All;
                        if (Past) {
                            Done = Bit; // only line feeds stop from here on
                            continue;
                        }
                    }
                    if (Ahead == 0) {
                        In += Width;
                        Out += Width;
                        break;
                    }
                    if ((Past || !All) && In[Bit] == '\n') {
                        // Already copied; a line starts after it.
                        Done = Bit + 1;
                        Col = 0;
                        Past = false;
                        State.AfterText = false;
                        State.Partial = {};
                        if (Done == Width) {
                            In += Width;
                            Out += Width;
                            break;
                        }
                        continue;
                    }
                    if constexpr (Wide) {
                        // Characters from 0x80 up, read whole up to the next
                        // blank, backspace or line feed of the chunk, or a
                        // blank from 0x80 up; one that reaches past the chunk
                        // has the rest of its bytes copied.
                        const long Stored = Width - Bit;
                        if ((Chunk::High(Bytes) >> Bit & 1) != 0 && OutEnd - Out >= Width + 4) {
                            const ChunkMask Hard = Stoppers & ~Chunk::High(Bytes) & ~LowBits(Bit);
                            const long To = Hard != 0 ? LowestBit(Hard) : Width;
                            uint64_t At = Col;
                            const long Walked =
                                WalkText(In + Bit, To - Bit, InEnd - In - Bit, State.Widths, At);
                            if (Walked != 0) {
                                if (Walked > Stored) {
                                    std::memcpy(Out + Width, In + Width,
                                                static_cast<size_t>(Walked - Stored));
                                }
                                Col = At;
                                State.AfterText = true;
                                Past = !All;
                                Done = Bit + static_cast<unsigned>(Walked);
                                if (Done < Width) {
                                    continue;
                                }
                                In += Done;
                                Out += Done;
                                break;
                            }
                        }
                    }
                    In += Bit;
                    Out += Bit;
                    // Held blanks are the bytewise loop's too.
                    Bytewise = !RunsGoOn ||
                               TakeRun(State, Stops, Regular, In, Out, Col, Spaces >> Bit,
                                       static_cast<unsigned>(Width) - Bit) == RunTaken::No ||
                               State.LongPending != 0;
                    break;
                }
            }
            if (In == InEnd || Out == OutEnd) {
                break;
            }
        }
        const uint8_t Byte = *In;
        if (Past) {
            *Out++ = Byte;
            ++In;
            if (Byte == '\n') {
                Col = 0;
                Past = false;
                State.AfterText = false;
                State.Partial = {};
            }
            continue;
        }
        if constexpr (Wide) {
            if (State.Partial.Held != 0) {
                const unsigned Columns = EndPartial(State.Partial, Byte);
                if (Col > LastLongColumn - Columns) {
                    Ok = false;
                    break;
                }
                Col += Columns;
            }
        }
        const bool WideBlank =
            Wide && Byte >= 0x80 && State.Partial.Held == 0 && IsWideBlank(In, InEnd - In);
        if (Byte == ' ' || Byte == '\t' || WideBlank) {
            uint64_t Stop = StopAhead;
            NextStopKind Kind = NextStopKind::Found;
            if (Col < StopFrom || Col >= StopAhead) {
                Kind = NextGnuStop(Stops, Col, Stop);
                if (Kind == NextStopKind::Found) {
                    StopFrom = Col;
                    StopAhead = Stop;
                }
            }
            if (Kind == NextStopKind::TooFar) {
                Ok = false;
                break;
            }
            if (State.LoneAtStop && Kind == NextStopKind::Found) {
                // Another blank follows the space on the stop: a tab after all.
                *Out++ = '\t';
                State.LoneAtStop = false;
                continue;
            }
            if (Kind == NextStopKind::NoneLeft) {
                // Nothing more is converted on this line.
                if (!PutHeldBlanks(State, Out, OutEnd)) {
                    break;
                }
                Past = true;
                continue;
            }
            if (Byte == '\t') {
                DropHeldBlanks(State);
                *Out++ = '\t';
                ++In;
                Col = Stop;
                State.AfterText = false;
                continue;
            }
            if (Byte == ' ') {
                ++Col;
                ++In;
                if (Col != Stop) {
                    HoldSpace(State);
                } else if (!HoldsBlanks(State) && State.AfterText) {
                    State.LoneAtStop = true;
                } else {
                    DropHeldBlanks(State);
                    *Out++ = '\t';
                }
                State.AfterText = false;
                continue;
            }
            // U+3000 IDEOGRAPHIC SPACE takes two columns, the others one.
            const uint64_t After = Col + (In[0] == 0xE3 ? 2u : 1u);
            if (After < Stop) {
                if (!HoldWideBlank(State, In, 3)) {
                    if (!PutHeldBlanks(State, Out, OutEnd)) {
                        break;
                    }
                    HoldWideBlank(State, In, 3);
                }
                Col = After;
                In += 3;
                State.AfterText = false;
                continue;
            }
            // The blank reaches the stop, or passes it by a column.
            DropHeldBlanks(State);
            *Out++ = '\t';
            State.LongPending = After - Stop;
            Col = After;
            In += 3;
            State.AfterText = false;
            continue;
        }
        // Any other byte ends the run of blanks, which goes out as read.
        if (HoldsBlanks(State)) {
            if (!PutHeldBlanks(State, Out, OutEnd)) {
                break;
            }
            if (Out == OutEnd) {
                break;
            }
        }
        *Out++ = Byte;
        ++In;
        if (Byte == '\n') {
            Col = 0;
            State.AfterText = false;
            State.Partial = {};
            continue;
        }
        State.AfterText = true;
        Past = !All;
        if (Byte == '\b') {
            Col -= Col != 0;
            continue;
        }
        unsigned Columns = 1;
        if (Wide && Byte >= 0x80) {
            Columns = TakeHighByte(State.Partial, Byte);
        }
        if (Col > LastLongColumn - Columns) {
            Ok = false;
            break;
        }
        Col += Columns;
    }

    State.InPos = static_cast<uint32_t>(In - State.InBuffer);
    State.OutPos = static_cast<uint32_t>(Out - State.OutBuffer);
    State.LongColumn = Col;
    State.PastIndentation = Past;
    return Ok;
}

} // namespace
