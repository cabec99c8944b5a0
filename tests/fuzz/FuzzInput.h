// SPDX-License-Identifier: MIT
// Turns the fuzzer's bytes into one conversion: a tab-stop table, how the
// stream is cut into blocks and output buffers, and the text. Then runs every
// build of an engine over the text and stops the process when one disagrees
// with the reference conversion.
//
// Layout of a fuzz input (missing bytes count as 0):
//   byte 0     the mode: bit 0 a line feed starts a line (ModeUnixLines),
//              bit 1 the leading blanks alone are converted
//              (ModeLeadingOnly), bit 2 columns by UTF-8 display width
//              (ModeWidth); the other bits are ignored
//   byte 1     N = byte % 64. N from 1 to 49: N user stops follow, as the gaps
//              between neighbouring entries (0 stands for 255); any other N:
//              the default table, a stop every 8 columns.
//   N bytes    the gaps, when N is from 1 to 49
//   4 bytes    the seed of the sliced run, least significant byte first
//   1 byte     S, the largest block and output room of the sliced run:
//              S % 4 = 0: 32768, 1: 4096, 2: 64, 3: 1 + (S / 4) % 16
//   2 bytes    B and R: unless both are 0, one more run in whole blocks
//              whose first block holds B bytes and whose first output buffer
//              R bytes (0 stands for 32768)
//   the rest   the text. RepeatByte L C0 C1 P... adds the 1 + L % 16 bytes P
//              over and over until C0 + 256 * C1 bytes (at most MaxRepeat)
//              have been added, so that a short input holds a line near the
//              last column. RepeatByte RepeatByte is one RepeatByte.
// The text is cut at MaxText bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

inline constexpr uint8_t RepeatByte = 0xFE;
inline constexpr size_t MaxRepeat = 40000;
inline constexpr size_t MaxText = 100000;

struct FuzzCase {
    uint8_t Mode; // ModeUnixLines, ModeLeadingOnly and ModeWidth; the engine adds ModeContract
    TabStopTable Table;
    uint32_t Seed;
    unsigned MaxPiece;
    unsigned FirstBlock; // 0: no run with a short first block and buffer
    unsigned FirstRoom;
    std::string Text;
};

struct FuzzReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
};

inline uint8_t ReadByte(FuzzReader& Reader) {
    return Reader.Pos < Reader.Size ? Reader.Data[Reader.Pos++] : 0;
}

inline FuzzCase DecodeFuzzInput(const uint8_t* Data, size_t Size) {
    FuzzReader Reader = {Data, Size, 0};
    FuzzCase Case = {};

    const uint8_t Mode = ReadByte(Reader);
    Case.Mode = static_cast<uint8_t>(((Mode & 1) != 0 ? ModeUnixLines : 0) |
                                     ((Mode & 2) != 0 ? ModeLeadingOnly : 0) |
                                     ((Mode & 4) != 0 ? ModeWidth : 0));
    const unsigned StopCount = ReadByte(Reader) % 64;
    std::vector<uint16_t> Stops = {0, 8};
    if (StopCount >= 1 && StopCount < MaxStops) {
        Stops.resize(1);
        for (unsigned I = 1; I <= StopCount; ++I) {
            const uint8_t Gap = ReadByte(Reader);
            Stops.push_back(static_cast<uint16_t>(Stops.back() + (Gap != 0 ? Gap : MaxStopGap)));
        }
    }
    Case.Table = MakeTable(Stops);

    for (int Shift = 0; Shift < 32; Shift += 8) {
        Case.Seed |= static_cast<uint32_t>(ReadByte(Reader)) << Shift;
    }
    const uint8_t Slicing = ReadByte(Reader);
    const unsigned MaxPieces[] = {BlockSize, 4096, 64, 1 + (Slicing / 4u) % 16};
    Case.MaxPiece = MaxPieces[Slicing % 4];
    const uint8_t FirstBlock = ReadByte(Reader);
    const uint8_t FirstRoom = ReadByte(Reader);
    if (FirstBlock != 0 || FirstRoom != 0) {
        Case.FirstBlock = FirstBlock != 0 ? FirstBlock : BlockSize;
        Case.FirstRoom = FirstRoom != 0 ? FirstRoom : BlockSize;
    }

    while (Reader.Pos < Reader.Size && Case.Text.size() < MaxText) {
        const uint8_t Byte = ReadByte(Reader);
        if (Byte != RepeatByte) {
            Case.Text += static_cast<char>(Byte);
            continue;
        }
        if (Reader.Pos < Reader.Size && Reader.Data[Reader.Pos] == RepeatByte) {
            Case.Text += static_cast<char>(RepeatByte);
            ++Reader.Pos;
            continue;
        }
        const size_t PatternSize = 1 + ReadByte(Reader) % 16;
        const size_t Low = ReadByte(Reader);
        const size_t High = ReadByte(Reader);
        const size_t Count = std::min(Low + 256 * High, MaxRepeat);
        std::string Pattern;
        while (Pattern.size() < PatternSize && Reader.Pos < Reader.Size) {
            Pattern += static_cast<char>(ReadByte(Reader));
        }
        if (Pattern.empty()) {
            continue;
        }
        // The pattern once, then what is there so far, doubling each time.
        const size_t Start = Case.Text.size();
        Case.Text.reserve(Start + Count);
        Case.Text.append(Pattern, 0, std::min(Pattern.size(), Count));
        while (Case.Text.size() - Start < Count) {
            const size_t Done = Case.Text.size() - Start;
            Case.Text.append(Case.Text, Start, std::min(Done, Count - Done));
        }
    }
    if (Case.Text.size() > MaxText) {
        Case.Text.resize(MaxText);
    }
    return Case;
}

// Runs Engine over the whole stream in blocks of BlockSize into output
// buffers of BlockSize, except that the first block holds FirstBlock bytes
// and the first buffer FirstRoom bytes: this moves where the calls start and
// where the output buffer ends against the text. Every block and buffer is
// allocated at its exact size, so that the sanitizer catches an engine that
// reads past InLeft or writes past OutRoom.
inline StreamResult RunEngineShifted(EngineCall Engine, uint8_t Mode, const std::string& Input,
                                     const TabStopTable& Table, unsigned FirstBlock,
                                     unsigned FirstRoom) {
    StreamResult Result = {"", true};
    std::vector<uint8_t> OutBuffer(FirstRoom);
    ConversionState State = {};
    State.OutBuffer = OutBuffer.data();
    State.OutSize = FirstRoom;
    State.Table = &Table;
    State.Mode = Mode;
    size_t Next = 0;
    size_t BlockBytes = FirstBlock;
    while (Next < Input.size()) {
        const size_t Size = std::min(BlockBytes, Input.size() - Next);
        std::vector<uint8_t> InBuffer(Input.begin() + static_cast<long>(Next),
                                      Input.begin() + static_cast<long>(Next + Size));
        Next += Size;
        BlockBytes = BlockSize;
        State.InBuffer = InBuffer.data();
        State.InPos = 0;
        State.BytesRead = static_cast<uint32_t>(Size);
        while (State.InPos != Size) {
            if (!Engine(State)) {
                return {Result.Output, false};
            }
            if (State.OutPos == State.OutSize) {
                Result.Output.append(OutBuffer.begin(), OutBuffer.end());
                OutBuffer.assign(BlockSize, 0);
                State.OutBuffer = OutBuffer.data();
                State.OutPos = 0;
                State.OutSize = BlockSize;
            }
        }
    }
    Result.Output.append(OutBuffer.begin(), OutBuffer.begin() + State.OutPos);
    if ((Mode & ModeContract) != 0) {
        Result.Output.append(State.ContractPending, ' ');
    }
    return Result;
}

struct EngineBuild {
    const char* Name;
    EngineCall Call;
};

// Every build of the engine of the mode's kind that this processor runs; the
// program uses the widest of them. A build the processor does not run is
// named on standard error, once, so that a run never seems to fuzz it.
inline std::vector<EngineBuild> EngineBuilds(uint8_t Kind) {
    const struct {
        ChunkKind Chunk;
        const char* Name;
    } Chunks[] = {
        {ChunkKind::Bytewise, "bytewise"},
        {ChunkKind::Sse2, "SSE2"},
        {ChunkKind::Avx2, "AVX2"},
        {ChunkKind::Avx512, "AVX-512"},
    };
    std::vector<EngineBuild> Builds;
    for (const auto& Chunk : Chunks) {
        if (const EngineCall Call = EngineFor(Kind, Chunk.Chunk)) {
            Builds.push_back({Chunk.Name, Call});
        } else {
            std::fprintf(stderr, "This processor does not run the %s build: it is not fuzzed.\n",
                         Chunk.Name);
        }
    }
    return Builds;
}

enum class RunKind : uint8_t { Whole, Shifted, Sliced };

inline void ReportMismatch(const char* Engine, const char* Build, const FuzzCase& Case, RunKind Run,
                           const StreamResult& Got, const StreamResult& Expected) {
    const std::string Mode = ModeName(Case.Mode);
    size_t Differs = 0;
    while (Differs < Got.Output.size() && Differs < Expected.Output.size() &&
           Got.Output[Differs] == Expected.Output[Differs]) {
        ++Differs;
    }
    std::fprintf(stderr, "\n%s (%s build, %s) differs from the reference conversion\n", Engine,
                 Build, Mode.c_str());
    std::fprintf(stderr, "  table: %d entries:", Case.Table.Count);
    for (int I = 0; I < Case.Table.Count; ++I) {
        std::fprintf(stderr, " %u", static_cast<unsigned>(Case.Table.Stops[I]));
    }
    std::fprintf(stderr, "\n  text of %zu bytes, ", Case.Text.size());
    if (Run == RunKind::Sliced) {
        std::fprintf(stderr, "blocks and output room of 1 to %u bytes, seed %u\n", Case.MaxPiece,
                     Case.Seed);
    } else if (Run == RunKind::Shifted) {
        std::fprintf(stderr, "first block of %u bytes, first output buffer of %u bytes\n",
                     Case.FirstBlock, Case.FirstRoom);
    } else {
        std::fprintf(stderr, "blocks and output room of %u bytes\n", unsigned{BlockSize});
    }
    std::fprintf(stderr, "  engine:    %s, %zu bytes\n", Got.Ok ? "ok" : "line too long",
                 Got.Output.size());
    std::fprintf(stderr, "  reference: %s, %zu bytes\n", Expected.Ok ? "ok" : "line too long",
                 Expected.Output.size());
    if (Got.Ok && Expected.Ok) {
        std::fprintf(stderr, "  first difference at output byte %zu\n", Differs);
    }
}

inline void ExpectSame(const char* Engine, const char* Build, const FuzzCase& Case, RunKind Run,
                       const StreamResult& Got, const StreamResult& Expected) {
    if (!(Got == Expected)) {
        ReportMismatch(Engine, Build, Case, Run, Got, Expected);
        __builtin_trap();
    }
}

// Runs every build of the engine over the decoded text in whole blocks, as
// the driver does, then with a short first block and buffer when the input
// asks for it, then in random pieces, and compares each run with Oracle. Kind
// is ModeContract or 0; the input gives the rest of the mode.
inline void CheckEngine(uint8_t Kind,
                        StreamResult (*Oracle)(const std::string&, const TabStopTable&, uint8_t),
                        const uint8_t* Data, size_t Size) {
    static const std::vector<EngineBuild> Builds = EngineBuilds(Kind);
    const char* const Engine = Kind == 0 ? "ExpandTabs" : "ContractSpaces";

    const FuzzCase Case = DecodeFuzzInput(Data, Size);
    const uint8_t Mode = Kind | Case.Mode;
    const StreamResult Expected = Oracle(Case.Text, Case.Table, Mode);

    for (const EngineBuild& Build : Builds) {
        ExpectSame(Engine, Build.Name, Case, RunKind::Whole,
                   RunEngine(Build.Call, Mode, Case.Text, Case.Table), Expected);
        if (Case.FirstBlock != 0) {
            ExpectSame(Engine, Build.Name, Case, RunKind::Shifted,
                       RunEngineShifted(Build.Call, Mode, Case.Text, Case.Table, Case.FirstBlock,
                                        Case.FirstRoom),
                       Expected);
        }
        std::mt19937 Rng(Case.Seed);
        ExpectSame(Engine, Build.Name, Case, RunKind::Sliced,
                   RunEngine(Build.Call, Mode, Case.Text, Case.Table, &Rng, Case.MaxPiece),
                   Expected);
    }
}
