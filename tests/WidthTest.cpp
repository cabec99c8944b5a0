// SPDX-License-Identifier: MIT
// Columns by UTF-8 display width (ModeWidth): lines whose columns a terminal
// shows, in both engines and through the program; characters cut short by
// every block and buffer boundary; the line limit counted in columns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

constexpr uint8_t W = ModeWidth;

std::string Spaces(size_t Count) {
    return std::string(Count, ' ');
}

std::string Repeat(const std::string& Piece, size_t Count) {
    std::string Text;
    for (size_t I = 0; I < Count; ++I) {
        Text += Piece;
    }
    return Text;
}

const std::string Cafe = "caf\xC3\xA9";               // 4 columns
const std::string Nihon = "\xE6\x97\xA5\xE6\x9C\xAC"; // 2 wide characters, 4 columns
const std::string Accented = "e\xCC\x81";             // e and a combining acute: 1 column
const std::string Grin = "\xF0\x9F\x98\x80";          // a wide emoji: 2 columns
const std::string Nihongo = Nihon + "\xE8\xAA\x9E";   // 6 columns
const std::string Euro = "\xE2\x82\xAC";              // 1 column

// A line with a tab, and the same line as its tab expands with the default
// stops: the column a terminal shows for the text before the tab.
struct WidthCase {
    std::string Tabbed;
    std::string Spaced;
};

const std::vector<WidthCase>& WidthCases() {
    static const std::vector<WidthCase> Cases = {
        {Cafe + "\tx\r\n", Cafe + Spaces(4) + "x\r\n"},
        {Nihon + "\tx\r\n", Nihon + Spaces(4) + "x\r\n"},
        {Accented + "\tx\r\n", Accented + Spaces(7) + "x\r\n"},
        // A lone continuation byte, and an overlong form of '/': a column
        // for each byte.
        {"\x80\tx\r\n", "\x80" + Spaces(7) + "x\r\n"},
        {"\xC0\xAF\tx\r\n", "\xC0\xAF" + Spaces(6) + "x\r\n"},
        {Grin + "\tx\r\n", Grin + Spaces(6) + "x\r\n"},
        // A C1 control character takes a column, as the others do; a
        // surrogate's three bytes three.
        {"\xC2\x85\tx\r\n", "\xC2\x85" + Spaces(7) + "x\r\n"},
        {"\xED\xA0\x80\tx\r\n", "\xED\xA0\x80" + Spaces(5) + "x\r\n"},
        // A character cut short by a tab: its byte takes a column.
        {"ab\xE6\x97\tx\r\n", "ab\xE6\x97" + Spaces(4) + "x\r\n"},
        // Long lines, for the bulk passes: wide characters and accented ones
        // before every tab.
        {Repeat(Nihongo + "\t", 40) + "\r\n", Repeat(Nihongo + Spaces(2), 40) + "\r\n"},
        {Repeat("ab" + Euro + "\t", 30) + "\r\n" + Repeat("\t" + Accented + "x\t", 20) + "\r\n",
         Repeat("ab" + Euro + Spaces(5), 30) + "\r\n" +
             Repeat(Spaces(8) + Accented + "x" + Spaces(6), 20) + "\r\n"},
    };
    return Cases;
}

// Input through the reference and every build of the engine, whole and in
// pieces of 1 to 5 bytes.
void ExpectConverted(uint8_t Mode, const std::string& Input, const std::string& Output) {
    const TabStopTable Default = MakeTable({0, 8});
    const StreamResult Expected = {Output, true};
    const std::string Where = ModeName(Mode) + ", " + testing::PrintToString(Input.substr(0, 30));
    EXPECT_EQ((Mode & ModeContract) != 0 ? ContractOracle(Input, Default, Mode)
                                         : ExpandOracle(Input, Default, Mode),
              Expected)
        << "reference, " << Where;
    for (const NamedEngine& Engine : AllEngines(Mode)) {
        EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Default), Expected)
            << Engine.Name << ", " << Where;
        std::mt19937 Rng(14);
        EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Default, &Rng, 5), Expected)
            << Engine.Name << " in pieces, " << Where;
    }
}

TEST(Width, ExpandsToTheColumnsATerminalShows) {
    for (const WidthCase& Case : WidthCases()) {
        ExpectConverted(W, Case.Tabbed, Case.Spaced);
        ExpectConverted(W | ModeUnixLines | ModeLeadingOnly, Case.Tabbed.substr(0, 20),
                        ExpandOracle(Case.Tabbed.substr(0, 20), MakeTable({0, 8}),
                                     W | ModeUnixLines | ModeLeadingOnly)
                            .Output);
    }
}

TEST(Width, ContractsBackFromTheColumnsATerminalShows) {
    for (const WidthCase& Case : WidthCases()) {
        ExpectConverted(ModeContract | W, Case.Spaced, Case.Tabbed);
    }
}

TEST(Width, CountsEveryByteWithoutTheSwitch) {
    // The bytes of café take five columns, of the wide characters six.
    ExpectConverted(0, Cafe + "\tx", Cafe + Spaces(3) + "x");
    ExpectConverted(0, Nihon + "\tx", Nihon + Spaces(2) + "x");
    ExpectConverted(ModeContract, Nihon + Spaces(2) + "x", Nihon + "\tx");
}

// Text rich in characters cut at every place by blocks and buffers of every
// size up to three chunks of the widest build.
TEST(Width, GivesTheSameBytesWhereverACharacterIsCut) {
    const TabStopTable Default = MakeTable({0, 8});
    std::string Input;
    for (const WidthCase& Case : WidthCases()) {
        Input += Case.Tabbed.substr(0, 90) + Case.Spaced.substr(0, 90);
    }
    for (const uint8_t Kind : {uint8_t{0}, ModeContract}) {
        for (const uint8_t LineMode : LineModes) {
            const uint8_t Mode = Kind | LineMode | W;
            const StreamResult Expected = Kind != 0 ? ContractOracle(Input, Default, Mode)
                                                    : ExpandOracle(Input, Default, Mode);
            for (const NamedEngine& Engine : AllEngines(Mode)) {
                for (unsigned Size = 1; Size <= 192; ++Size) {
                    ASSERT_EQ(RunEngine(Engine.Call, Mode, Input, Default, nullptr, Size), Expected)
                        << Engine.Name << ", " << ModeName(Mode) << ", blocks and buffers of "
                        << Size;
                }
            }
        }
    }
}

TEST(Width, GivesTheSameBytesWhereverCallsStop) {
    for (const uint8_t Kind : {uint8_t{0}, ModeContract}) {
        for (const uint8_t LineMode : LineModes) {
            const uint8_t Mode = Kind | LineMode | W;
            for (const NamedEngine& Engine : AllEngines(Mode)) {
                std::mt19937 Rng(1414);
                for (int Round = 0; Round < 150; ++Round) {
                    const TabStopTable Table = RandomTable(Rng);
                    const std::string Input =
                        RandomUtf8Text(Rng, Rng() % 3 == 0 ? 70000 : Rng() % 3000);
                    const unsigned Pieces[] = {300, BlockSize,
                                               1 + static_cast<unsigned>(Rng() % 8)};
                    const unsigned MaxPiece = Pieces[Round % 3];
                    EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Table, &Rng, MaxPiece),
                              Kind != 0 ? ContractOracle(Input, Table, Mode)
                                        : ExpandOracle(Input, Table, Mode))
                        << Engine.Name << ", " << ModeName(Mode) << ", round " << Round;
                }
            }
        }
    }
}

// Text of Chinese characters, thousands of different ones, as in Chinese or
// Japanese prose, with letters, combining marks and emoji among them (other
// lengths and widths): more characters than an engine keeps of those looked
// up lately, so that these keep changing and two characters of one chunk
// often want the same place, with runs of spaces that reach stops between.
TEST(Width, ConvertsTextOfThousandsOfDifferentCharacters) {
    std::mt19937 Rng(2026);
    std::string Tabbed;
    while (Tabbed.size() < 40000) {
        for (unsigned Run = Rng() % 4; Run != 0; --Run) {
            Tabbed += std::string(Rng() % 3, '\t');
            for (unsigned Count = 1 + Rng() % 12; Count != 0; --Count) {
                const unsigned Kind = Rng() % 20;
                Tabbed += Utf8Of(Kind < 14   ? 0x4E00 + Rng() % 5000     // wide
                                 : Kind < 17 ? 0x00C0 + Rng() % 0x390    // letters, marks
                                 : Kind < 19 ? 0x0300 + Rng() % 0x70     // combining marks
                                             : 0x1F300 + Rng() % 0x800); // emoji
            }
            Tabbed += std::string(Rng() % 3, ' ');
        }
        Tabbed += Rng() % 2 == 0 ? "\r\n" : "\n";
    }
    const TabStopTable Default = MakeTable({0, 8});
    for (const uint8_t LineMode : LineModes) {
        const uint8_t Expand = LineMode | W;
        const StreamResult Expanded = ExpandOracle(Tabbed, Default, Expand);
        ASSERT_TRUE(Expanded.Ok);
        const uint8_t Contract = ModeContract | LineMode | W;
        const StreamResult Contracted = ContractOracle(Expanded.Output, Default, Contract);
        for (const auto& [Mode, Input, Expected] :
             {std::tuple{Expand, Tabbed, Expanded},
              std::tuple{Contract, Expanded.Output, Contracted}}) {
            for (const NamedEngine& Engine : AllEngines(Mode)) {
                EXPECT_EQ(RunEngine(Engine.Call, Mode, Input, Default, &Rng, BlockSize), Expected)
                    << Engine.Name << ", " << ModeName(Mode);
            }
        }
    }
}

TEST(Width, CountsTheLineLimitInColumns) {
    const TabStopTable Default = MakeTable({0, 8});
    const std::string Wide = "\xE6\x97\xA5"; // 3 bytes, 2 columns
    const struct {
        uint8_t Mode;
        std::string Input;
        bool Ok;
    } Cases[] = {
        // 49149 bytes in 32766 columns, then one column more or two.
        {W, Repeat(Wide, 16383) + "x\r\n", true},
        {W, Repeat(Wide, 16383) + "xy\r\n", false},
        {W | ModeContract, Repeat(Wide, 16383) + " \r\n", true},
        {W | ModeContract, Repeat(Wide, 16383) + "  \r\n", false},
        // A wide character that would end past the last column.
        {W, std::string(32765, 'x') + Wide + "\r\n", true},
        {W, std::string(32766, 'x') + Wide + "\r\n", false},
        {W | ModeContract, std::string(32766, 'x') + Wide, false},
        // A combining mark after the last column takes none.
        {W, std::string(32767, 'x') + "\xCC\x81\r\n", true},
        // Bytes of a character cut short take a column each, at the end of
        // the input too.
        {W, std::string(32766, 'x') + "\xE6", true},
        {W, std::string(32766, 'x') + "\xE6\x97", false},
        {W | ModeContract, std::string(32766, 'x') + "\xE6\x97", false},
        {W, std::string(32766, 'x') + "\xE6\x97\r\n", false},
        // A tab after wide characters: to its stop, or past the last column.
        {W, "x" + Repeat(Wide, 16379) + "\t\r\n", true},
        {W, "xy" + Repeat(Wide, 16379) + "\t\r\n", false},
    };
    for (const auto& Case : Cases) {
        const std::string Where =
            ModeName(Case.Mode) + ", " + std::to_string(Case.Input.size()) + " bytes";
        EXPECT_EQ((Case.Mode & ModeContract) != 0
                      ? ContractOracle(Case.Input, Default, Case.Mode).Ok
                      : ExpandOracle(Case.Input, Default, Case.Mode).Ok,
                  Case.Ok)
            << "reference, " << Where;
        for (const NamedEngine& Engine : AllEngines(Case.Mode)) {
            EXPECT_EQ(RunEngine(Engine.Call, Case.Mode, Case.Input, Default).Ok, Case.Ok)
                << Engine.Name << ", " << Where;
            std::mt19937 Rng(32767);
            EXPECT_EQ(RunEngine(Engine.Call, Case.Mode, Case.Input, Default, &Rng, 700).Ok, Case.Ok)
                << Engine.Name << " in pieces, " << Where;
        }
    }
}

// --- Through the program -----------------------------------------------------

TEST_F(ProgramTest, ExpandsAndContractsUtf8ByDisplayWidth) {
    std::string Tabbed;
    std::string Spaced;
    for (const WidthCase& Case : WidthCases()) {
        Tabbed += Case.Tabbed;
        Spaced += Case.Spaced;
    }
    WriteFile(Dir / "tabs.txt", Tabbed);
    ProgramResult Result = Run({"/W", "tabs.txt", "spaces.txt"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, "");
    EXPECT_TRUE(ReadFile(Dir / "spaces.txt") == Spaced);
    Result = Run({"/T", "/W", "spaces.txt", "back.txt"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, "");
    EXPECT_TRUE(ReadFile(Dir / "back.txt") == Tabbed);
}

// A file of LF lines with wide characters, long enough that two worker
// threads convert it, or at least that one character lies across the end of
// the first block of 256 KiB.
std::string WideLines(size_t Size) {
    const std::string Line = "\t" + Nihongo + "\t" + Cafe + " x\n";
    // The first line's length puts the end of the block at byte 5 of a
    // line, inside its second wide character.
    const size_t First = (262144 - 5) % Line.size();
    std::string Text = std::string(First - 1, 'a') + "\n";
    while (Text.size() < Size) {
        Text += Line;
    }
    return Text;
}

TEST_F(ProgramTest, CountsACharacterCutByABlockOnce) {
    for (const size_t Size : {size_t{300000}, size_t{5} << 20}) {
        SCOPED_TRACE(Size);
        const std::string Input = WideLines(Size);
        ASSERT_TRUE(static_cast<uint8_t>(Input[262143]) >= 0xC0 &&
                    static_cast<uint8_t>(Input[262144]) < 0xC0 &&
                    static_cast<uint8_t>(Input[262144]) >= 0x80);
        const std::string Output = ExpandOracle(Input, MakeTable({0, 8}), W | ModeUnixLines).Output;
        ASSERT_NE(Output.find(Spaces(8) + Nihongo + Spaces(2) + Cafe), std::string::npos);
        WriteFile(Dir / "in.txt", Input);
        ProgramResult Result = Run({"/U", "/W", "in.txt", "out.txt"});
        EXPECT_EQ(Result.Status, 0);
        EXPECT_TRUE(ReadFile(Dir / "out.txt") == Output);
        Result = Run({"/T", "/U", "/W", "out.txt", "back.txt"});
        EXPECT_EQ(Result.Status, 0);
        EXPECT_TRUE(
            ReadFile(Dir / "back.txt") ==
            ContractOracle(Output, MakeTable({0, 8}), ModeContract | W | ModeUnixLines).Output);
    }
}

TEST_F(ProgramTest, CountsTheLineLimitInColumnsWithW) {
    // 49150 bytes in 32767 columns: too long only when bytes are counted.
    const std::string Line = Repeat("\xE6\x97\xA5", 16383) + "x\r\n";
    WriteFile(Dir / "in.txt", Line);
    ProgramResult Result = Run({"/W", "in.txt", "out.txt"});
    EXPECT_EQ(Result.Status, 0);
    EXPECT_TRUE(ReadFile(Dir / "out.txt") == Line);
    Result = Run({"/U", "in.txt", "out.txt"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.txt"));
    // One column more is too long with /W too.
    WriteFile(Dir / "in.txt", "y" + Line);
    Result = Run({"/W", "in.txt", "out.txt"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err, FilterSaid({"Error: Input line exceeds 32767 bytes.  Input is probably "
                                      "not a text file."}));
    EXPECT_FALSE(std::filesystem::exists(Dir / "out.txt"));
}

TEST_F(ProgramTest, CountsACharacterCutByTheEndOfTheInput) {
    // A line at 32766 columns, then the first bytes of a wide character that
    // the input cuts short: a column each, so two bytes are one too many.
    // Small inputs take one thread, large ones the worker threads.
    for (const size_t Size : {size_t{0}, size_t{5} << 20}) {
        SCOPED_TRACE(Size);
        const std::string Lines = WideLines(Size);
        const std::string Last = std::string(32766, 'x');
        for (const auto& [Cut, Fits] : {std::pair{"\xE6", true}, std::pair{"\xE6\x97", false}}) {
            WriteFile(Dir / "in.txt", Lines + Last + Cut);
            const ProgramResult Result = Run({"/U", "/W", "in.txt", "out.txt"});
            EXPECT_EQ(Result.Status, Fits ? 0 : 1);
            EXPECT_EQ(std::filesystem::exists(Dir / "out.txt"), Fits);
        }
    }
}

} // namespace
