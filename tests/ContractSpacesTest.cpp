// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

struct ContractCase {
    std::vector<uint16_t> Stops;
    std::string Input;
    std::string Output;
};

// With stops {0, 8}, a run of spaces turns into tabs only where it ends on a stop. For example,
// "abc" plus 13 spaces runs from column 3 to column 16, which gives one tab to 8 and one to 16.
// Seven spaces end on column 7 and stay as they are. A space just before a tab is absorbed,
// because the tab reaches the same stop. A carriage return sets the column back to 0, so the four
// spaces after it end on column 4 and stay.
TEST(ContractSpaces, TurnsRunsEndingOnAStopIntoTabs) {
    const std::string Spaces7(7, ' ');
    const std::string Spaces8(8, ' ');
    const std::string Text32 = "0123456789abcdef0123456789abcdef";
    // With stops {0, 4, 10}, "12345678901" plus 5 spaces reaches column 16, the next stop after
    // 10. The spaces after "a\t\t\t" start at 16 and end on 18, so they stay. In the first long
    // case, seven trailing spaces are needed: 32767 spaces reach column 32767, 4095 tabs cover
    // 32760 columns, and the last seven spaces become the 4096th tab.
    const std::vector<ContractCase> Cases = {
        {{0, 8}, Spaces8 + "x\r\n", "\tx\r\n"},
        {{0, 8}, Spaces7 + "x\r\n", Spaces7 + "x\r\n"},
        {{0, 8}, "x" + Spaces7, "x\t"},
        {{0, 8}, Spaces7, Spaces7},
        {{0, 8}, "abc" + std::string(13, ' ') + "x", "abc\t\tx"},
        {{0, 8}, "abcdefg h", "abcdefg\th"},
        {{0, 8}, "a \tb", "a\tb"},
        {{0, 8}, "ab  \tc", "ab\tc"},
        {{0, 8}, "abcdefgh \tc", "abcdefgh\tc"},
        {{0, 8}, "\t \tx", "\t\tx"},
        {{0, 8}, "ab   \r\n", "ab   \r\n"},
        // A line feed leaves the column where it was.
        {{0, 8}, "abcd\n    x", "abcd\n\tx"},
        {{0, 8}, "abcd\r    x", "abcd\r    x"},
        // User stops 5 and 11, then every 6 columns.
        {{0, 4, 10}, "12345678901     x", "12345678901\tx"},
        {{0, 4, 10}, "    " + std::string(6, ' ') + "x", "\t\tx"},
        {{0, 4, 10}, "a\t\t\t  b", "a\t\t\t  b"},
        // Long enough for the bulk pass: runs inside and across chunks.
        {{0, 8},
         Text32 + "       x" + std::string(40, ' ') + "y  \t" + Text32 + "\r\n",
         Text32 + "       x" + std::string(5, '\t') + "y\t" + Text32 + "\r\n"},
        {{0, 8},
         "1234567 " + Text32 + "\n   \r" + std::string(17, ' ') + Text32,
         "1234567\t" + Text32 + "\n   \r\t\t " + Text32},
        // The line's last column acts as a stop.
        {{0, 8}, std::string(32767, ' ') + "\r\n", std::string(4096, '\t') + "\r\n"},
        {{0, 8}, std::string(32760, 'x') + "\t\r\n", std::string(32760, 'x') + "\t\r\n"},
        {{0, 8}, std::string(32767, 'x') + "\r\n", std::string(32767, 'x') + "\r\n"},
    };
    // Every engine for this mode must give exactly the same bytes for every case.
    for (const NamedEngine& Engine : AllEngines(ModeContract)) {
        for (const ContractCase& Case : Cases) {
            const StreamResult Result =
                RunEngine(Engine.Call, ModeContract, Case.Input, MakeTable(Case.Stops));
            EXPECT_TRUE(Result.Ok) << Engine.Name;
            // Only the first 40 bytes of the input are printed, so a failure on one of the
            // 32K-byte inputs keeps its message short.
            EXPECT_EQ(Result.Output, Case.Output)
                << Engine.Name << ", input " << testing::PrintToString(Case.Input.substr(0, 40));
        }
    }
}

// Each input puts a byte after the line has already reached its last column, either through 32767
// bytes or through 32760 bytes plus a tab. The previous test accepts those prefixes only when CR
// LF follows them.
TEST(ContractSpaces, RefusesABytePastTheLastColumn) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const NamedEngine& Engine : AllEngines(ModeContract)) {
        for (const std::string& Input : {
                 std::string(32767, 'x') + " ",
                 std::string(32767, 'x') + "\t",
                 std::string(32767, 'x') + "y",
                 std::string(32760, 'x') + "\ty",
                 std::string(32760, 'x') + "\t ",
                 std::string(32768, ' '),
             }) {
            // Only the refusal is checked; the output is not compared.
            EXPECT_FALSE(RunEngine(Engine.Call, ModeContract, Input, Default).Ok)
                << Engine.Name << ", " << Input.size() << " bytes";
        }
    }
}

// The output has room for just 3 bytes. After 'a', the three spaces run from column 1 to column 4,
// which is not a stop, so they must stay as spaces, but only two fit.
TEST(ContractSpaces, HoldsBackSpacesThatDoNotFitWithTheByteAfterThem) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const NamedEngine& Engine : AllEngines(ModeContract)) {
        uint8_t In[] = {'a', ' ', ' ', ' ', 'b'};
        uint8_t Out[8] = {};
        // Zero-initialising the state makes InPos, OutPos, Column and ContractPending start at 0.
        ConversionState State = {};
        State.InBuffer = In;
        State.OutBuffer = Out;
        State.BytesRead = 5;
        State.OutSize = 3;
        State.Table = &Default;
        State.Mode = ModeContract;
        ASSERT_TRUE(Engine.Call(State)) << Engine.Name;
        // All five input bytes but the last were taken: 'a' and two spaces were written, and the
        // third space is held in ContractPending.
        EXPECT_EQ(std::string(Out, Out + State.OutPos), "a  ") << Engine.Name;
        EXPECT_EQ(State.InPos, 4u) << Engine.Name; // the b waits
        EXPECT_EQ(State.ContractPending, 1) << Engine.Name;
        // InPos is left at 4 so the second call resumes at the 'b'. OutPos goes back to 0 so the
        // buffer is reused from its start.
        State.OutPos = 0;
        State.OutSize = 8;
        ASSERT_TRUE(Engine.Call(State)) << Engine.Name;
        EXPECT_EQ(std::string(Out, Out + State.OutPos), " b") << Engine.Name;
        EXPECT_EQ(State.ContractPending, 0) << Engine.Name;
        // The 'a', three spaces and 'b' fill columns 0 to 4.
        EXPECT_EQ(State.Column, 5) << Engine.Name;
    }
}

TEST(ContractSpaces, GivesTheSameBytesWhereverCallsStop) {
    for (const uint8_t LineMode : LineModes) {
        const uint8_t Mode = ModeContract | LineMode;
        for (const NamedEngine& Engine : AllEngines(Mode)) {
            // The fixed seed gives every engine and line mode the same rounds, so a failing round
            // number can be reproduced.
            std::mt19937 Rng(1212);
            for (int Round = 0; Round < 300; ++Round) {
                const TabStopTable Table = RandomTable(Rng);
                // Roughly one round in three uses 70000 bytes; the others take up to 2999 bytes
                // and may be empty. Both calls draw from the same generator.
                const std::string Input = RandomText(Rng, Rng() % 3 == 0 ? 70000 : Rng() % 3000);
                const unsigned MaxPiece = Round % 2 == 0 ? 300 : BlockSize;
                // The generator and the piece limit are passed to RunEngine, and the joined output
                // must still equal the oracle's for the same input and table.
                EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Table, &Rng, MaxPiece),
                          ContractOracle(Input, Table, Mode))
                    << Engine.Name << ", " << ModeName(Mode) << ", round " << Round;
            }
        }
    }
}

} // namespace
