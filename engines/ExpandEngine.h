// Tab expansion, for every width of chunk: the bulk pass, and the engine
// that runs it and finishes byte by byte what it leaves. Compiled once for the
// baseline processor and once more for AVX2.
#pragma once

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"

namespace {

inline long Smallest(long A, long B, long C) {
    const long AB = A < B ? A : B;
    return AB < C ? AB : C;
}

// Each chunk of input is stored to the output as it stands; a chunk with a
// carriage return or line feed but no tab needs no change beyond the column;
// at a tab, its spaces are stored over it and the next chunk starts just
// after it. Positions count from the cursor: P input bytes are done, the
// output is Shift bytes ahead of the input, and P - LineStart is the column.
template <typename Chunk>
bool ExpandBulk(BulkCursor& Cursor, const uint8_t*, const TabStopTable& Table) {
    constexpr long Width = Chunk::Width;
    const uint8_t* const In = Cursor.In;
    uint8_t* const Out = Cursor.Out;
    const long InLeft = Cursor.InEnd - In;
    const long OutRoom = Cursor.OutEnd - Out;
    const typename Chunk::Type Spaces = Chunk::Splat(' ');
    long P = 0;
    long Shift = 0;
    long LineStart = -static_cast<long>(Cursor.Column);
    bool Ok = true;
    for (;;) {
        // A whole chunk must be there to read, the chunk and the widest tab's
        // spaces must fit, and no byte of the chunk may pass the last column.
        // A line end only moves the last of these further off, so the limit
        // holds until the next tab.
        const long Limit = Smallest(InLeft - Width, OutRoom - Shift - 2 * Width - MaxStopGap,
                                    MaxColumn - Width + LineStart);
        uint8_t* const Shifted = Out + Shift;
        bool AtTab = false;
        while (P <= Limit) {
            const typename Chunk::Type Bytes = Chunk::Load(In + P);
            Chunk::Store(Shifted + P, Bytes);
            const uint32_t Special = Chunk::template Special<false>(Bytes);
            if (Special == 0) {
                P += Width;
                continue;
            }
            // Line ends before the first tab only move the line's start.
            const uint32_t Tabs = Chunk::Equal(Bytes, '\t');
            const unsigned Before = Tabs != 0 ? LowestBit(Tabs) : static_cast<unsigned>(Width);
            const uint32_t Returns = Chunk::Equal(Bytes, '\r') & LowBits(Before);
            uint32_t Feeds = Special & ~Tabs & ~Returns & LowBits(Before);
            if (Returns != 0) {
                const unsigned Last = HighestBit(Returns);
                LineStart = P + Last + 1;
                Feeds &= ~LowBits(Last + 1);
            }
            LineStart += Chunk::CountBits(Feeds);
            P += Before;
            if (Tabs != 0) {
                AtTab = true;
                break;
            }
        }
        if (!AtTab) {
            break;
        }
        // A run of tabs, each filled with spaces up to its stop.
        do {
            const long Column = P - LineStart;
            const long Count = Table.Distance[Column];
            if (Column + Count > MaxColumn) {
                Ok = false;
                break;
            }
            // One store covers most tabs; the spaces past Count are
            // overwritten by what follows.
            uint8_t* const Fill = Out + Shift + P;
            Chunk::Store(Fill, Spaces);
            for (long Done = Width; Done < Count; Done += Width) {
                Chunk::Store(Fill + Done, Spaces);
            }
            Shift += Count - 1;
            LineStart -= Count - 1;
            ++P;
        } while (P < InLeft && In[P] == '\t' && P + Shift + MaxStopGap + Width <= OutRoom);
        if (!Ok) {
            break;
        }
    }
    Cursor.In = In + P;
    Cursor.Out = Out + P + Shift;
    Cursor.Column = static_cast<unsigned>(P - LineStart);
    return Ok;
}

// The engine around a bulk pass: owed spaces first, then the bulk pass for as
// long as it gets on, and the bytes it leaves one at a time until a line
// starts (when the bulk pass may get on again) or the slice or buffer ends.
template <BulkPass Bulk>
bool Expand(const uint8_t* InBuffer, uint8_t* OutBuffer, uint16_t& InPos, uint16_t& OutPos,
            uint16_t InLeft, uint16_t OutRoom, const TabStopTable& Table, uint16_t& Column,
            uint16_t& ExpandPending) {
    BulkCursor Cursor = {InBuffer + InPos, InBuffer + InPos + InLeft, OutBuffer + OutPos,
                         OutBuffer + OutPos + OutRoom, Column};
    const uint8_t*& In = Cursor.In;
    uint8_t*& Out = Cursor.Out;
    unsigned& Col = Cursor.Column;
    bool Ok = true;

    // Spaces still owed for the tab at In come first; the tab is consumed
    // once all of them are out.
    if (ExpandPending != 0) {
        const unsigned Owed = ExpandPending;
        const unsigned Now = Owed <= OutRoom ? Owed : OutRoom;
        std::memset(Out, ' ', Now);
        Out += Now;
        Col += Now;
        ExpandPending = static_cast<uint16_t>(Owed - Now);
        if (ExpandPending == 0) {
            ++In;
        }
    }

    while (Ok && In < Cursor.InEnd && Out < Cursor.OutEnd) {
        if (!Bulk(Cursor, nullptr, Table)) {
            Ok = false;
            break;
        }
        while (In < Cursor.InEnd && Out < Cursor.OutEnd) {
            const uint8_t Byte = *In;
            if (Byte == '\t') {
                const unsigned Spaces = Table.Distance[Col];
                if (Col + Spaces > MaxColumn) {
                    Ok = false;
                    break;
                }
                const unsigned Room = static_cast<unsigned>(Cursor.OutEnd - Out);
                if (Spaces > Room) {
                    // The rest of this tab's spaces go out on the next call.
                    std::memset(Out, ' ', Room);
                    Out += Room;
                    Col += Room;
                    ExpandPending = static_cast<uint16_t>(Spaces - Room);
                    break;
                }
                std::memset(Out, ' ', Spaces);
                Out += Spaces;
                Col += Spaces;
            } else if (Byte == '\r') {
                *Out++ = Byte;
                ++In;
                Col = 0;
                break;
            } else if (Byte == '\n') {
                *Out++ = Byte;
            } else {
                if (++Col > MaxColumn) {
                    Ok = false;
                    break;
                }
                *Out++ = Byte;
            }
            ++In;
        }
        if (ExpandPending != 0) {
            break;
        }
    }

    InPos = static_cast<uint16_t>(In - InBuffer);
    OutPos = static_cast<uint16_t>(Out - OutBuffer);
    Column = static_cast<uint16_t>(Col);
    return Ok;
}

} // namespace
