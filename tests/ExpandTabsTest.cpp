// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engines/ExpandTabs.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

struct ExpandCase {
    std::vector<uint16_t> Stops;
    std::string Input;
    std::string Output;
};

TEST(ExpandTabs, ExpandsToTheStops) {
    const std::string Long(32767, 'x');
    const std::vector<ExpandCase> Cases = {
        {{0, 8}, "a\tb\r\n", "a       b\r\n"},
        {{0, 8}, "\t|", "        |"},
        {{0, 8}, "1234567\t|", "1234567 |"},
        {{0, 8}, "12345678\t|", "12345678        |"},
        {{0, 8}, "ab\tc\r\n", "ab      c\r\n"},
        // A line feed does not start a line; a carriage return does.
        {{0, 8}, "a\n\t|", "a\n       |"},
        {{0, 8}, "abc\r\t|", "abc\r        |"},
        // Control bytes and bytes above 127 take one column each.
        {{0, 8}, "\b\f\v\xff\t|", "\b\f\v\xff    |"},
        // User stops 5 and 11, then every 6 columns.
        {{0, 4, 10}, "\t\t\t\t|", std::string(22, ' ') + "|"},
        {{0, 4, 10}, "123456789012\t|", "123456789012    |"},
        {{0, 255}, "\t|", std::string(255, ' ') + "|"},
        {{0, 8}, Long + "\r\n", Long + "\r\n"},
        {{0, 8}, std::string(32759, 'x') + "\t\r", std::string(32759, 'x') + " \r"},
        // Long enough for the bulk pass, with a line feed, a return and tabs
        // in one chunk.
        {{0, 8},
         "0123456789abcdef0123\n456\r789\t\tab\tc\r\n0123456789abcdef0123456789abcdef\t.",
         "0123456789abcdef0123\n456\r789             ab      c\r\n"
         "0123456789abcdef0123456789abcdef        ."},
    };
    for (const NamedEngine& Engine : AllEngines(EngineKind::Expand)) {
        for (const ExpandCase& Case : Cases) {
            const StreamResult Result =
                RunEngine(Engine.Call, false, Case.Input, MakeTable(Case.Stops));
            EXPECT_TRUE(Result.Ok) << Engine.Name;
            EXPECT_EQ(Result.Output, Case.Output)
                << Engine.Name << ", input " << testing::PrintToString(Case.Input.substr(0, 40));
        }
    }
}

TEST(ExpandTabs, RefusesALinePastTheLastColumn) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const NamedEngine& Engine : AllEngines(EngineKind::Expand)) {
        for (const std::string& Input : {
                 std::string(32768, 'x'),
                 std::string(32760, 'x') + "\t",
                 std::string(32767, 'x') + "\t",
                 std::string(32700, 'x') + "\t\t\t\t\t\t\t\t\t",
                 // Line feeds alone never end a line.
                 std::string(20000, 'x') + "\n" + std::string(12768, 'x'),
             }) {
            EXPECT_FALSE(RunEngine(Engine.Call, false, Input, Default).Ok)
                << Engine.Name << ", " << Input.size() << " bytes";
        }
    }
}

TEST(ExpandTabs, FinishesACutTabOnTheNextCall) {
    const TabStopTable Default = MakeTable({0, 8});
    const uint8_t In[] = {'\t', 'x'};
    uint8_t Out[16] = {};
    uint16_t InPos = 0;
    uint16_t OutPos = 0;
    uint16_t Column = 0;
    uint16_t Pending = 0;
    ASSERT_TRUE(ExpandTabs(In, Out, InPos, OutPos, 2, 3, Default, Column, Pending));
    EXPECT_EQ(InPos, 0);
    EXPECT_EQ(OutPos, 3);
    EXPECT_EQ(Pending, 5);
    EXPECT_EQ(Column, 3);
    OutPos = 0;
    ASSERT_TRUE(ExpandTabs(In, Out, InPos, OutPos, 2, 16, Default, Column, Pending));
    EXPECT_EQ(InPos, 2);
    EXPECT_EQ(std::string(Out, Out + OutPos), "     x");
    EXPECT_EQ(Pending, 0);
    EXPECT_EQ(Column, 9);
}

TEST(ExpandTabs, GivesTheSameBytesWhereverCallsStop) {
    for (const NamedEngine& Engine : AllEngines(EngineKind::Expand)) {
        std::mt19937 Rng(20261212);
        for (int Round = 0; Round < 300; ++Round) {
            const TabStopTable Table = RandomTable(Rng);
            const std::string Input = RandomText(Rng, Rng() % 3 == 0 ? 70000 : Rng() % 3000);
            const unsigned MaxPiece = Round % 2 == 0 ? 300 : BlockSize;
            EXPECT_EQ(RunEngine(Engine.Call, false, Input, Table, &Rng, MaxPiece),
                      ExpandOracle(Input, Table))
                << Engine.Name << ", round " << Round;
        }
    }
}

} // namespace
