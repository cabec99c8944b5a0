// SPDX-License-Identifier: MIT
// Contraction of spaces into tabs, for every width of chunk: the bulk pass,
// and the engine that runs it and finishes byte by byte what it leaves.
// Compiled once for the baseline processor and once more for each wider
// build.
#pragma once

#include <cstring>

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"

namespace {

// The last position from which a chunk of Width bytes is converted in bulk.
inline long ContractLimit(long InLeft, long OutRoom, long LineStart, long Width) {
    return Smaller(Smaller(InLeft, OutRoom - Width), MaxColumn + LineStart) - Width;
}

// The spaces just before bit Bit of a chunk whose output starts at At: found
// in the chunk's mask, or counted back in the output when they reach before
// the chunk.
template <typename Chunk>
__attribute__((always_inline)) inline long SpacesUpTo(const uint8_t* At, const uint8_t* Floor,
                                                      ChunkMask Spaces, unsigned Bit) {
    const ChunkMask Others = ~Spaces & LowBits(Bit);
    return Others != 0 ? Bit - 1 - HighestBit(Others) : Bit + SpacesBefore<Chunk>(At, Floor);
}

// Turns each space of OnStops, which ends on a stop, and the spaces before it
// into a tab, in the output of a chunk that starts at At. Returns 0 when the
// rest of the chunk stays where it is; else the output has moved back by
// Moved bytes, and the next chunk starts at the returned bit.
template <typename Chunk>
__attribute__((always_inline)) inline unsigned
TakeStops(uint8_t* At, const uint8_t* Floor, ChunkMask OnStops, ChunkMask& Spaces, long& Moved) {
    for (; OnStops != 0; OnStops &= OnStops - 1) {
        const unsigned Hit = LowestBit(OnStops);
        const long Run = SpacesUpTo<Chunk>(At, Floor, Spaces, Hit);
        if (Run == 0) {
            At[Hit] = '\t';
            Spaces &= ~(ChunkMask{1} << Hit);
            continue;
        }
        // The run, and the stops its further spaces reach in this chunk,
        // become tabs at once.
        const ChunkMask RunEnds = ~Spaces & ~LowBits(Hit);
        const ChunkMask Reached = OnStops & LowBits(RunEnds != 0 ? LowestBit(RunEnds) : 64);
        const unsigned Last = HighestBit(Reached);
        Chunk::Store(At + Hit - Run, Chunk::Splat('\t'));
        Moved = Last + 1 - (Hit - Run) - Chunk::CountBits(Reached);
        return Last + 1;
    }
    return 0;
}

// No line starts in the chunk.
inline constexpr unsigned NoNewLine = 128;

// The bits below the lowest bit of Mask; all of them when Mask is 0.
inline ChunkMask BelowLowest(ChunkMask Mask) {
    return (Mask - 1) & ~Mask;
}

// The bits of a chunk that stand in a line's indentation, where spaces are
// converted when the leading blanks alone are. Text has a bit for each byte
// that is neither a blank nor a line end; a line starts at bit NewLine (or at
// none, NoNewLine), with nothing but line ends between the previous line's
// bytes and it. Past tells whether the line is past its indentation at bit 0,
// and is left telling the same at the chunk's end.
inline ChunkMask IndentationBits(ChunkMask Text, unsigned NewLine, bool& Past) {
    if (NewLine == NoNewLine) {
        const ChunkMask Indentation = Past ? 0 : BelowLowest(Text);
        Past = Past || Text != 0;
        return Indentation;
    }
    const ChunkMask NewBits = ~LowBits(NewLine);
    const ChunkMask After = Text & NewBits;
    const ChunkMask Indentation =
        (BelowLowest(After) & NewBits) | (Past ? 0 : BelowLowest(Text) & ~NewBits);
    Past = After != 0;
    return Indentation;
}

// Each chunk of input is stored to the output as it stands, spaces included:
// a space is only undone when it turns out to belong to a run that reaches a
// stop, or to stand before a tab. Runs never reach across a stop, since a
// space on a stop has already become a tab, so the spaces to undo are the
// ones just before, back to the last byte that is not a space: found in the
// chunk's mask, or for a run that began in an earlier chunk, by counting
// spaces back in the output, never further than Floor, where this call's
// output began. The spaces at the end of the output when the pass stops are
// the held-back ones; the engine takes them back. With LeadingOnly, the
// spaces and tabs past a line's indentation are left as they stand, and only
// a tab among them is looked at, for the column.
//
// Positions count from the cursor: P input bytes are done, the output of the
// byte at P goes to Shifted + P (Shifted only falls, as the output falls
// behind the input), and P - LineStart is the column.
template <typename Chunk, bool LeadingOnly>
bool ContractBulk(BulkCursor& Cursor, const uint8_t* Floor, const TabStopTable& Table,
                  uint8_t Mode) {
    const StopLookups& Lookups = LookupsOf(Table);
    constexpr long Width = Chunk::Width;
    const uint8_t* const In = Cursor.In;
    const long InLeft = Cursor.InEnd - In;
    const long OutRoom = Cursor.OutEnd - Cursor.Out;
    const bool Unix = (Mode & ModeUnixLines) != 0;
    const uint8_t LineFeedStart = UnixFeed(Mode);
    long P = 0;
    long LineStart = -static_cast<long>(Cursor.Column);
    // A whole chunk must be there to read, two must fit in the output (a run
    // of tabs is stored as a whole chunk), and no byte of the chunk may pass
    // the last column. Only a tab brings the last of these nearer; the output
    // only falls behind the input.
    long Limit = ContractLimit(InLeft, OutRoom, LineStart, Width);
    uint8_t* Shifted = Cursor.Out;
    // The stops of a line that starts at bit 0 of a chunk.
    const ChunkMask FreshLine = StopsFrom<Width>(Lookups, 1);
    bool Past = Cursor.PastIndentation;
    bool Ok = true;
    while (P <= Limit) {
        const typename Chunk::Type Bytes = Chunk::Load(In + P);
        Chunk::Store(Shifted + P, Bytes);
        const ChunkMask Special = Chunk::template Special<true>(Bytes);
        if (Special == 0) {
            if constexpr (LeadingOnly) {
                Past = true;
            }
            P += Width;
            continue;
        }
        ChunkMask Spaces = Chunk::Equal(Bytes, ' ');
        const ChunkMask Controls = Special & ~Spaces;
        // Most chunks hold no control byte, or only one line end: a CR LF, a
        // CR, or with Unix line ends a LF. The stops of the whole chunk are
        // then known at once; bit NewLine is the first byte of the new line.
        unsigned NewLine = NoNewLine;
        if (Controls != 0) {
            const unsigned First = LowestBit(Controls);
            const uint8_t Byte = In[P + First];
            if ((Controls & (Controls - 1)) == 0 && (Byte == '\r' || Byte == LineFeedStart)) {
                NewLine = First + 1;
            } else if (Byte == '\r' && Controls == (3u << First) && In[P + First + 1] == '\n') {
                NewLine = First + 2;
            }
        }
        if (Controls == 0 || NewLine != NoNewLine) {
            if constexpr (LeadingOnly) {
                if (Past && Controls == 0) {
                    // Past the indentation, with no line starting.
                    P += Width;
                    continue;
                }
            }
            ChunkMask OnStops = StopsFrom<Width>(Lookups, P + 1 - LineStart);
            if (Controls != 0) {
                OnStops = (OnStops & LowBits(NewLine)) | (NewLine < 64 ? FreshLine << NewLine : 0);
            }
            OnStops &= Spaces;
            if constexpr (LeadingOnly) {
                OnStops &= IndentationBits(~Special & LowBits(Width), NewLine, Past);
            }
            long Moved = 0;
            const unsigned Resume = TakeStops<Chunk>(Shifted + P, Floor, OnStops, Spaces, Moved);
            Shifted -= Moved;
            if (Controls != 0 && (Resume == 0 || Resume > NewLine)) {
                LineStart = P + NewLine;
            }
            if (Resume != 0) {
                // Just after a space of the indentation.
                Past = false;
                P += Resume;
            } else {
                P += Width;
            }
            continue;
        }
        // Other chunks go in stretches from bit Next up to each tab, CR or LF;
        // a change that moves the rest of the chunk ends it early.
        unsigned Next = 0;
        while (Next < Width) {
            const ChunkMask Ahead = Controls & ~LowBits(Next);
            const unsigned End = Ahead != 0 ? LowestBit(Ahead) : static_cast<unsigned>(Width);
            const ChunkMask Stretch = LowBits(End) & ~LowBits(Next);
            // The spaces of the stretch after which the column is a stop.
            ChunkMask OnStops = Spaces & Stretch;
            if constexpr (LeadingOnly) {
                if (Past) {
                    OnStops = 0;
                } else if (const ChunkMask Text = ~Special & Stretch) {
                    OnStops &= LowBits(LowestBit(Text));
                    Past = true;
                }
            }
            if (OnStops != 0) {
                OnStops &= StopsFrom<Width>(Lookups, P + Next + 1 - LineStart) << Next;
            }
            long Moved = 0;
            if (const unsigned Resume =
                    TakeStops<Chunk>(Shifted + P, Floor, OnStops, Spaces, Moved)) {
                Shifted -= Moved;
                Past = false;
                P += Resume;
                break;
            }
            if (End == Width) {
                P += Width;
                break;
            }
            const long Spot = P + End;
            const uint8_t Byte = In[Spot];
            if (Byte == '\r') {
                // Mostly a line feed follows: both are taken at once.
                const bool Feed = (Controls >> End & 2u) != 0 && In[Spot + 1] == '\n';
                LineStart = Spot + 1 + Feed;
                Next = End + 1 + Feed;
                Past = false;
            } else if (Byte == '\n') {
                if (Unix) {
                    LineStart = Spot + 1;
                    Past = false;
                } else {
                    ++LineStart;
                }
                Next = End + 1;
            } else {
                // A tab moves on to the first stop after its column and takes
                // the place of the spaces before it, unless it stands past
                // the indentation that alone is converted.
                const long Column = Spot - LineStart;
                if (Column >= MaxColumn) {
                    Ok = false;
                    break;
                }
                const long Stop = Smaller(Column + Lookups.Distance[Column], MaxColumn);
                if (!(LeadingOnly && Past)) {
                    const long Run = SpacesUpTo<Chunk>(Shifted + P, Floor, Spaces, End);
                    Shifted[Spot - Run] = '\t';
                    Shifted -= Run;
                }
                P = Spot + 1;
                LineStart = P - Stop;
                Limit = ContractLimit(InLeft, OutRoom, LineStart, Width);
                break;
            }
            if (Next == Width) {
                P += Width;
            }
        }
        if (!Ok) {
            break;
        }
    }
    Cursor.In = In + P;
    Cursor.Out = Shifted + P;
    Cursor.Column = static_cast<unsigned>(P - LineStart);
    Cursor.PastIndentation = Past;
    return Ok;
}

// The engine around a bulk pass (Plain, or Leading when the leading blanks
// alone are converted). Held-back spaces are put in the output for the bulk
// pass and taken back afterwards; the bytes it leaves go one at a time until
// a line starts (when the bulk pass may get on again) or the slice or buffer
// ends. Past a line's indentation that alone is converted, nothing is held
// back: spaces go out as they come.
template <BulkPass Plain, BulkPass Leading> bool Contract(ConversionState& State) {
    BulkCursor Cursor = CursorAt(State);
    // Where this call's output begins: spaces are never taken back before it.
    uint8_t* const Floor = Cursor.Out;
    const uint8_t*& In = Cursor.In;
    uint8_t*& Out = Cursor.Out;
    unsigned& Col = Cursor.Column;
    bool& Past = Cursor.PastIndentation;
    const StopLookups& Lookups = LookupsOf(*State.Table);
    const uint8_t Mode = State.Mode;
    const bool LeadingOnly = (Mode & ModeLeadingOnly) != 0;
    const uint8_t LineFeedStart = UnixFeed(Mode);
    unsigned Pending = State.ContractPending;
    bool Ok = true;

    while (In < Cursor.InEnd && Out < Cursor.OutEnd) {
        if (Pending < static_cast<unsigned>(Cursor.OutEnd - Out)) {
            std::memset(Out, ' ', Pending);
            Out += Pending;
            Ok = (LeadingOnly ? Leading : Plain)(Cursor, Floor, *State.Table, Mode);
            Pending = LeadingOnly && Past ? 0 : SpacesBeforeBytewise(Out, Floor);
            Out -= Pending;
            if (!Ok) {
                break;
            }
        }
        // The next stop for the current run of spaces; out of date once Col
        // has passed it, and then looked up again.
        unsigned NextStop = 0;
        bool LineStarted = false;
        while (!LineStarted && In < Cursor.InEnd && Out < Cursor.OutEnd) {
            const uint8_t Byte = *In;
            if (Byte == ' ' && !(LeadingOnly && Past)) {
                ++Pending;
                if (++Col > MaxColumn) {
                    Ok = false;
                    break;
                }
                if (Col > NextStop) {
                    NextStop = Col - 1 + Lookups.Distance[Col - 1];
                }
                if (Col == NextStop || Col == MaxColumn) {
                    *Out++ = '\t';
                    Pending = 0;
                }
            } else if (Byte == '\t') {
                // Past the indentation nothing is held back, so the tab is
                // copied as it stands.
                if (Col >= MaxColumn) {
                    Ok = false;
                    break;
                }
                NextStop = Col + Lookups.Distance[Col];
                Col = NextStop < MaxColumn ? NextStop : MaxColumn;
                *Out++ = '\t';
                Pending = 0;
            } else {
                if (Pending != 0) {
                    const auto Room = static_cast<unsigned>(Cursor.OutEnd - Out);
                    if (Pending >= Room) {
                        // The byte waits for the next call, after the buffer
                        // has been written.
                        std::memset(Out, ' ', Room);
                        Out += Room;
                        Pending -= Room;
                        break;
                    }
                    std::memset(Out, ' ', Pending);
                    Out += Pending;
                    Pending = 0;
                }
                *Out++ = Byte;
                if (Byte == '\r' || Byte == LineFeedStart) {
                    Col = 0;
                    Past = false;
                    LineStarted = true;
                } else if (Byte != '\n') {
                    if (++Col > MaxColumn) {
                        Ok = false;
                        break;
                    }
                    Past = true;
                }
            }
            ++In;
        }
        if (!Ok || !LineStarted) {
            break;
        }
    }

    SaveCursor(State, Cursor);
    State.ContractPending = static_cast<uint16_t>(Pending);
    return Ok;
}

} // namespace
