// SPDX-License-Identifier: MIT
// Tab expansion, for every width of chunk: the bulk pass, and the engine
// that runs it and finishes byte by byte what it leaves. Compiled once for the
// baseline processor and once more for each wider build.
#pragma once

#include <bit>
#include <type_traits>

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"
#include "engines/GnuExpandRules.h"
#include "engines/Utf8Chars.h"

namespace {

// Where a line stands at the byte at Pos: its column, and whether the line
// has had a byte other than a blank before it (as PastIndentation).
struct LinePoint {
    long Pos;
    long Column;
    bool PastIndentation;
};

// The column of the byte at Pos, which has no tab between Known and it; the
// byte at Known is in column KnownColumn. Counted back from Pos: the last line
// end (a CR, and with Unix line ends a LF) starts the line, and every other
// LF after it leaves the column alone. LineStart receives where that line
// starts when it starts after Known, and is left alone otherwise. With Wide,
// *Plain is cleared when a byte from 0x80 up lies among the bytes counted.
template <typename Chunk, bool Wide = false>
inline long ColumnAt(const uint8_t* In, long Pos, long Known, long KnownColumn, bool Unix,
                     long& LineStart, bool* Plain = nullptr) {
    if (Pos > Known && In[Pos - 1] == '\n' && (Unix || (Pos - Known >= 2 && In[Pos - 2] == '\r'))) {
        LineStart = Pos;
        return 0; // the first byte of a line, the usual place for a tab
    }
    const uint8_t LineFeedStart = Unix ? '\n' : '\r';
    const ChunkMask UnixFeeds = Unix ? ~ChunkMask{0} : 0;
    long Feeds = 0;
    for (long End = Pos; End > Known; End -= Chunk::Width) {
        if (End < Chunk::Width) {
            // Too near the start to read a whole chunk back.
            for (; End > Known; --End) {
                const uint8_t Byte = In[End - 1];
                if (Byte == '\r' || Byte == LineFeedStart) {
                    LineStart = End;
                    return Pos - End - Feeds;
                }
                if constexpr (Wide) {
                    *Plain = *Plain && Byte < 0x80;
                }
                Feeds += Byte == '\n';
            }
            break;
        }
        const long Start = End - Chunk::Width;
        const ChunkMask Wanted =
            Start >= Known ? ~ChunkMask{0} : ~LowBits(static_cast<unsigned>(Known - Start));
        const typename Chunk::Type Bytes = Chunk::Load(In + Start);
        const ChunkMask LineFeeds = Chunk::Equal(Bytes, '\n') & Wanted;
        const ChunkMask Ends = (Chunk::Equal(Bytes, '\r') & Wanted) | (LineFeeds & UnixFeeds);
        const ChunkMask OtherFeeds = LineFeeds & ~UnixFeeds;
        if (Ends != 0) {
            const unsigned Last = HighestBit(Ends);
            LineStart = Start + Last + 1;
            if constexpr (Wide) {
                *Plain = *Plain && (Chunk::High(Bytes) & ~LowBits(Last + 1)) == 0;
            }
            return Pos - LineStart - Feeds - Chunk::CountBits(OtherFeeds & ~LowBits(Last + 1));
        }
        Feeds += Chunk::CountBits(OtherFeeds);
        if constexpr (Wide) {
            *Plain = *Plain && (Chunk::High(Bytes) & Wanted) == 0;
        }
    }
    return KnownColumn + (Pos - Known) - Feeds;
}

// Whether a byte from From up to To is neither a space nor a line feed. With
// no tab and no line start in between, that byte ends the indentation.
inline bool HasText(const uint8_t* In, long From, long To) {
    for (; From < To; ++From) {
        if (In[From] != ' ' && In[From] != '\n') {
            return true;
        }
    }
    return false;
}

// The columns of the bytes from From up to To, which hold no tab and no
// line start, From being where a character starts and To a byte that no
// character open before it takes in: one for every byte but a LF, less what
// each character from 0x80 up has in bytes beyond its columns. Only the
// bytes from 0x80 up are looked at, a chunk at a time while whole chunks can
// be read. In is where the pass began, Cursor.In.
template <typename Chunk>
__attribute__((noinline)) long WideColumns(const uint8_t* In, long From, long To,
                                           const BulkCursor& Cursor) {
    WidthCache& Cache = *Cursor.Widths;
    long Columns = To - From;
    long Next = From; // the first byte that no character has taken
    for (long Start = From; Start < To; Start += Chunk::Width) {
        if (Start + Chunk::Width > Cursor.InEnd - In) {
            const long Rest = Next > Start ? Next : Start;
            return Columns - (To - Rest) + ColumnsBetween(In, Rest, To, Cache);
        }
        const typename Chunk::Type Bytes = Chunk::Load(In + Start);
        const ChunkMask Here = To - Start >= Chunk::Width
                                   ? LowBits(static_cast<unsigned>(Chunk::Width))
                                   : LowBits(static_cast<unsigned>(To - Start));
        Columns -= Chunk::CountBits(Chunk::Equal(Bytes, '\n') & Here);
        const ChunkMask Taken = Next > Start ? LowBits(static_cast<unsigned>(Next - Start)) : 0;
        ChunkMask High = Chunk::High(Bytes) & Here & ~Taken;
        while (High != 0) {
            const long At = Start + LowestBit(High);
            unsigned Width = 1;
            const long Length = CharAt(In, At, To, Cache, Width);
            Next = At + (Length != 0 ? Length : 1);
            Columns += static_cast<long>(Width) - (Next - At);
            High &= Next - Start >= 64 ? 0 : ~LowBits(static_cast<unsigned>(Next - Start));
        }
    }
    return Columns;
}

// Where the line stands at Pos, which has no tab between Known and it. The
// indentation is only looked at when the leading blanks alone are converted.
// With Wide the columns are display widths, found by WideColumns when a byte
// from 0x80 up lies on the way, and Pos must be where a character starts.
template <typename Chunk, bool LeadingOnly, bool Wide = false>
inline LinePoint PointAt(const uint8_t* In, long Pos, const LinePoint& Known, bool Unix,
                         const BulkCursor* Cursor = nullptr) {
    long LineStart = -1;
    bool Plain = true;
    long Column = ColumnAt<Chunk, Wide>(In, Pos, Known.Pos, Known.Column, Unix, LineStart, &Plain);
    if (Wide && !Plain) {
        const long From = LineStart >= 0 ? LineStart : Known.Pos;
        Column = (LineStart >= 0 ? 0 : Known.Column) + WideColumns<Chunk>(In, From, Pos, *Cursor);
    }
    LinePoint Point = {Pos, Column, Known.PastIndentation};
    if constexpr (LeadingOnly) {
        if (LineStart >= 0) {
            Point.PastIndentation = HasText(In, LineStart, Pos);
        } else if (!Known.PastIndentation) {
            Point.PastIndentation = HasText(In, Known.Pos, Pos);
        }
    }
    return Point;
}

// Where the line stands at the run of tabs at bit Bit of the chunk at P,
// found from the chunk's own line ends, or from Known when it lies in the
// chunk; false when neither tells, or with Wide when a byte from 0x80 up
// lies between.
template <typename Chunk, bool LeadingOnly, bool Wide = false>
inline bool PointInChunk(const uint8_t* In, long P, unsigned Bit, const LinePoint& Known, bool Unix,
                         LinePoint& Here) {
    const typename Chunk::Type Bytes = Chunk::Load(In + P);
    const ChunkMask Feeds = Chunk::Equal(Bytes, '\n');
    // With Wide the bytes from 0x80 up are marked with the line ends: when
    // the last mark is one of them, one lies between.
    const ChunkMask Returns = Wide ? Chunk::EqualOrHigh(Bytes, '\r') : Chunk::Equal(Bytes, '\r');
    const ChunkMask LineEnds = Returns | (Unix ? Feeds : 0);
    const long KnownBit = Known.Pos - P;
    const ChunkMask AfterKnown = KnownBit > 0 ? ~LowBits(static_cast<unsigned>(KnownBit)) : ~0ull;
    const ChunkMask Ends = LineEnds & LowBits(Bit) & AfterKnown;
    unsigned From = 0;
    Here = {P + Bit, 0, false};
    if (Ends != 0) {
        From = HighestBit(Ends) + 1;
        if (Wide && In[P + From - 1] >= 0x80) {
            return false;
        }
    } else if (KnownBit >= 0) {
        From = static_cast<unsigned>(KnownBit);
        Here.Column = Known.Column;
        Here.PastIndentation = Known.PastIndentation;
    } else {
        return false;
    }
    // Every byte from From on takes a column, but a LF that starts no line.
    const ChunkMask Span = LowBits(Bit) & ~LowBits(From);
    Here.Column += Bit - From - Chunk::CountBits(Feeds & Span);
    if constexpr (LeadingOnly) {
        const ChunkMask Text = Span & ~Feeds & ~Chunk::Equal(Bytes, ' ');
        Here.PastIndentation = Here.PastIndentation || Text != 0;
    }
    return true;
}

// Where the stops lie beyond the table's last entry: from Last on, Gap
// columns apart.
struct RegularStops {
    long Last;
    long Gap;
};

inline RegularStops RegularStopsOf(const TabStopTable& Table) {
    const long Last = Table.Stops[Table.Count - 1];
    return {Last, Last - Table.Stops[Table.Count - 2]};
}

// The column after Count tabs from Column, or more than MaxColumn when one of
// them would pass it. Beyond the table's last entry the stops are the same
// distance apart, so the rest of a run of tabs is one multiplication.
inline long StopAfterTabs(const uint8_t* Distance, RegularStops Regular, long Column, long Count) {
    long Stop = Column + Distance[Column];
    // Most tables, the default one too, are regular from the first stop on.
    for (; Stop < Regular.Last && Count > 1; --Count) {
        Stop += Distance[Stop];
    }
    return Stop + (Count - 1) * Regular.Gap;
}

// Each chunk of input is stored to the output as it stands, and only a run of
// tabs needs more: its spaces are stored over it and the next chunk starts
// just after it. Line ends are not looked at on the way; the column is worked
// out at a run of tabs, from the CR LF (or with Unix line ends the LF) just
// before it, from the line ends in its chunk, or else by counting back to the
// last run or line end. Positions count from the cursor: P input bytes are
// done, the output of the byte at P goes to Out + P, and Known is where the
// line stood after the last run of tabs (or where the pass began), with no
// tab between it and P. With LeadingOnly, a tab past the indentation keeps
// its place and only moves the column.
//
// With Wide, columns are display widths. The chunks are copied and searched
// for tabs the same way; only the column of a tab that does not start a line
// is found by reading the characters from 0x80 up since the line start or
// the last tab. The pass begins where a character starts and ends where one
// starts, so the engine never finds one open.
template <typename Chunk, bool LeadingOnly, bool Unix, bool Wide>
bool ExpandBulk(BulkCursor& Cursor, const uint8_t*, const TabStopTable& Table) {
    constexpr long Width = Chunk::Width;
    const uint8_t* const In = Cursor.In;
    uint8_t* Out = Cursor.Out;
    const long InLimit = (Cursor.InEnd - In) - Width;
    uint8_t* const OutEnd = Cursor.OutEnd;
    const uint8_t* const Distance = LookupsOf(Table).Distance;
    const RegularStops Regular = RegularStopsOf(Table);
    long P = 0;
    LinePoint Known = {0, Cursor.Column, Cursor.PastIndentation};
    bool Ok = true;
    for (;;) {
        // A whole chunk must fit, and no byte of it may pass the last column
        // even if no line ends before it.
        const long RoomLimit = Smaller(InLimit, (OutEnd - Out) - Width);
        const long Limit = Smaller(RoomLimit, MaxColumn - Width + Known.Pos - Known.Column);
        ChunkMask Tabs = 0;
        while (P <= Limit) {
            const typename Chunk::Type Bytes = Chunk::Load(In + P);
            Chunk::Store(Out + P, Bytes);
            Tabs = Chunk::Equal(Bytes, '\t');
            if (Tabs != 0) {
                break;
            }
            P += Width;
        }
        if (Tabs == 0) {
            if (P > RoomLimit) {
                break;
            }
            // Only the column stopped the pass: count it, and go on unless
            // the line really is that long. A character that P cuts short
            // is counted from its start, and its bytes before P as a column
            // each at most.
            const long At = Wide ? CharStartBefore(In, Known.Pos, P) : P;
            const LinePoint Here = PointAt<Chunk, LeadingOnly, Wide>(In, At, Known, Unix, &Cursor);
            if (Here.Column + (P - At) > MaxColumn - Width) {
                break;
            }
            Known = Here;
            continue;
        }
        // The first run of tabs in the chunk: filled with spaces up to its
        // stop, or left as it stands after the indentation when only that is
        // converted. The next chunk starts just after it. A run whose spaces
        // and a chunk after them do not fit is left to the engine.
        const unsigned Bit = LowestBit(Tabs);
        const long Count = std::countr_zero(~(Tabs >> Bit)); // 64 for a chunk of tabs
        const long Run = P + Bit;
        LinePoint Here = {Run, 0, false};
        if (!(Run >= 2 && In[Run - 1] == '\n' && (Unix || In[Run - 2] == '\r')) &&
            !PointInChunk<Chunk, LeadingOnly, Wide>(In, P, Bit, Known, Unix, Here)) {
            Here = PointAt<Chunk, LeadingOnly, Wide>(In, Run, Known, Unix, &Cursor);
        }
        const long Stop = StopAfterTabs(Distance, Regular, Here.Column, Count);
        const long Fill = Stop - Here.Column;
        uint8_t* const At = Out + Run;
        if (Stop > MaxColumn || At + Fill + Width > OutEnd) {
            Ok = Stop <= MaxColumn;
            Known = Here;
            P = Run;
            break;
        }
        if (!(LeadingOnly && Here.PastIndentation)) {
            // One store covers most runs; the spaces past Fill are
            // overwritten by the next chunk.
            const typename Chunk::Type Spaces = Chunk::Splat(' ');
            Chunk::Store(At, Spaces);
            for (long Done = Width; Done < Fill; Done += Width) {
                Chunk::Store(At + Done, Spaces);
            }
            Out += Fill - Count;
        }
        P = Run + Count;
        Known = {P, Stop, Here.PastIndentation};
    }
    if constexpr (Wide) {
        P = CharStartBefore(In, Known.Pos, P);
    }
    const LinePoint End = PointAt<Chunk, LeadingOnly, Wide>(In, P, Known, Unix, &Cursor);
    Cursor.In = In + P;
    Cursor.Out = Out + P;
    Cursor.Column = static_cast<unsigned>(End.Column);
    Cursor.PastIndentation = End.PastIndentation;
    return Ok;
}

// The bulk pass with chunks of the kind Chunk for the mode's line bits and
// Wide, or none when Chunk is void.
template <typename Chunk, bool Wide> BulkPass ExpandPass(uint8_t Mode) {
    if constexpr (std::is_void_v<Chunk>) {
        return NoBulk;
    } else {
        switch (Mode & (ModeLeadingOnly | ModeUnixLines)) {
        case 0:
            return ExpandBulk<Chunk, false, false, Wide>;
        case ModeUnixLines:
            return ExpandBulk<Chunk, false, true, Wide>;
        case ModeLeadingOnly:
            return ExpandBulk<Chunk, true, false, Wide>;
        default:
            return ExpandBulk<Chunk, true, true, Wide>;
        }
    }
}

// The engine around the bulk pass with chunks of the kind Chunk (none when
// void): owed spaces first, then the bulk pass for as long as it gets on, and
// the bytes it leaves one at a time until a line starts (when the bulk pass
// may get on again) or the slice or buffer ends. With Wide, columns are
// display widths, and a character cut short by the slice or the buffer is
// kept open in the record.
template <typename Chunk, bool Wide> bool ExpandWith(ConversionState& State) {
    BulkCursor Cursor = CursorAt(State);
    const uint8_t*& In = Cursor.In;
    uint8_t*& Out = Cursor.Out;
    unsigned& Col = Cursor.Column;
    bool& Past = Cursor.PastIndentation;
    const StopLookups& Lookups = LookupsOf(*State.Table);
    const uint8_t Mode = State.Mode;
    const bool LeadingOnly = (Mode & ModeLeadingOnly) != 0;
    const uint8_t LineFeedStart = UnixFeed(Mode);
    unsigned Pending = State.ExpandPending;
    const BulkPass Pass = ExpandPass<Chunk, Wide>(Mode);
    PartialChar Partial = State.Partial;
    bool Ok = true;

    // Spaces still owed for the tab at In come first; the tab is consumed
    // once all of them are out.
    if (Pending != 0) {
        const auto Room = static_cast<unsigned>(Cursor.OutEnd - Out);
        const unsigned Now = Pending <= Room ? Pending : Room;
        std::memset(Out, ' ', Now);
        Out += Now;
        Col += Now;
        Pending -= Now;
        if (Pending == 0) {
            ++In;
        }
    }

    while (Ok && In < Cursor.InEnd && Out < Cursor.OutEnd) {
        if (BulkCanRun<Chunk>(Cursor.InEnd - In, Cursor.OutEnd - Out) &&
            (!Wide || Partial.Held == 0) && !Pass(Cursor, nullptr, *State.Table)) {
            Ok = false;
            break;
        }
        while (In < Cursor.InEnd && Out < Cursor.OutEnd) {
            const uint8_t Byte = *In;
            if constexpr (Wide) {
                if (Partial.Held != 0 || Byte >= 0x80) {
                    Col += EndPartial(Partial, Byte);
                    if (Byte >= 0x80) {
                        Col += TakeHighByte(Partial, Byte);
                        Past = true;
                    }
                    if (Col > MaxColumn) {
                        Ok = false;
                        break;
                    }
                    if (Byte >= 0x80) {
                        *Out++ = Byte;
                        ++In;
                        continue;
                    }
                }
            }
            if (Byte > '\r' || (Byte != '\t' && Byte != '\n' && Byte != '\r')) {
                // Any other byte, spaces included, takes one column.
                if (++Col > MaxColumn) {
                    Ok = false;
                    break;
                }
                *Out++ = Byte;
                Past = Past || Byte != ' ';
            } else if (Byte == '\t') {
                const unsigned Spaces = Lookups.Distance[Col];
                if (Col + Spaces > MaxColumn) {
                    Ok = false;
                    break;
                }
                if (LeadingOnly && Past) {
                    *Out++ = Byte;
                    Col += Spaces;
                    ++In;
                    continue;
                }
                const auto Room = static_cast<unsigned>(Cursor.OutEnd - Out);
                if (Spaces > Room) {
                    // The rest of this tab's spaces go out on the next call.
                    std::memset(Out, ' ', Room);
                    Out += Room;
                    Col += Room;
                    Pending = Spaces - Room;
                    break;
                }
                std::memset(Out, ' ', Spaces);
                Out += Spaces;
                Col += Spaces;
            } else if (Byte == '\r' || Byte == LineFeedStart) {
                *Out++ = Byte;
                ++In;
                Col = 0;
                Past = false;
                break;
            } else {
                *Out++ = Byte; // a line feed that starts no line
            }
            ++In;
        }
        if (Pending != 0) {
            break;
        }
    }

    SaveCursor(State, Cursor);
    State.ExpandPending = static_cast<uint16_t>(Pending);
    State.Partial = Partial;
    return Ok;
}

template <typename Chunk> bool Expand(ConversionState& State) {
    if ((State.Mode & ModeGnu) != 0) {
        // Each byte taken gives one byte of output at least: the call takes
        // no more bytes than the output has room for.
        return (State.Mode & ModeWidth) != 0 && !PlainSlice<Chunk>(State, State.OutSize - State.OutPos)
                   ? ExpandGnu<Chunk, true>(State)
                   : ExpandGnu<Chunk, false>(State);
    }
    return (State.Mode & ModeWidth) != 0 ? ExpandWith<Chunk, true>(State)
                                         : ExpandWith<Chunk, false>(State);
}

} // namespace
