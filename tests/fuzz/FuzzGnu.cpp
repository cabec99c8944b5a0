// SPDX-License-Identifier: MIT
// libFuzzer target: every build of both engines in the GNU modes (ModeGnu),
// on input slices and output buffers of random sizes, each allocated at its
// exact size so that the sanitizer catches a read or write past either end.
// The builds must agree with the bytewise build run on the whole text at
// once in one large buffer, output and failure alike.
//
// Layout of a fuzz input (missing bytes count as 0):
//   byte 0     bit 0 contract (unexpand), bit 1 only the leading blanks
//              (ModeLeadingOnly), bit 2 UTF-8 display widths (ModeWidth),
//              bit 3 the stops lie near the largest column (2^64 - 1000 on)
//   byte 1     K = byte % 6 stops follow, one byte each: the distance from
//              the one before (0 stands for 256)
//   byte 2     what comes after the last stop: 0-63 nothing, 64-127 every
//              multiple of byte - 63 ("/N"), 128-255 every byte - 127 on
//              from the last stop ("+N")
//   byte 3     the seed of the slicing; byte 4: the largest slice and
//              buffer, 1 + byte % 97
//   the rest   the text
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engines/Dispatch.h"

namespace {

struct GnuRunResult {
    std::string Output;
    bool Ok;
    bool operator==(const GnuRunResult&) const = default;
};

void NoMessage(void*, StopListError, std::string_view) {}

// The blanks the record holds back or owes at the end, as the driver
// writes them.
void PutHeld(const ConversionState& State, std::string& Output) {
    if (State.LoneAtStop) {
        Output += ' ';
    }
    Output.append(reinterpret_cast<const char*>(State.HeldBytes), State.HeldCount);
    Output.append(State.LongPending, ' ');
}

GnuRunResult RunGnu(EngineCall Engine, uint8_t Mode, const GnuTabStops& Stops,
                    const std::string& Text, uint32_t Seed, unsigned MaxPiece) {
    std::minstd_rand Random(Seed);
    const auto Piece = [&] { return 1 + static_cast<unsigned>(Random() % MaxPiece); };
    auto* State = static_cast<ConversionState*>(std::calloc(1, sizeof(ConversionState)));
    State->Mode = Mode;
    State->GnuStops = &Stops;
    GnuRunResult Result = {"", true};
    std::vector<uint8_t> Out(Piece());
    State->OutBuffer = Out.data();
    State->OutSize = static_cast<uint32_t>(Out.size());
    for (size_t Next = 0; Next < Text.size() && Result.Ok;) {
        size_t Size = std::min<size_t>(Piece(), Text.size() - Next);
        if ((Mode & ModeWidth) != 0 && Next + Size < Text.size()) {
            // As the program does: a character is never cut short but by
            // the end of the text.
            const auto* At = reinterpret_cast<const uint8_t*>(Text.data()) + Next;
            uint32_t Cut = CutCharBytes(At, static_cast<uint32_t>(Size));
            if (Cut == Size) {
                Size = std::min<size_t>(Size + 3, Text.size() - Next);
                Cut = Next + Size < Text.size() ? CutCharBytes(At, static_cast<uint32_t>(Size)) : 0;
            }
            Size -= Cut;
        }
        std::vector<uint8_t> In(Text.begin() + static_cast<long>(Next),
                                Text.begin() + static_cast<long>(Next + Size));
        Next += Size;
        State->InBuffer = In.data();
        State->InPos = 0;
        State->BytesRead = static_cast<uint32_t>(Size);
        while (State->InPos != Size) {
            if (!Engine(*State)) {
                Result.Ok = false;
                break;
            }
            if (State->OutPos == State->OutSize) {
                Result.Output.append(Out.begin(), Out.end());
                Out.assign(Piece(), 0);
                State->OutBuffer = Out.data();
                State->OutPos = 0;
                State->OutSize = static_cast<uint32_t>(Out.size());
            }
        }
        // Spaces owed for a tab go out before the next slice's bytes.
        if ((Mode & ModeContract) == 0 && Result.Ok) {
            Result.Output.append(Out.begin(), Out.begin() + State->OutPos);
            Result.Output.append(State->LongPending, ' ');
            State->LongPending = 0;
            State->OutPos = 0;
        }
    }
    Result.Output.append(Out.begin(), Out.begin() + State->OutPos);
    if (Result.Ok) {
        PutHeld(*State, Result.Output);
    }
    std::free(State);
    return Result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const auto Byte = [&](size_t I) { return I < Size ? Data[I] : uint8_t{0}; };
    const uint8_t Flags = Byte(0);
    if ((Flags & 9) == 8) {
        return 0; // expanding there would write 2^64 spaces
    }
    uint8_t Mode = ModeGnu;
    Mode |= (Flags & 1) != 0 ? ModeContract : 0;
    Mode |= (Flags & 2) != 0 ? ModeLeadingOnly : 0;
    Mode |= (Flags & 4) != 0 ? ModeWidth : 0;
    GnuTabStops Stops = {};
    const unsigned Count = Byte(1) % 6;
    uint64_t Stop = (Flags & 8) != 0 ? ~uint64_t{0} - 1000 : 0;
    std::string List;
    for (unsigned I = 0; I < Count; ++I) {
        Stop += Byte(3 + I) != 0 ? Byte(3 + I) : 256;
        List += std::to_string(Stop) + ",";
    }
    const uint8_t After = Byte(2);
    if (After >= 128) {
        List += "+" + std::to_string(After - 127);
    } else if (After >= 64) {
        List += "/" + std::to_string(After - 63);
    }
    const size_t Start = 3 + Count;
    if (ReadStopList(List, Stops, NoMessage, nullptr) != StopListOutcome::Read ||
        !FinishStopList(Stops, NoMessage, nullptr)) {
        FreeStopList(Stops);
        return 0;
    }
    const uint32_t Seed = Byte(Start);
    const unsigned MaxPiece = 1 + Byte(Start + 1) % 97;
    const std::string Text(reinterpret_cast<const char*>(Data) + std::min(Size, Start + 2),
                           reinterpret_cast<const char*>(Data) + Size);
    const GnuRunResult Expected =
        RunGnu(EngineFor(Mode, ChunkKind::Bytewise), Mode, Stops, Text, 0, 1 << 20);
    for (const ChunkKind Chunk :
         {ChunkKind::Bytewise, ChunkKind::Sse2, ChunkKind::Avx2, ChunkKind::Avx512}) {
        const EngineCall Engine = EngineFor(Mode, Chunk);
        if (Engine == nullptr) {
            continue;
        }
        for (const unsigned Piece : {MaxPiece, 1u << 20}) {
            if (!(RunGnu(Engine, Mode, Stops, Text, Seed, Piece) == Expected)) {
                std::fprintf(stderr, "build %d, pieces up to %u: differs\n",
                             static_cast<int>(Chunk), Piece);
                std::abort();
            }
        }
    }
    FreeStopList(Stops);
    return 0;
}
