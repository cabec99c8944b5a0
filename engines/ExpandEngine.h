// SPDX-License-Identifier: MIT
// Tab expansion, for every width of chunk: the bulk pass, and the engine
// that runs it and finishes byte by byte what it leaves. Compiled once for the
// baseline processor and once more for AVX2.
#pragma once

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"

namespace {

// The column of the byte at Pos, which has no tab between Known and it; the
// byte at Known is in column KnownColumn. Counted back from Pos: the last CR
// starts the line, and every LF after it leaves the column alone.
template <typename Chunk>
inline long ColumnAt(const uint8_t* In, long Pos, long Known, long KnownColumn) {
    if (Pos - Known >= 2 && In[Pos - 1] == '\n' && In[Pos - 2] == '\r') {
        return 0; // the first byte of a CR LF line, the usual place for a tab
    }
    long Feeds = 0;
    for (long End = Pos; End > Known; End -= Chunk::Width) {
        if (End < Chunk::Width) {
            // Too near the start to read a whole chunk back.
            for (; End > Known; --End) {
                if (In[End - 1] == '\r') {
                    return Pos - End - Feeds;
                }
                Feeds += In[End - 1] == '\n';
            }
            break;
        }
        const long Start = End - Chunk::Width;
        const uint32_t Wanted =
            Start >= Known ? ~0u : ~LowBits(static_cast<unsigned>(Known - Start));
        const typename Chunk::Type Bytes = Chunk::Load(In + Start);
        const uint32_t Returns = Chunk::Equal(Bytes, '\r') & Wanted;
        const uint32_t LineFeeds = Chunk::Equal(Bytes, '\n') & Wanted;
        if (Returns != 0) {
            const unsigned Last = HighestBit(Returns);
            return Pos - (Start + Last + 1) - Feeds -
                   Chunk::CountBits(LineFeeds & ~LowBits(Last + 1));
        }
        Feeds += Chunk::CountBits(LineFeeds);
    }
    return KnownColumn + (Pos - Known) - Feeds;
}

// Each chunk of input is stored to the output as it stands, and only a tab
// needs more: its spaces are stored over it and the next chunk starts just
// after it. Line ends are not looked at on the way; the column is worked out
// at a tab, by counting back to the last tab or line end. Positions count
// from the cursor: P input bytes are done, the output is Shift bytes ahead of
// the input, and the byte at Known is in column KnownColumn, with no tab
// between Known and P.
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
    long Known = 0;
    long KnownColumn = Cursor.Column;
    bool Ok = true;
    for (;;) {
        // A whole chunk must be there to read, the chunk and the widest tab's
        // spaces must fit, and no byte of the chunk may pass the last column
        // even if no line ends before it.
        const long RoomLimit = Smaller(InLeft, OutRoom - Shift - Width - MaxStopGap) - Width;
        const long Limit = Smaller(RoomLimit, MaxColumn - Width + Known - KnownColumn);
        uint8_t* const Shifted = Out + Shift;
        bool AtTab = false;
        while (P <= Limit) {
            const typename Chunk::Type Bytes = Chunk::Load(In + P);
            Chunk::Store(Shifted + P, Bytes);
            const uint32_t Tabs = Chunk::Equal(Bytes, '\t');
            if (Tabs != 0) {
                P += LowestBit(Tabs);
                AtTab = true;
                break;
            }
            P += Width;
        }
        if (!AtTab) {
            if (P > RoomLimit) {
                break;
            }
            // Only the column stopped the pass: count it, and go on unless
            // the line really is that long.
            const long Column = ColumnAt<Chunk>(In, P, Known, KnownColumn);
            if (Column > MaxColumn - Width) {
                break;
            }
            Known = P;
            KnownColumn = Column;
            continue;
        }
        // A run of tabs, each filled with spaces up to its stop.
        long Column = ColumnAt<Chunk>(In, P, Known, KnownColumn);
        do {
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
            Column += Count;
            ++P;
        } while (P < InLeft && In[P] == '\t' && P + Shift + MaxStopGap + Width <= OutRoom);
        Known = P;
        KnownColumn = Column;
        if (!Ok) {
            break;
        }
    }
    Cursor.In = In + P;
    Cursor.Out = Out + P + Shift;
    Cursor.Column = static_cast<unsigned>(ColumnAt<Chunk>(In, P, Known, KnownColumn));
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
