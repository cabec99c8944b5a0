// SPDX-License-Identifier: MIT
// Tab expansion with ModeGnu (see ConversionState.h), for every width of
// chunk. Ordinary bytes go a chunk at a time: a chunk is copied as it
// stands, and when it holds no tab, backspace (and with ModeWidth no byte
// from 0x80 up) the column is worked out from its last line feed, or moved
// on by the chunk's width. The other bytes go one at a time. Columns are 64
// bits wide, so a line may be as long as the input.
//
// Internal linkage: compiled once for each build of the engines.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "engines/ByteScan.h"
#include "engines/ConversionState.h"
#include "engines/Utf8Chars.h"

namespace {

// Moves Col on past the Count bytes that precede the chunk's bit Count,
// none of them a tab, a backspace or the start of a character; Feeds marks
// the chunk's line feeds.
inline uint64_t ColumnAfter(uint64_t Col, ChunkMask Feeds, unsigned Count) {
    const ChunkMask Before = Feeds & LowBits(Count);
    return Before != 0 ? Count - 1 - HighestBit(Before) : Col + Count;
}

// WalkColumns for expansion, out of the way of the chunk loop.
__attribute__((noinline)) inline long WalkCharacters(const uint8_t* At, long To, long End,
                                                     WidthCache& Cache, uint64_t& Col) {
    return WalkColumns(At, 0, To, End, Cache, Col, [](const uint8_t*, long) { return false; });
}

template <typename Chunk, bool Wide> bool ExpandGnu(ConversionState& State) {
    const uint8_t* In = State.InBuffer + State.InPos;
    const uint8_t* const InEnd = State.InBuffer + State.BytesRead;
    uint8_t* Out = State.OutBuffer + State.OutPos;
    uint8_t* const OutEnd = State.OutBuffer + State.OutSize;
    const GnuTabStops& Stops = *State.GnuStops;
    const bool LeadingOnly = (State.Mode & ModeLeadingOnly) != 0;
    uint64_t Col = State.LongColumn;
    uint64_t Owed = State.LongPending;
    bool Past = State.PastIndentation;
    PartialChar Partial = State.Partial;
    bool Ok = true;

    for (;;) {
        if (Owed != 0) {
            const uint64_t Room = static_cast<uint64_t>(OutEnd - Out);
            const uint64_t Now = Owed < Room ? Owed : Room;
            std::memset(Out, ' ', Now);
            Out += Now;
            Owed -= Now;
            if (Owed != 0) {
                break;
            }
        }
        if constexpr (!std::is_void_v<Chunk>) {
            constexpr long Width = Chunk::Width;
            // Past the indentation that alone is converted, a tab is copied
            // and only a line feed matters; in it, every byte does.
            // No character is open: the chunk loop opens none.
            const bool NoneOpen = !Wide || Partial.Held == 0;
            while (NoneOpen && InEnd - In >= Width && OutEnd - Out >= Width &&
                   Col < LastLongColumn - 2 * Width && (!LeadingOnly || Past)) {
                const typename Chunk::Type Bytes = Chunk::Load(In);
                Chunk::Store(Out, Bytes);
                const ChunkMask Feeds = Chunk::Equal(Bytes, '\n');
                ChunkMask Stoppers = LeadingOnly ? Feeds : Chunk::Equal(Bytes, '\t');
                Stoppers |= Chunk::Equal(Bytes, '\b');
                if constexpr (Wide) {
                    Stoppers |= Chunk::High(Bytes);
                }
                if (Stoppers == 0) {
                    Col = ColumnAfter(Col, Feeds, static_cast<unsigned>(Width));
                    In += Width;
                    Out += Width;
                    continue;
                }
                const unsigned Bit = LowestBit(Stoppers);
                Col = ColumnAfter(Col, Feeds, Bit);
                In += Bit;
                Out += Bit;
                if constexpr (Wide) {
                    // Characters from 0x80 up, read whole up to the next
                    // tab or backspace (past the indentation that alone is
                    // converted, line feed) in the chunk; one that reaches
                    // past the chunk has the rest of its bytes copied.
                    const long Stored = Width - Bit;
                    if ((Chunk::High(Bytes) >> Bit & 1) != 0 && OutEnd - Out >= Stored + 4) {
                        const ChunkMask Hard = (Stoppers & ~Chunk::High(Bytes)) >> Bit;
                        const long To = Hard != 0 ? LowestBit(Hard) : Stored;
                        const long Walked = WalkCharacters(In, To, InEnd - In, State.Widths, Col);
                        if (Walked != 0) {
                            if (Walked > Stored) {
                                std::memcpy(Out + Stored, In + Stored,
                                            static_cast<size_t>(Walked - Stored));
                            }
                            Past = true;
                            In += Walked;
                            Out += Walked;
                            continue;
                        }
                    }
                }
                if (*In == '\t' && !LeadingOnly) {
                    // A run of tabs whose spaces fit the output buffer with
                    // a chunk to spare: stored a chunk at a time, the spaces
                    // past them overwritten by the next chunk. Where the
                    // stops lie every Every columns the run's end is one
                    // multiplication away.
                    const uint64_t Tabs = std::countr_one(Chunk::Equal(Bytes, '\t') >> Bit);
                    uint64_t Stop = 0;
                    const NextStopKind Kind = NextGnuStop(Stops, Col, Stop);
                    const long Left = OutEnd - Out;
                    const uint64_t Room = Left > Width ? static_cast<uint64_t>(Left - Width) : 0;
                    uint64_t Fill = Kind == NextStopKind::Found ? Stop - Col : 1;
                    uint64_t Taken = 1;
                    if (Stops.Every != 0 && Kind == NextStopKind::Found && Tabs > 1 &&
                        Stop < (LastLongColumn >> 1) / Tabs) {
                        Fill += (Tabs - 1) * Stops.Every;
                        Taken = Tabs;
                    }
                    if (Kind != NextStopKind::TooFar && Fill <= Room) {
                        const typename Chunk::Type Spaces = Chunk::Splat(' ');
                        for (uint64_t Done = 0; Done < Fill; Done += Width) {
                            Chunk::Store(Out + Done, Spaces);
                        }
                        Out += Fill;
                        Col += Fill;
                        In += Taken;
                        continue;
                    }
                }
                break;
            }
        }
        if (In == InEnd || Out == OutEnd) {
            break;
        }
        const uint8_t Byte = *In;
        if constexpr (Wide) {
            if (Partial.Held != 0) {
                const unsigned Columns = EndPartial(Partial, Byte);
                if (Col > LastLongColumn - Columns) {
                    Ok = false;
                    break;
                }
                Col += Columns;
            }
        }
        if (Byte == '\t' && !(LeadingOnly && Past)) {
            uint64_t Stop = 0;
            switch (NextGnuStop(Stops, Col, Stop)) {
            case NextStopKind::Found:
                Owed = Stop - Col;
                break;
            case NextStopKind::NoneLeft:
                Owed = 1;
                break;
            default:
                Ok = false;
                break;
            }
            if (!Ok) {
                break;
            }
            Col += Owed;
            ++In;
            continue;
        }
        if (Byte == '\n') {
            Col = 0;
            Past = false;
        } else if (Byte == '\b') {
            Col -= Col != 0;
            Past = true;
        } else if (Wide && Byte >= 0x80) {
            Past = true;
            unsigned Columns = 1;
            long Length = 0;
            if (Partial.Held == 0 && InEnd - In >= 4) {
                Length = CharAt(In, 0, InEnd - In, State.Widths, Columns);
            }
            if (Length > 1 && OutEnd - Out >= Length) {
                std::memcpy(Out, In, static_cast<size_t>(Length));
                In += Length;
                Out += Length;
            } else {
                Columns = TakeHighByte(Partial, Byte);
                *Out++ = Byte;
                ++In;
            }
            if (Col > LastLongColumn - Columns) {
                Ok = false;
                break;
            }
            Col += Columns;
            continue;
        } else if (Byte != '\t') {
            if (Col == LastLongColumn) {
                Ok = false;
                break;
            }
            ++Col;
            Past = Past || Byte != ' ';
        }
        *Out++ = Byte;
        ++In;
    }

    State.InPos = static_cast<uint32_t>(In - State.InBuffer);
    State.OutPos = static_cast<uint32_t>(Out - State.OutBuffer);
    State.LongColumn = Col;
    State.LongPending = Owed;
    State.PastIndentation = Past;
    State.Partial = Partial;
    return Ok;
}

} // namespace
