// SPDX-License-Identifier: MIT
// Runs an engine over a whole stream the way the driver does, but with blocks
// and output room of random sizes, so that every place a call can stop is
// tried. Also a simple byte-at-a-time model of the tab stops for the oracles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engines/ConversionState.h"
#include "engines/Dispatch.h"
#include "tabstops/TabStopTable.h"

struct StreamResult {
    std::string Output;
    bool Ok;
};

inline bool operator==(const StreamResult& A, const StreamResult& B) {
    // The bytes written before a line turns out too long are thrown away.
    return A.Ok == B.Ok && (!A.Ok || A.Output == B.Output);
}

inline std::ostream& operator<<(std::ostream& Os, const StreamResult& R) {
    return Os << (R.Ok ? "ok, " : "line too long, ") << R.Output.size() << " bytes";
}

// With Rng, blocks and output room are drawn from 1 to MaxPiece; without,
// both are MaxPiece, BlockSize as in a real run unless asked otherwise. Mode holds the
// ConversionState's mode bits; with ModeContract the spaces still held back at the end are added,
// as the driver writes them.
inline StreamResult RunEngine(EngineCall Engine, uint8_t Mode, const std::string& Input,
                              const TabStopTable& Table, std::mt19937* Rng = nullptr,
                              unsigned MaxPiece = BlockSize) {
    std::vector<uint8_t> InBuffer(std::max(MaxPiece, BlockSize));
    std::vector<uint8_t> OutBuffer(std::max(MaxPiece, BlockSize));
    std::uniform_int_distribution<unsigned> Piece(1, MaxPiece);
    auto Draw = [&] { return Rng != nullptr ? Piece(*Rng) : MaxPiece; };
    StreamResult Result = {"", true};
    ConversionState State = {};
    State.InBuffer = InBuffer.data();
    State.OutBuffer = OutBuffer.data();
    State.OutSize = Draw();
    State.Table = &Table;
    State.Mode = Mode;
    size_t Next = 0;
    while (Next < Input.size()) {
        const size_t Size = std::min<size_t>(Draw(), Input.size() - Next);
        std::copy(Input.begin() + static_cast<long>(Next),
                  Input.begin() + static_cast<long>(Next + Size), InBuffer.begin());
        Next += Size;
        State.InPos = 0;
        State.BytesRead = static_cast<uint32_t>(Size);
        while (State.InPos != Size) {
            if (!Engine(State)) {
                return {Result.Output, false};
            }
            if (State.OutPos == State.OutSize) {
                Result.Output.append(OutBuffer.begin(), OutBuffer.begin() + State.OutPos);
                State.OutPos = 0;
                State.OutSize = Draw();
            }
        }
    }
    if (!PartialCharFits(State)) {
        return {Result.Output, false};
    }
    Result.Output.append(OutBuffer.begin(), OutBuffer.begin() + State.OutPos);
    if ((Mode & ModeContract) != 0) {
        Result.Output.append(State.ContractPending, ' ');
    }
    return Result;
}

// Which columns up to well past MaxColumn hold a stop, the table's entries
// and their continuation, found one by one.
inline std::vector<bool> StopColumns(const TabStopTable& Table) {
    std::vector<bool> Stops(2 * MaxColumn, false);
    for (int I = 0; I < Table.Count; ++I) {
        Stops[Table.Stops[I]] = true;
    }
    const int Last = Table.Stops[Table.Count - 1];
    const int Gap = Last - Table.Stops[Table.Count - 2];
    for (size_t Column = static_cast<size_t>(Last); Column < Stops.size();
         Column += static_cast<size_t>(Gap)) {
        Stops[Column] = true;
    }
    return Stops;
}

// Stops the test helpers with a message; a table built wrong would only give
// wrong expectations.
[[noreturn]] inline void RefuseTable(const char* Why) {
    std::fprintf(stderr, "MakeTable: %s\n", Why);
    std::abort();
}

// A table from its entries as 0-based columns: the left margin 0 first, then
// the stops, 1 to MaxStopGap apart.
inline TabStopTable MakeTable(const std::vector<uint16_t>& Stops) {
    if (Stops.size() < 2 || Stops.size() > MaxStops) {
        RefuseTable("a table holds the left margin 0 and 1 to 49 stops");
    }
    if (Stops[0] != 0) {
        RefuseTable("the first entry must be the left margin 0; entries are 0-based columns, "
                    "one less than the stops a user types");
    }
    for (size_t I = 1; I < Stops.size(); ++I) {
        if (Stops[I] <= Stops[I - 1] || Stops[I] - Stops[I - 1] > MaxStopGap ||
            Stops[I] >= MaxColumn) {
            RefuseTable("each entry must lie 1 to 255 columns right of the one before, "
                        "and below 32767");
        }
    }
    TabStopTable Table = {};
    Table.Count = static_cast<uint8_t>(Stops.size());
    for (size_t I = 0; I < Stops.size(); ++I) {
        Table.Stops[I] = Stops[I];
    }
    FillStopLookups(Table);
    return Table;
}

// A random table: the default, or 1 to 49 stops with random gaps.
inline TabStopTable RandomTable(std::mt19937& Rng) {
    if (Rng() % 4 == 0) {
        return MakeTable({0, 8});
    }
    std::vector<uint16_t> Stops = {0};
    const unsigned Count = 1 + Rng() % 49;
    const unsigned MaxGap = Rng() % 3 == 0 ? 255 : 12;
    for (unsigned I = 0; I < Count; ++I) {
        Stops.push_back(static_cast<uint16_t>(Stops.back() + 1 + Rng() % MaxGap));
    }
    return MakeTable(Stops);
}

// Random text rich in the bytes that matter: tabs, spaces, CR, LF, runs of
// spaces, indented lines, ordinary and odd bytes, now and then a very long
// line.
inline std::string RandomText(std::mt19937& Rng, size_t Size) {
    std::string Text;
    const unsigned LineEnd = 1 + Rng() % 200; // one line end in about this many bytes
    const bool LongLines = Rng() % 6 == 0;
    while (Text.size() < Size) {
        const unsigned Pick = Rng() % 100;
        if (Pick < 10) {
            Text += '\t';
        } else if (Pick < 20) {
            Text.append(1 + Rng() % 20, ' ');
        } else if (Pick < 30) {
            Text += ' ';
        } else if (Pick < 32) {
            Text += static_cast<char>(Rng() % 256);
        } else if (!LongLines && Rng() % LineEnd == 0) {
            const unsigned Kind = Rng() % 8;
            Text += Kind == 0 ? "\n" : Kind == 1 ? "\r" : "\r\n";
            // Often an indentation of tabs and spaces, where ModeLeadingOnly
            // converts.
            for (unsigned Piece = Rng() % 2 == 0 ? 1 + Rng() % 4 : 0; Piece > 0; --Piece) {
                Text.append(1 + Rng() % 3, '\t');
                Text.append(Rng() % 12, ' ');
            }
        } else {
            Text += static_cast<char>('a' + Rng() % 26);
        }
    }
    return Text;
}

struct NamedEngine {
    const char* Name;
    EngineCall Call;
};

// Every build of the engine of the mode's kind that this processor runs.
inline std::vector<NamedEngine> AllEngines(uint8_t Mode) {
    std::vector<NamedEngine> Engines;
    for (const auto& [Name, Chunk] :
         {std::pair{"bytewise", ChunkKind::Bytewise}, std::pair{"SSE2", ChunkKind::Sse2},
          std::pair{"AVX2", ChunkKind::Avx2}, std::pair{"AVX-512", ChunkKind::Avx512}}) {
        if (const EngineCall Call = EngineFor(Mode, Chunk)) {
            Engines.push_back({Name, Call});
        }
    }
    return Engines;
}

// Code, a code point from U+0080 up, as UTF-8.
inline std::string Utf8Of(uint32_t Code) {
    std::string Bytes;
    if (Code < 0x800) {
        Bytes += static_cast<char>(0xC0 | Code >> 6);
    } else if (Code < 0x10000) {
        Bytes += static_cast<char>(0xE0 | Code >> 12);
        Bytes += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    } else {
        Bytes += static_cast<char>(0xF0 | Code >> 18);
        Bytes += static_cast<char>(0x80 | (Code >> 12 & 0x3F));
        Bytes += static_cast<char>(0x80 | (Code >> 6 & 0x3F));
    }
    Bytes += static_cast<char>(0x80 | (Code & 0x3F));
    return Bytes;
}

// Random text as RandomText makes it, with UTF-8 in it now and then or
// often: characters of one, two and no columns, C1 controls, and bytes that
// start or continue no character (stray and overlong bytes, surrogates, code
// points past U+10FFFF, characters cut short by the next byte or by the end),
// and well-formed characters drawn from the whole range of code points, so
// that the characters looked up lately keep changing.
inline std::string RandomUtf8Text(std::mt19937& Rng, size_t Size) {
    static const char* const Pieces[] = {"\xC3\xA9",
                                         "\xE6\x97\xA5",
                                         "\xF0\x9F\x98\x80",
                                         "\xCC\x81",
                                         "\xE2\x80\x8B",
                                         "\xEF\xBC\xA1",
                                         "\xC2\x85",
                                         "\xC2\xAD",
                                         "\xE3\x80\x80",
                                         "\xF3\xA0\x84\x80",
                                         "\x80",
                                         "\xBF",
                                         "\xC0\xAF",
                                         "\xE0\x80\x80",
                                         "\xED\xA0\x80",
                                         "\xF4\x90\x80\x80",
                                         "\xF5",
                                         "\xFF",
                                         "\xE6\x97",
                                         "\xF0\x9F\x98",
                                         "\xC3",
                                         "\xE0\xA0\x80",
                                         "\xF4\x8F\xBF\xBF",
                                         "\xEF\xBF\xBF"};
    const unsigned Often = Rng() % 2 == 0 ? 3 : 15;
    std::string Text;
    while (Text.size() < Size) {
        if (Rng() % Often == 0 && Rng() % 4 == 0) {
            // Mostly below U+3000, where characters of every width lie close.
            const uint32_t Top = Rng() % 2 == 0 ? 0x3000 : 0x110000;
            uint32_t Code = 0x80 + Rng() % (Top - 0x80);
            if (Code >= 0xD800 && Code <= 0xDFFF) {
                Code += 0x800;
            }
            Text += Utf8Of(Code);
        } else if (Rng() % Often == 0) {
            Text += Pieces[Rng() % std::size(Pieces)];
        } else {
            Text += RandomText(Rng, 1 + Rng() % 40);
        }
    }
    return Text;
}

// The four ways of reading lines, each in expansion or contraction.
inline constexpr uint8_t LineModes[] = {0, ModeUnixLines, ModeLeadingOnly,
                                        ModeUnixLines | ModeLeadingOnly};

// "plain", "/U", "/L" or "/U /L", for messages.
inline std::string ModeName(uint8_t Mode) {
    std::string Name;
    if ((Mode & ModeUnixLines) != 0) {
        Name += "/U";
    }
    if ((Mode & ModeLeadingOnly) != 0) {
        Name += Name.empty() ? "/L" : " /L";
    }
    if ((Mode & ModeWidth) != 0) {
        Name += Name.empty() ? "/W" : " /W";
    }
    return Name.empty() ? "plain" : Name;
}
