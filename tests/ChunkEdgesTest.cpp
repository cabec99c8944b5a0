// SPDX-License-Identifier: MIT
// The places the chunked builds find hardest: runs of tabs and spaces across
// the end of a 64-byte chunk and longer than a chunk, stops one column apart,
// the last column of a line, and an output buffer that fills up in the middle
// of a run. Every build, in every mode, against the reference conversions,
// with the buffers ending at every place in the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

struct EdgeCase {
    const char* What;
    std::vector<uint16_t> Stops;
    std::string Input;
};

std::string Repeat(const std::string& Piece, size_t Times) {
    std::string Text;
    for (size_t I = 0; I < Times; ++I) {
        Text += Piece;
    }
    return Text;
}

std::vector<EdgeCase> EdgeCases() {
    const std::string X60(60, 'x');
    const std::string Tabs(70, '\t');
    const std::string Spaces(150, ' ');
    // Stops at columns 1 to 9, then every column: every gap is 1.
    const std::vector<uint16_t> EveryColumn = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    return {
        {"tabs across the end of a chunk", {0, 8}, "\r\n" + X60 + "\t\t\t\ty\r\n\t\tz"},
        {"tabs longer than a chunk", {0, 8}, "ab" + Tabs + "c\r\n" + Tabs + Tabs + "\r\n"},
        {"spaces across the end of a chunk", {0, 8}, X60 + std::string(12, ' ') + "y  \r\n"},
        {"spaces longer than a chunk", {0, 8}, "a" + Spaces + "b" + Spaces + "\r\n" + Spaces},
        {"runs in every chunk", {0, 4, 10}, Repeat("\t  \t x \t\t      y\r\n        \tz", 12)},
        {"line ends between runs", {0, 8}, Repeat("  \r\n\t \r\r\n        \n \t", 16)},
        {"stops one column apart", EveryColumn,
         "a\t\t b   \tc" + Spaces + "\r\n" + X60 + Tabs + "\r\n   \t"},
        {"one column apart from the margin", {0, 1}, Repeat(" \t  x\t\r\n", 20)},
        {"the widest gaps", {0, 255, 510}, "\t\t\tx" + Spaces + Spaces + "y\r\n" + Spaces},
        {"tabs to the last column", EveryColumn,
         std::string(32700, 'x') + Repeat("\t", 67) + "\r\n" + Repeat("\t", 67) +
             std::string(32700, 'x')},
        {"spaces to the last column",
         {0, 8},
         std::string(32700, 'x') + std::string(67, ' ') + "\r\n" + std::string(32767, ' ')},
        {"a tab past the last column", {0, 8}, std::string(32700, 'x') + Tabs},
        {"a space past the last column", {0, 8}, std::string(32700, ' ') + Tabs + "  "},
    };
}

TEST(ChunkEdges, EveryBuildMatchesTheReferenceWhereverBuffersEnd) {
    for (const EdgeCase& Case : EdgeCases()) {
        const TabStopTable Table = MakeTable(Case.Stops);
        // Short inputs with every block and buffer size up to 3 chunks, so
        // that a full buffer cuts every run at every place; long ones with a
        // few.
        std::vector<unsigned> Sizes = {BlockSize, 4096, 67, 64, 63};
        if (Case.Input.size() < 2000) {
            for (unsigned Size = 1; Size <= 192; ++Size) {
                Sizes.push_back(Size);
            }
        }
        for (const uint8_t Kind : {uint8_t{0}, ModeContract}) {
            for (const uint8_t LineMode : LineModes) {
                const uint8_t Mode = Kind | LineMode;
                const StreamResult Expected = Kind != 0 ? ContractOracle(Case.Input, Table, Mode)
                                                        : ExpandOracle(Case.Input, Table, Mode);
                for (const NamedEngine& Engine : AllEngines(Mode)) {
                    for (const unsigned Size : Sizes) {
                        ASSERT_EQ(RunEngine(Engine.Call, Mode, Case.Input, Table, nullptr, Size),
                                  Expected)
                            << Case.What << ": " << Engine.Name << ", "
                            << (Kind != 0 ? "contract " : "expand ") << ModeName(Mode)
                            << ", blocks and buffers of " << Size;
                    }
                }
            }
        }
    }
}

// The reference itself, on the cases whose answer is plain to see.
TEST(ChunkEdges, TheReferenceGivesTheObviousAnswers) {
    const TabStopTable EveryColumn = MakeTable({0, 1});
    EXPECT_EQ(ExpandOracle("a\t\tb", EveryColumn).Output, "a  b");
    EXPECT_EQ(ContractOracle("a   b", EveryColumn, ModeContract).Output, "a\t\t\tb");
    EXPECT_FALSE(
        ExpandOracle(std::string(32700, 'x') + std::string(70, '\t'), MakeTable({0, 8})).Ok);
}

} // namespace
