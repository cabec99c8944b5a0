// SPDX-License-Identifier: MIT
// Contraction of spaces into tabs, for every width of chunk: the bulk pass,
// and the engine that runs it and finishes byte by byte what it leaves.
// Compiled once for the baseline processor and once more for each wider
// build.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"
#include "engines/GnuContractRules.h"
#include "engines/Utf8Chars.h"

namespace {

// The last position from which a chunk of Width bytes is converted in bulk:
// a chunk must be there to read, two must fit in the output (the rest of a
// chunk is moved back as a whole chunk after a run of spaces becomes a tab),
// and no byte of the chunk may pass the last column.
inline long ContractLimit(long InLeft, long OutRoom, long LineStart, long Width) {
    return Smaller(Smaller(InLeft, OutRoom - Width), MaxColumn + LineStart) - Width;
}

// The spaces that end the output before a chunk whose output starts at At:
// Trailing, when the bulk pass has counted them, else counted back in the
// output (reading back what was just stored is slow).
template <typename Chunk>
inline long SpacesEndingOutput(const uint8_t* At, const uint8_t* Floor, long Trailing) {
    return Trailing >= 0 ? Trailing : SpacesBefore<Chunk>(At, Floor);
}

// The spaces that end the output after a chunk whose Kept bits stand for the
// spaces it leaves as spaces, Trailing being those before it (or -1 when not
// counted).
template <long Width> inline long TrailingAfter(ChunkMask Kept, long Trailing) {
    const long Top = std::countl_one(Kept << (64 - Width));
    return Top < Width ? Top : Trailing >= 0 ? Trailing + Width : -1;
}

// The spaces just before bit Bit of a chunk whose output starts at At: found
// in the chunk's mask, or when they reach before the chunk, with those that
// end the output before it.
template <typename Chunk>
__attribute__((always_inline)) inline long
SpacesUpTo(const uint8_t* At, const uint8_t* Floor, long Trailing, ChunkMask Spaces, unsigned Bit) {
    const ChunkMask Others = ~Spaces & LowBits(Bit);
    return Others != 0 ? Bit - 1 - HighestBit(Others)
                       : Bit + SpacesEndingOutput<Chunk>(At, Floor, Trailing);
}

// Turns each space of OnStops, which ends on a stop, and the spaces before it
// back to the last byte that is not a space or to the last stop into a tab,
// in the output of the chunk stored at At. The rest of the chunk is moved
// back after each such tab as a whole chunk (what it takes along past the
// chunk's end is overwritten by the next chunk). The spaces of OnStops leave
// Spaces. Returns how far the output of the chunk's last bytes has moved
// back.
template <typename Chunk>
__attribute__((always_inline)) inline long
TakeStops(uint8_t* At, const uint8_t* Floor, long Trailing, ChunkMask OnStops, ChunkMask& Spaces) {
    long Moved = 0;
    Spaces &= ~OnStops;
    for (; OnStops != 0; OnStops &= OnStops - 1) {
        const unsigned Hit = LowestBit(OnStops);
        // Only the first stop's spaces can reach before the chunk.
        // Moved back by nothing when no space stands before the stop: a
        // branch there would be mispredicted as often as not.
        const long Run = SpacesUpTo<Chunk>(At, Floor, Trailing, Spaces, Hit);
        const typename Chunk::Type Rest = Chunk::Load(At + Hit + 1 - Moved);
        Moved += Run;
        Chunk::Store(At + Hit + 1 - Moved, Rest);
        At[Hit - Moved] = '\t';
    }
    return Moved;
}

// The same for a whole chunk held in Bytes, where the chunk has a compress
// instruction: the spaces to drop are worked out at once, and the chunk, its
// spaces on stops made tabs, is packed and stored again. The spaces are cut
// into pieces at the stops; a piece is dropped when a stop ends it, and
// pext and pdep pick each such piece's first bit beside its end.
template <typename Chunk>
__attribute__((always_inline)) inline long TakeStopsAtOnce(uint8_t* At, typename Chunk::Type Bytes,
                                                           const uint8_t* Floor, long Trailing,
                                                           ChunkMask OnStops, ChunkMask Spaces) {
    const ChunkMask Pieces = Spaces & ~OnStops;
    const ChunkMask Starts = Pieces & ~(Pieces << 1);
    const ChunkMask Ends = (Pieces + Starts) & ~Pieces; // the bit just after each piece
    const ChunkMask Bounds = Starts | Ends;
    const ChunkMask Ended = _pext_u64(OnStops, Bounds); // a stop ends the piece
    const ChunkMask Chosen = _pdep_u64(Ended | Ended >> 1, Bounds);
    const ChunkMask Dropped = (Chosen & Ends) - (Chosen & Starts);
    // A piece dropped at the start of the chunk, or a stop there, takes the
    // spaces just before the chunk with it.
    const long Before =
        ((Dropped | OnStops) & 1) != 0 ? SpacesEndingOutput<Chunk>(At, Floor, Trailing) : 0;
    Chunk::Store(At - Before, Chunk::Compress(Chunk::Put(Bytes, OnStops, '\t'), ~Dropped));
    return Before + Chunk::CountBits(Dropped);
}

// Whether a chunk has a compress instruction.
template <typename Chunk> inline constexpr bool Compresses = requires(typename Chunk::Type Bytes) {
    Chunk::Compress(Bytes, ChunkMask{0});
};

// The bits below the lowest bit of Mask; all of them when Mask is 0.
inline ChunkMask BelowLowest(ChunkMask Mask) {
    return (Mask - 1) & ~Mask;
}

// The spaces of a chunk after which the column is a stop, and with
// LeadingOnly only those in a line's indentation. Lines start at the bits of
// Starts, each just after a line end, and at the next chunk when LastEnds (a
// line end is the chunk's last byte); no byte between them leaves the column
// alone. Stops has the stops of the line that goes on at bit 0, and Fresh
// those of a line that starts at bit 0. Text has a bit for each byte that is
// neither a blank nor a line end; Past tells whether the line is past its
// indentation at bit 0, and is left telling the same for the next chunk.
template <bool LeadingOnly>
inline ChunkMask SpacesOnStops(ChunkMask Spaces, ChunkMask Stops, ChunkMask Fresh, ChunkMask Starts,
                               bool LastEnds, ChunkMask Text, bool& Past) {
    ChunkMask Indentation = Past ? 0 : BelowLowest(Text);
    ChunkMask LastLine = ~ChunkMask{0};
    if constexpr (LeadingOnly) {
        Past = Past && Starts == 0;
    }
    // Without LeadingOnly, the first two line starts without a branch (a
    // chunk mostly holds one or two; a missing one leaves Here empty), the
    // others in a loop.
    if constexpr (!LeadingOnly) {
        for (int Line = 0; Line < 2; ++Line) {
            const auto Start = static_cast<unsigned>(std::countr_zero(Starts));
            const ChunkMask Here = ~LowBits(Start);
            Stops = (Stops & ~Here) | ((Fresh << (Start & 63)) & Here);
            Starts &= Starts - 1;
        }
    }
    for (; Starts != 0; Starts &= Starts - 1) {
        const unsigned Start = LowestBit(Starts);
        LastLine = ~LowBits(Start);
        Stops = (Stops & ~LastLine) | Fresh << Start;
        if constexpr (LeadingOnly) {
            Indentation = (Indentation & ~LastLine) | (BelowLowest(Text & LastLine) & LastLine);
        }
    }
    if constexpr (LeadingOnly) {
        Past = !LastEnds && (Past || (Text & LastLine) != 0);
        return Spaces & Stops & Indentation;
    }
    return Spaces & Stops;
}

// Reads the characters that start at the bits of Chars in the chunk at
// In + P, moving LineStart on by the bytes each has beyond its columns;
// After receives where the last one ends. Returns where a character that
// the slice cuts short starts, or -1.
__attribute__((noinline)) inline long ReadWord(const uint8_t* In, long P, long InLeft,
                                               ChunkMask Chars, WidthCache& Cache, long& LineStart,
                                               long& After) {
    while (Chars != 0) {
        const long At = P + LowestBit(Chars);
        unsigned Columns = 1;
        const long Length = CharAt(In, At, InLeft, Cache, Columns);
        if (Length == 0) {
            return At;
        }
        LineStart += Length - static_cast<long>(Columns);
        After = At + Length;
        Chars &= After - P >= 64 ? 0 : ~LowBits(static_cast<unsigned>(After - P));
    }
    return -1;
}

#if defined(__BMI2__)
// Looks up the characters that start at the bits of Leads in the 64-byte
// chunk at In + P, so that the cache has them.
__attribute__((noinline)) inline void FillCache(const uint8_t* In, long P, long InLeft,
                                                ChunkMask Leads, WidthCache& Cache) {
    for (; Leads != 0; Leads &= Leads - 1) {
        unsigned Columns = 1;
        CharAt(In, P + LowestBit(Leads), InLeft, Cache, Columns);
    }
}
#endif

// Each chunk of input is stored to the output as it stands, spaces included:
// a space is only undone when it turns out to belong to a run that reaches a
// stop, or to stand before a tab. Runs never reach across a stop, since a
// space on a stop has already become a tab, so the spaces to undo are the
// ones just before, back to the last byte that is not a space: found in the
// chunk's mask, or for a run that began in an earlier chunk, with the spaces
// that end the output (counted from the earlier chunks' masks, or back in the
// output, never further than Floor, where this call's output began). With a
// compress instruction the whole chunk is packed at once instead (see
// TakeStopsAtOnce). The spaces at the end of the output when the pass stops are
// the held-back ones; the engine takes them back. With LeadingOnly, the
// spaces and tabs past a line's indentation are left as they stand, and only
// a tab among them is looked at, for the column.
//
// Positions count from the cursor: P input bytes are done, the output of the
// byte at P goes to Shifted + P (Shifted only falls, as the output falls
// behind the input), and P - LineStart is the column.
//
// With Wide, columns are display widths. A chunk with bytes from 0x80 up,
// no control byte but line ends, and only characters looked up lately is
// taken at once where the processor has bit deposit and extraction: the
// bytes that take a column are weighed (each character by its lead, found
// in the cache), the spaces and line ends picked out of them give the
// spaces on stops column by column, and these are put back in place.
// Otherwise a byte from 0x80 up ends a stretch like a tab, and the
// characters up to the next blank are read whole. Either way LineStart
// moves on by the bytes each character has beyond its columns. A character
// that the slice cuts short ends the pass where it starts, so the engine
// never finds one open.
template <typename Chunk, bool LeadingOnly, bool Unix, bool Wide>
bool ContractBulk(BulkCursor& Cursor, const uint8_t* Floor, const TabStopTable& Table) {
    const StopLookups& Lookups = LookupsOf(Table);
    constexpr long Width = Chunk::Width;
    const uint8_t* const In = Cursor.In;
    const long InLeft = Cursor.InEnd - In;
    const long OutRoom = Cursor.OutEnd - Cursor.Out;
    long P = 0;
    long LineStart = -static_cast<long>(Cursor.Column);
    // Only a tab brings the limit nearer; the output only falls behind the
    // input.
    long Limit = ContractLimit(InLeft, OutRoom, LineStart, Width);
    uint8_t* Shifted = Cursor.Out;
    // The stops of a line that starts at bit 0 of a chunk.
    const ChunkMask FreshLine = StopsFrom<Width>(Lookups, 1);
    bool Past = Cursor.PastIndentation;
    // The spaces that end the output, counted from the chunks' masks; -1
    // where not counted.
    long Trailing = -1;
    WidthCache& Cache = *Cursor.Widths;
    [[maybe_unused]] long FilledAt = -1; // the last chunk whose characters were looked up
    bool Ok = true;
    for (;;) {
        // The chunks that are plain or hold no control byte but line ends go
        // round a loop of their own, which calls nothing: what is kept in
        // registers stays there. It leaves the others to the code after it.
        typename Chunk::Type Bytes;
        ChunkMask Special;
        ChunkMask Spaces;
        ChunkMask Controls;
        ChunkMask Returns;
        bool Other = false;
        while (P <= Limit) {
            Bytes = Chunk::Load(In + P);
            Chunk::Store(Shifted + P, Bytes);
            Special = Chunk::template Special<true, Wide>(Bytes);
            if (Special == 0) {
                if constexpr (LeadingOnly) {
                    Past = true;
                }
                Trailing = 0;
                P += Width;
                continue;
            }
            Spaces = Chunk::Equal(Bytes, ' ');
            Controls = Special & ~Spaces;
            // Most chunks hold no control byte but line ends: CRs, LFs that start
            // a line, and LFs just after a CR. The stops of the whole chunk are
            // then known at once, line by line.
            Returns = Chunk::Equal(Bytes, '\r');
            const ChunkMask Feeds = Controls & ~Returns;
            if (Feeds == Chunk::Equal(Bytes, '\n') && (Unix || (Feeds & ~(Returns << 1)) == 0)) {
                if constexpr (LeadingOnly) {
                    if (Past && Controls == 0) {
                        // Past the indentation, with no line starting.
                        Trailing = -1;
                        P += Width;
                        continue;
                    }
                }
                const ChunkMask OnStops = SpacesOnStops<LeadingOnly>(
                    Spaces, StopsFrom<Width>(Lookups, P + 1 - LineStart), FreshLine,
                    (Controls << 1) & ~Controls, (Controls >> (Width - 1) & 1) != 0,
                    ~Special & LowBits(Width), Past);
                if constexpr (Compresses<Chunk>) {
                    Shifted -= TakeStopsAtOnce<Chunk>(Shifted + P, Bytes, Floor, Trailing, OnStops,
                                                      Spaces);
                } else if (OnStops != 0) {
                    Shifted -= TakeStops<Chunk>(Shifted + P, Floor, Trailing, OnStops, Spaces);
                }
                Trailing = TrailingAfter<Width>(Spaces & ~OnStops, Trailing);
                if (Controls != 0) {
                    LineStart = P + HighestBit(Controls) + 1;
                }
                P += Width;
                continue;
            }
            Other = true;
            break;
        }
        if (!Other) {
            break;
        }
#if defined(__BMI2__)
        if constexpr (Wide && !LeadingOnly && Width == 64) {
            // A chunk with bytes from 0x80 up and no control byte but
            // line ends.
            const ChunkMask High = Chunk::High(Bytes);
            const ChunkMask Ends = Controls & ~High;
            const ChunkMask EndFeeds = Ends & ~Returns;
            if (EndFeeds == Chunk::Equal(Bytes, '\n') &&
                (Unix || (EndFeeds & ~(Returns << 1)) == 0)) {
                // A character starts at a lead, a byte from 0xC0 up, and
                // a continuation byte that no lead takes in is a byte of
                // its own, so only the leads are looked at. The chunk is
                // taken here when each of its characters is in the cache,
                // found by its bytes, four of which are read at once: a
                // character that reaches past the chunk ends it early. When
                // one is missing, the chunk's characters are looked up and
                // the chunk taken again; a chunk that still misses one (a
                // lead that starts no character, two characters that share
                // a slot, a character that the slice may cut short) goes
                // to the stretches below.
                ChunkMask Beyond = 0; // the bytes that take no column
                unsigned Length = Width;
                bool Known = true;
                const uint8_t* const At = In + P;
                ChunkMask Leads = Chunk::AtLeast(Bytes, 0xC0);
                for (; Leads != 0; Leads &= Leads - 1) {
                    const unsigned Bit = LowestBit(Leads);
                    const bool Last = Bit > Width - 4; // among the chunk's last three
                    if (Last && P + Bit + 4 > InLeft) {
                        Known = false;
                        break;
                    }
                    const uint32_t Key = LeadKey(LittleWordAt(At + Bit));
                    const unsigned Slot = SlotOf(Key);
                    if (Cache.Bytes[Slot] != Key) {
                        Known = false;
                        break;
                    }
                    if (Last && Bit + KeyLength(Key) > Width) {
                        Length = Bit;
                        break;
                    }
                    Beyond |= ChunkMask{Cache.Beyond[Slot]} << Bit;
                }
                if (Known) {
                    const ChunkMask Here = LowBits(Length);
                    const ChunkMask Weights = ~Beyond & Here;
                    Spaces &= Here;
                    const ChunkMask Lines = Ends & Here;
                    const ChunkMask ColumnLines = _pext_u64(Lines, Weights);
                    bool Unused = false;
                    const ChunkMask OnStops =
                        _pdep_u64(SpacesOnStops<false>(_pext_u64(Spaces, Weights),
                                                       StopsFrom<Width>(Lookups, P + 1 - LineStart),
                                                       FreshLine, (ColumnLines << 1) & ~ColumnLines,
                                                       false, 0, Unused),
                                  Weights) &
                        Spaces;
                    if constexpr (Compresses<Chunk>) {
                        Shifted -= TakeStopsAtOnce<Chunk>(Shifted + P, Bytes, Floor, Trailing,
                                                          OnStops, Spaces);
                    } else if (OnStops != 0) {
                        Shifted -= TakeStops<Chunk>(Shifted + P, Floor, Trailing, OnStops, Spaces);
                    }
                    const ChunkMask Kept = Spaces & ~OnStops;
                    const long Top = Length != 0 ? std::countl_one(Kept << (64 - Length)) : 0;
                    Trailing = Top < Length ? Top : Trailing >= 0 ? Trailing + Length : -1;
                    if (Lines != 0) {
                        const ChunkMask After = Weights & ~LowBits(HighestBit(Lines) + 1);
                        LineStart = P + Length - std::popcount(After);
                    } else {
                        LineStart += Length - std::popcount(Weights);
                    }
                    Limit = ContractLimit(InLeft, OutRoom, LineStart, Width);
                    P += Length;
                    continue;
                }
                if (FilledAt != P) {
                    FillCache(In, P, InLeft, Leads, Cache);
                    FilledAt = P;
                    continue;
                }
            }
        }
#endif
        // Other chunks go in stretches from bit Next up to each tab, CR or LF
        // (or with Wide a byte from 0x80 up); a tab that takes the place of
        // spaces ends the chunk early, and so does a character that reaches
        // past it.
        unsigned Next = 0;
        bool CutShort = false;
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
                Shifted -= TakeStops<Chunk>(Shifted + P, Floor, Trailing, OnStops, Spaces);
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
            } else if (Wide && Byte >= 0x80) {
                // The characters from here to the next blank or line end of
                // the chunk: LineStart moves on by the bytes each has beyond
                // its columns.
                const ChunkMask High = Chunk::High(Bytes);
                const ChunkMask Blanks = Special & ~High & ~LowBits(End);
                const unsigned WordEnd = Blanks != 0 ? LowestBit(Blanks) : unsigned{Width};
                long After = Spot; // the first byte no character has taken
                const long Cut = ReadWord(In, P, InLeft, High & LowBits(WordEnd) & ~LowBits(End),
                                          Cache, LineStart, After);
                if constexpr (LeadingOnly) {
                    Past = true;
                }
                if (Cut >= 0) {
                    CutShort = true;
                    P = Cut;
                    break;
                }
                Limit = ContractLimit(InLeft, OutRoom, LineStart, Width);
                Next = After - P > WordEnd ? static_cast<unsigned>(After - P) : WordEnd;
                if (Next > Width) {
                    // The rest of the character lies past the chunk stored.
                    std::memcpy(Shifted + P + Width, In + P + Width, Next - Width);
                    P += Next;
                    break;
                }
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
                    const long Run = SpacesUpTo<Chunk>(Shifted + P, Floor, Trailing, Spaces, End);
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
        Trailing = -1;
        if (!Ok || CutShort) {
            break;
        }
    }
    Cursor.In = In + P;
    Cursor.Out = Shifted + P;
    Cursor.Column = static_cast<unsigned>(P - LineStart);
    Cursor.PastIndentation = Past;
    return Ok;
}

// The bulk pass with chunks of the kind Chunk for the mode's line bits and
// Wide, or none when Chunk is void.
template <typename Chunk, bool Wide> BulkPass ContractPass(uint8_t Mode) {
    if constexpr (std::is_void_v<Chunk>) {
        return NoBulk;
    } else {
        switch (Mode & (ModeLeadingOnly | ModeUnixLines)) {
        case 0:
            return ContractBulk<Chunk, false, false, Wide>;
        case ModeUnixLines:
            return ContractBulk<Chunk, false, true, Wide>;
        case ModeLeadingOnly:
            return ContractBulk<Chunk, true, false, Wide>;
        default:
            return ContractBulk<Chunk, true, true, Wide>;
        }
    }
}

// The engine around the bulk pass with chunks of the kind Chunk (none when
// void). Held-back spaces are put in the output for the bulk pass and taken
// back afterwards; the bytes it leaves go one at a time until a line starts
// (when the bulk pass may get on again) or the slice or buffer ends. Past a
// line's indentation that alone is converted, nothing is held back: spaces go
// out as they come. With Wide, columns are display widths, and a character
// cut short by the slice or the buffer is kept open in the record.
template <typename Chunk, bool Wide> bool ContractWith(ConversionState& State) {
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
    const BulkPass Pass = ContractPass<Chunk, Wide>(Mode);
    PartialChar Partial = State.Partial;
    bool Ok = true;

    while (In < Cursor.InEnd && Out < Cursor.OutEnd) {
        if (Pending < static_cast<unsigned>(Cursor.OutEnd - Out) &&
            BulkCanRun<Chunk>(Cursor.InEnd - In, Cursor.OutEnd - Out - Pending) &&
            (!Wide || Partial.Held == 0)) {
            std::memset(Out, ' ', Pending);
            Out += Pending;
            Ok = Pass(Cursor, Floor, *State.Table);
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
            if constexpr (Wide) {
                if (Partial.Held != 0) {
                    Col += EndPartial(Partial, Byte);
                    if (Col > MaxColumn) {
                        Ok = false;
                        break;
                    }
                }
            }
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
                    Col += Wide && Byte >= 0x80 ? TakeHighByte(Partial, Byte) : 1;
                    if (Col > MaxColumn) {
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
    State.Partial = Partial;
    return Ok;
}

template <typename Chunk> bool Contract(ConversionState& State) {
    if ((State.Mode & ModeGnu) != 0) {
        return (State.Mode & ModeWidth) != 0 && !PlainSlice<Chunk>(State)
                   ? ContractGnu<Chunk, true>(State)
                   : ContractGnu<Chunk, false>(State);
    }
    return (State.Mode & ModeWidth) != 0 ? ContractWith<Chunk, true>(State)
                                         : ContractWith<Chunk, false>(State);
}

} // namespace
