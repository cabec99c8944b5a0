// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

// One table-driven case: Stops are the 0-based entries MakeTable takes, with the left margin 0
// first, and Output is the whole stream expected for Input.
struct ExpandCase {
    std::vector<uint16_t> Stops;
    std::string Input;
    std::string Output;
};

TEST(ExpandTabs, ExpandsToTheStops) {
    // 32767 columns is the longest line these cases keep: Long plus CR LF comes out unchanged,
    // while the next test refuses 32768 of them.
    const std::string Long(32767, 'x');
    // Worked stops: with {0, 8}, "1234567\t" sits at column 7, so one space reaches 8, and
    // "12345678\t" sits on the stop, so it goes on to 16. With {0, 4, 10} the last gap of 6
    // repeats, giving 4, 10, 16, 22, so four tabs give 22 spaces.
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
    // Without an Rng, RunEngine hands each build whole blocks and full output room, so these cases
    // test what is converted and not where a call stops.
    for (const NamedEngine& Engine : AllEngines(0)) {
        for (const ExpandCase& Case : Cases) {
            const StreamResult Result =
                RunEngine(Engine.Call, 0, Case.Input, MakeTable(Case.Stops));
            EXPECT_TRUE(Result.Ok) << Engine.Name;
            EXPECT_EQ(Result.Output, Case.Output)
                << Engine.Name << ", input " << testing::PrintToString(Case.Input.substr(0, 40));
        }
    }
}

TEST(ExpandTabs, RefusesALinePastTheLastColumn) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const NamedEngine& Engine : AllEngines(0)) {
        for (const std::string& Input : {
                 // Each input ends one column past the limit: 32767 plus a tab reaches 32768,
                 // 32700 plus 9 tabs goes 32704 and then 8 more each time to 32768, and 20000 plus
                 // LF plus 12768 is 32768 because the LF leaves the column running.
                 std::string(32768, 'x'),
                 std::string(32760, 'x') + "\t",
                 std::string(32767, 'x') + "\t",
                 std::string(32700, 'x') + "\t\t\t\t\t\t\t\t\t",
                 // Line feeds alone never end a line.
                 std::string(20000, 'x') + "\n" + std::string(12768, 'x'),
             }) {
            // Only Ok is checked, since the output written before the refusal is thrown away.
            EXPECT_FALSE(RunEngine(Engine.Call, 0, Input, Default).Ok)
                << Engine.Name << ", " << Input.size() << " bytes";
        }
    }
}

// Drives one build by hand to see its state between two calls that cut a tab's spaces apart.
TEST(ExpandTabs, FinishesACutTabOnTheNextCall) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const NamedEngine& Engine : AllEngines(0)) {
        uint8_t In[] = {'\t', 'x'};
        uint8_t Out[16] = {};
        ConversionState State = {};
        State.InBuffer = In;
        State.OutBuffer = Out;
        State.BytesRead = 2;
        // Three bytes of room cut the 8 spaces of a tab at column 0 after 3.
        State.OutSize = 3;
        State.Table = &Default;
        ASSERT_TRUE(Engine.Call(State)) << Engine.Name;
        // InPos stays on the tab until all its spaces are out, and ExpandPending carries the 5
        // still owed while Column already counts the 3 written.
        EXPECT_EQ(State.InPos, 0u) << Engine.Name;
        EXPECT_EQ(State.OutPos, 3u) << Engine.Name;
        EXPECT_EQ(State.ExpandPending, 5) << Engine.Name;
        EXPECT_EQ(State.Column, 3) << Engine.Name;
        // The room is emptied as the driver does it: the 5 owed spaces come out first, then x,
        // which ends at column 9.
        State.OutPos = 0;
        State.OutSize = 16;
        ASSERT_TRUE(Engine.Call(State)) << Engine.Name;
        EXPECT_EQ(State.InPos, 2u) << Engine.Name;
        EXPECT_EQ(std::string(Out, Out + State.OutPos), "     x") << Engine.Name;
        EXPECT_EQ(State.ExpandPending, 0) << Engine.Name;
        EXPECT_EQ(State.Column, 9) << Engine.Name;
    }
}

// Compares every build in every line mode with ExpandOracle while blocks and output room take
// random sizes. Even rounds draw pieces of at most 300 bytes, so calls stop often. Odd rounds
// allow up to BlockSize.
TEST(ExpandTabs, GivesTheSameBytesWhereverCallsStop) {
    for (const uint8_t Mode : LineModes) {
        for (const NamedEngine& Engine : AllEngines(Mode)) {
            // The fixed seed makes each engine's run repeat from one test run to the next.
            std::mt19937 Rng(20261212);
            for (int Round = 0; Round < 300; ++Round) {
                const TabStopTable Table = RandomTable(Rng);
                // About a third of the inputs are 70000 bytes, long enough to span many blocks.
                const std::string Input = RandomText(Rng, Rng() % 3 == 0 ? 70000 : Rng() % 3000);
                const unsigned MaxPiece = Round % 2 == 0 ? 300 : BlockSize;
                EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Table, &Rng, MaxPiece),
                          ExpandOracle(Input, Table, Mode))
                    << Engine.Name << ", " << ModeName(Mode) << ", round " << Round;
            }
        }
    }
}

} // namespace
