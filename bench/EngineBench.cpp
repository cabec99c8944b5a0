// SPDX-License-Identifier: MIT
// Throughput of both engines over generated text of several shapes, driven
// the way the program drives them: 32768-byte input blocks, the engine called
// on the rest of the block until it is used up, the output buffer emptied
// whenever it is full. Nothing is read or written: the input blocks are
// taken straight from the corpus in memory and a full output buffer is
// simply started over, so only the engines are measured. Each conversion
// runs plain and, on the code corpora, with /U (a line feed starts a line),
// /L (the leading blanks alone converted) and both; the LF corpora are the
// code corpora with their carriage returns taken out.
//
// With --corpus=FILE, the file is converted too, by each build of the engines
// that the processor runs: expanded, and its expansion contracted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engines/ConversionState.h"
#include "engines/Dispatch.h"
#include "tabstops/TabStopTable.h"

namespace {

// Size of every corpus; each one is generated once, the same on every run.
constexpr size_t CorpusSize = 4 << 20;

enum class CorpusKind { TabCode, SpaceCode, Prose, AllBytes, LfTabCode, LfSpaceCode };

constexpr std::string_view Words[] = {
    "int",   "Count", "=",      "Index", "+",      "1;",     "return", "Value;", "if",
    "(Ok)",  "{",     "}",      "for",   "Size",   "while",  "Next",   "->",     "Table",
    "const", "auto",  "Buffer", "0;",    "break;", "Column", "==",     "!=",     "Byte",
};

constexpr std::string_view ProseWords[] = {
    "the",    "tab",    "stops", "of",    "a",       "line",   "are",       "set",  "every",
    "eighth", "column", "and",   "text",  "moves",   "to",     "the",       "next", "one",
    "when",   "it",     "meets", "water", "quietly", "across", "mountains", "in",   "morning",
};

// A whole number from 0 to Limit - 1. Plain remainders instead of a standard
// distribution keep the corpus the same with every standard library.
unsigned Below(std::mt19937& Rng, unsigned Limit) {
    return static_cast<unsigned>(Rng() % Limit);
}

template <size_t N> std::string_view Pick(std::mt19937& Rng, const std::string_view (&List)[N]) {
    return List[Below(Rng, N)];
}

// Code-like lines of about 40 bytes ending in CR LF. With Tabs the lines are
// indented by tabs and trailing comments are aligned with a tab; without,
// indentation is by runs of 4 or 8 spaces and comments follow two spaces.
void AppendCodeLine(std::string& Text, std::mt19937& Rng, bool Tabs, unsigned& Depth) {
    const unsigned Step = Below(Rng, 10);
    if (Step < 2 && Depth < 4) {
        ++Depth;
    } else if (Step < 4 && Depth > 0) {
        --Depth;
    }
    if (Below(Rng, 10) == 0) {
        Text += "\r\n"; // blank line
        return;
    }
    const size_t Start = Text.size();
    if (Tabs) {
        Text.append(Depth, '\t');
    } else {
        Text.append(Depth * (Below(Rng, 3) == 0 ? 8 : 4), ' ');
    }
    const size_t Target = Start + 20 + Below(Rng, 40);
    while (Text.size() < Target) {
        Text += Pick(Rng, Words);
        Text += ' ';
    }
    Text.pop_back();
    if (Below(Rng, 5) == 0) {
        Text += Tabs ? "\t// " : "  // ";
        Text += Pick(Rng, ProseWords);
    }
    Text += "\r\n";
}

// Lines of about 200 bytes of words with one space between them, CR LF.
void AppendProseLine(std::string& Text, std::mt19937& Rng) {
    const size_t Target = Text.size() + 150 + Below(Rng, 100);
    while (Text.size() < Target) {
        Text += Pick(Rng, ProseWords);
        Text += ' ';
    }
    Text.pop_back();
    Text += "\r\n";
}

std::string MakeCorpus(CorpusKind Kind) {
    if (Kind == CorpusKind::LfTabCode || Kind == CorpusKind::LfSpaceCode) {
        std::string Text =
            MakeCorpus(Kind == CorpusKind::LfTabCode ? CorpusKind::TabCode : CorpusKind::SpaceCode);
        std::erase(Text, '\r');
        return Text;
    }
    std::mt19937 Rng(20240611u + static_cast<unsigned>(Kind));
    std::string Text;
    Text.reserve(CorpusSize + 512);
    unsigned Depth = 0;
    unsigned SinceReturn = 0;
    while (Text.size() < CorpusSize) {
        switch (Kind) {
        case CorpusKind::TabCode:
            AppendCodeLine(Text, Rng, true, Depth);
            break;
        case CorpusKind::SpaceCode:
            AppendCodeLine(Text, Rng, false, Depth);
            break;
        case CorpusKind::Prose:
            AppendProseLine(Text, Rng);
            break;
        default: {
            // A carriage return at least every 200 bytes keeps every line
            // far below the longest one allowed, even with its tabs expanded.
            const char Byte = SinceReturn == 199 ? '\r' : static_cast<char>(Below(Rng, 256));
            Text += Byte;
            SinceReturn = Byte == '\r' ? 0 : SinceReturn + 1;
            break;
        }
        }
    }
    Text.resize(CorpusSize);
    return Text;
}

const std::string& Corpus(CorpusKind Kind) {
    static const std::string Corpora[] = {
        MakeCorpus(CorpusKind::TabCode),   MakeCorpus(CorpusKind::SpaceCode),
        MakeCorpus(CorpusKind::Prose),     MakeCorpus(CorpusKind::AllBytes),
        MakeCorpus(CorpusKind::LfTabCode), MakeCorpus(CorpusKind::LfSpaceCode),
    };
    return Corpora[static_cast<int>(Kind)];
}

// One pass over the whole corpus as the program makes it; returns the number
// of bytes the output buffer received, or 0 when the engine refused a line.
uint64_t ConvertCorpus(EngineCall Engine, uint8_t Mode, const std::string& Text,
                       const TabStopTable& Table, uint8_t* OutBuffer) {
    ConversionState State = {};
    // The engines only read the input.
    State.InBuffer = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(Text.data()));
    State.OutBuffer = OutBuffer;
    State.OutSize = BlockSize;
    State.Table = &Table;
    State.Mode = Mode;
    uint64_t OutBytes = 0;
    const uint8_t* const Input = State.InBuffer;
    for (size_t Next = 0; Next < Text.size(); Next += BlockSize) {
        const size_t Left = Text.size() - Next;
        State.InBuffer = const_cast<uint8_t*>(Input + Next);
        State.BytesRead = static_cast<uint32_t>(Left < BlockSize ? Left : BlockSize);
        State.InPos = 0;
        while (State.InPos != State.BytesRead) {
            if (!Engine(State)) {
                return 0;
            }
            if (State.OutPos == State.OutSize) {
                benchmark::DoNotOptimize(OutBuffer);
                benchmark::ClobberMemory();
                OutBytes += State.OutPos;
                State.OutPos = 0;
            }
        }
    }
    return OutBytes + State.OutPos + State.ContractPending;
}

void RunEngineOn(benchmark::State& State, EngineCall Engine, uint8_t Mode,
                 const std::string& Text) {
    TabStopTable Table;
    SetDefaultStops(Table);
    std::vector<uint8_t> OutBuffer(BlockSize);
    uint64_t OutBytes = 0;
    for (auto _ : State) {
        OutBytes = ConvertCorpus(Engine, Mode, Text, Table, OutBuffer.data());
        benchmark::DoNotOptimize(OutBytes);
        if (OutBytes == 0) {
            State.SkipWithError("the engine refused a line as too long");
            return;
        }
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) *
                            static_cast<int64_t>(Text.size()));
    // Output bytes per input byte, to show how much each corpus grows or shrinks.
    State.counters["OutPerIn"] = static_cast<double>(OutBytes) / static_cast<double>(Text.size());
}

void RunBenchmark(benchmark::State& State, uint8_t Mode, CorpusKind Kind) {
    RunEngineOn(State, BestEngine(Mode), Mode, Corpus(Kind));
}

// The whole of Text converted by Engine in memory, for a corpus read from a
// file; empty when a line is too long.
std::string Converted(EngineCall Engine, uint8_t Mode, const std::string& Text) {
    TabStopTable Table;
    SetDefaultStops(Table);
    std::string Output;
    std::vector<uint8_t> OutBuffer(BlockSize);
    ConversionState State = {};
    State.OutBuffer = OutBuffer.data();
    State.OutSize = BlockSize;
    State.Table = &Table;
    State.Mode = Mode;
    for (size_t Next = 0; Next < Text.size(); Next += BlockSize) {
        State.InBuffer = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(Text.data()) + Next);
        State.BytesRead = static_cast<uint32_t>(std::min<size_t>(BlockSize, Text.size() - Next));
        State.InPos = 0;
        while (State.InPos != State.BytesRead) {
            if (!Engine(State)) {
                return "";
            }
            if (State.OutPos == State.OutSize) {
                Output.append(OutBuffer.begin(), OutBuffer.end());
                State.OutPos = 0;
            }
        }
    }
    Output.append(OutBuffer.begin(), OutBuffer.begin() + State.OutPos);
    return Output.append(State.ContractPending, ' ');
}

// Registers File/Expand/BUILD and File/Contract/BUILD for the corpus in Path
// and each build of the engines that this processor runs.
bool RegisterFileBenchmarks(const char* Path) {
    std::ifstream File(Path, std::ios::binary);
    if (!File) {
        std::fprintf(stderr, "tabconv_bench: cannot read %s\n", Path);
        return false;
    }
    static const std::string Text{std::istreambuf_iterator<char>(File), {}};
    static const std::string Expanded = Converted(BestEngine(0), 0, Text);
    if (Expanded.empty() && !Text.empty()) {
        std::fprintf(stderr, "tabconv_bench: %s has a line too long to expand\n", Path);
        return false;
    }
    const std::pair<const char*, ChunkKind> Builds[] = {
        {"SSE2", ChunkKind::Sse2}, {"AVX2", ChunkKind::Avx2}, {"AVX-512", ChunkKind::Avx512}};
    for (const uint8_t Mode : {uint8_t{0}, ModeContract}) {
        for (const auto& [Name, Chunk] : Builds) {
            const EngineCall Engine = EngineFor(Mode, Chunk);
            if (Engine == nullptr) {
                continue;
            }
            const std::string& Input = Mode == 0 ? Text : Expanded;
            const std::string Title =
                std::string("File/") + (Mode == 0 ? "Expand/" : "Contract/") + Name;
            benchmark::RegisterBenchmark(Title.c_str(), [Engine, Mode,
                                                         &Input](benchmark::State& State) {
                RunEngineOn(State, Engine, Mode, Input);
            })->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}

void ExpandBench(benchmark::State& State, CorpusKind Kind, uint8_t Mode) {
    RunBenchmark(State, Mode, Kind);
}

void ContractBench(benchmark::State& State, CorpusKind Kind, uint8_t Mode) {
    RunBenchmark(State, ModeContract | Mode, Kind);
}

constexpr uint8_t U = ModeUnixLines;
constexpr uint8_t L = ModeLeadingOnly;

} // namespace

// Plain, on every corpus.
BENCHMARK_CAPTURE(ExpandBench, TabCode, CorpusKind::TabCode, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, SpaceCode, CorpusKind::SpaceCode, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, Prose, CorpusKind::Prose, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, AllBytes, CorpusKind::AllBytes, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, TabCode, CorpusKind::TabCode, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, SpaceCode, CorpusKind::SpaceCode, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, Prose, CorpusKind::Prose, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, AllBytes, CorpusKind::AllBytes, 0)->Unit(benchmark::kMillisecond);

// /U and /L on the code corpora, with CR LF and with LF line ends (plain on
// LF text runs into the line limit, as a LF alone does not end a line).
BENCHMARK_CAPTURE(ExpandBench, TabCode_U, CorpusKind::TabCode, U)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, TabCode_L, CorpusKind::TabCode, L)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, TabCode_UL, CorpusKind::TabCode, U | L)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, LfTabCode_U, CorpusKind::LfTabCode, U)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExpandBench, LfTabCode_UL, CorpusKind::LfTabCode, U | L)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, SpaceCode_U, CorpusKind::SpaceCode, U)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, SpaceCode_L, CorpusKind::SpaceCode, L)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, SpaceCode_UL, CorpusKind::SpaceCode, U | L)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, LfSpaceCode_U, CorpusKind::LfSpaceCode, U)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ContractBench, LfSpaceCode_UL, CorpusKind::LfSpaceCode, U | L)
    ->Unit(benchmark::kMillisecond);

int main(int Count, char** Args) {
    // --corpus=FILE is ours; the rest are Google Benchmark's.
    int Kept = 1;
    for (int Arg = 1; Arg < Count; ++Arg) {
        const char* const Option = "--corpus=";
        if (std::strncmp(Args[Arg], Option, std::strlen(Option)) == 0) {
            if (!RegisterFileBenchmarks(Args[Arg] + std::strlen(Option))) {
                return 1;
            }
        } else {
            Args[Kept++] = Args[Arg];
        }
    }
    Count = Kept;
    benchmark::Initialize(&Count, Args);
    if (benchmark::ReportUnrecognizedArguments(Count, Args)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
