// SPDX-License-Identifier: MIT
// Runs one engine over a file the way the program does, in any mode, so that
// the modes that have no command-line switch yet can be measured (under
// callgrind by bench/modes) and checked against other tools.
//
// Usage: tabconv_engine_run [-t] [-u] [-l] [-w] [-b BUILD] [-o OUTPUT] INPUT
//   -t contract (else expand), -u a line feed starts a line, -l the leading
//   blanks alone, -w columns by UTF-8 display width; -b the build of the engine: bytewise, sse2, avx2 or avx512
//   (else the widest this processor runs); the output is written to OUTPUT,
//   or else dropped.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engines/ConversionState.h"
#include "engines/Dispatch.h"
#include "tabstops/TabStopTable.h"

namespace {

bool WriteAll(int Handle, const uint8_t* Bytes, size_t Count) {
    while (Count > 0) {
        const ssize_t Done = write(Handle, Bytes, Count);
        if (Done <= 0) {
            return false;
        }
        Bytes += Done;
        Count -= static_cast<size_t>(Done);
    }
    return true;
}

// Reads up to Count bytes, fewer only at the end of the input.
ssize_t ReadFull(int Handle, uint8_t* Bytes, size_t Count) {
    size_t Got = 0;
    while (Got < Count) {
        const ssize_t Done = read(Handle, Bytes + Got, Count - Got);
        if (Done < 0) {
            return -1;
        }
        if (Done == 0) {
            break;
        }
        Got += static_cast<size_t>(Done);
    }
    return static_cast<ssize_t>(Got);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: tabconv_engine_run [-t] [-u] [-l] [-w] [-b BUILD] [-o OUTPUT] INPUT\n");
    return 2;
}

} // namespace

int main(int Count, char** Args) {
    uint8_t Mode = 0;
    const char* OutName = nullptr;
    const char* InName = nullptr;
    const char* BuildName = nullptr;
    for (int Arg = 1; Arg < Count; ++Arg) {
        if (std::strcmp(Args[Arg], "-t") == 0) {
            Mode |= ModeContract;
        } else if (std::strcmp(Args[Arg], "-u") == 0) {
            Mode |= ModeUnixLines;
        } else if (std::strcmp(Args[Arg], "-l") == 0) {
            Mode |= ModeLeadingOnly;
        } else if (std::strcmp(Args[Arg], "-w") == 0) {
            Mode |= ModeWidth;
        } else if (std::strcmp(Args[Arg], "-b") == 0 && Arg + 1 < Count) {
            BuildName = Args[++Arg];
        } else if (std::strcmp(Args[Arg], "-o") == 0 && Arg + 1 < Count) {
            OutName = Args[++Arg];
        } else if (InName == nullptr && Args[Arg][0] != '-') {
            InName = Args[Arg];
        } else {
            return Usage();
        }
    }
    if (InName == nullptr) {
        return Usage();
    }
    const int In = open(InName, O_RDONLY);
    const int Out = OutName != nullptr ? open(OutName, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    if (In < 0 || (OutName != nullptr && Out < 0)) {
        std::perror("tabconv_engine_run");
        return 1;
    }

    TabStopTable Table;
    SetDefaultStops(Table);
    std::vector<uint8_t> InBuffer(BlockSize);
    std::vector<uint8_t> OutBuffer(BlockSize);
    ConversionState State = {};
    State.InBuffer = InBuffer.data();
    State.OutBuffer = OutBuffer.data();
    State.OutSize = BlockSize;
    State.Table = &Table;
    State.Mode = Mode;
    EngineCall Engine = BestEngine(Mode);
    if (BuildName != nullptr) {
        const std::pair<const char*, ChunkKind> Builds[] = {{"bytewise", ChunkKind::Bytewise},
                                                            {"sse2", ChunkKind::Sse2},
                                                            {"avx2", ChunkKind::Avx2},
                                                            {"avx512", ChunkKind::Avx512}};
        Engine = nullptr;
        for (const auto& [Name, Chunk] : Builds) {
            if (std::strcmp(BuildName, Name) == 0) {
                Engine = EngineFor(Mode, Chunk);
            }
        }
        if (Engine == nullptr) {
            std::fprintf(stderr, "tabconv_engine_run: no %s build on this processor\n", BuildName);
            return 2;
        }
    }
    bool Ok = true;
    do {
        const ssize_t Got = ReadFull(In, State.InBuffer, BlockSize);
        if (Got < 0) {
            std::perror("tabconv_engine_run: read");
            return 1;
        }
        State.BytesRead = static_cast<uint32_t>(Got);
        State.MoreInput = State.BytesRead == BlockSize;
        State.InPos = 0;
        while (Ok && State.InPos != State.BytesRead) {
            Ok = Engine(State);
            if (State.OutPos == State.OutSize) {
                Ok = Ok && (Out < 0 || WriteAll(Out, State.OutBuffer, State.OutPos));
                State.OutPos = 0;
            }
        }
    } while (Ok && State.MoreInput);
    if (!Ok) {
        std::fprintf(stderr, "tabconv_engine_run: a line is too long, or a write failed\n");
        return 1;
    }
    if (Out >= 0) {
        std::vector<uint8_t> Held(State.ContractPending, ' ');
        if (!WriteAll(Out, State.OutBuffer, State.OutPos) ||
            !WriteAll(Out, Held.data(), Held.size()) || close(Out) != 0) {
            std::perror("tabconv_engine_run: write");
            return 1;
        }
    }
    close(In);
    return 0;
}
