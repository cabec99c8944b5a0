// SPDX-License-Identifier: MIT
// The engines with Unix line ends (ModeUnixLines) and with the leading blanks
// alone converted (ModeLeadingOnly): small cases of each in both engines, the
// line limit, and expansion of LF text compared with GNU expand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engines/Dispatch.h"
#include "tests/EngineHarness.h"
#include "tests/Oracles.h"

namespace {

constexpr uint8_t U = ModeUnixLines;
constexpr uint8_t L = ModeLeadingOnly;

struct ModeCase {
    uint8_t Mode;
    std::string Input;
    std::string Output;
};

std::string Spaces(size_t Count) {
    return std::string(Count, ' ');
}

// Each case through every build of the engine, in whole blocks and in pieces
// of 1 to 5 bytes, and through the reference conversion, with the default
// stops.
void ExpectConversions(uint8_t Kind, const std::vector<ModeCase>& Cases) {
    const TabStopTable Default = MakeTable({0, 8});
    for (const ModeCase& Case : Cases) {
        const uint8_t Mode = Kind | Case.Mode;
        const std::string Where =
            ModeName(Mode) + ", input " + testing::PrintToString(Case.Input.substr(0, 40));
        const StreamResult Expected = {Case.Output, true};
        EXPECT_EQ((Kind & ModeContract) != 0 ? ContractOracle(Case.Input, Default, Mode)
                                             : ExpandOracle(Case.Input, Default, Mode),
                  Expected)
            << "reference, " << Where;
        for (const NamedEngine& Engine : AllEngines(Mode)) {
            const StreamResult Whole = RunEngine(Engine.Call, Mode, Case.Input, Default);
            EXPECT_TRUE(Whole.Ok) << Engine.Name << ", " << Where;
            EXPECT_EQ(Whole.Output, Case.Output) << Engine.Name << ", " << Where;
            std::mt19937 Rng(7);
            EXPECT_EQ(RunEngine(Engine.Call, Mode, Case.Input, Default, &Rng, 5), Expected)
                << Engine.Name << " in pieces, " << Where;
        }
    }
}

TEST(LineModes, ExpandLeadingTabsOnly) {
    ExpectConversions(
        0,
        {
            // Mixed indentation; the tab after the text stays.
            {L, " \t  \tx\ty\r\n", Spaces(16) + "x\ty\r\n"},
            {0, " \t  \tx\ty\r\n", Spaces(16) + "x       y\r\n"},
            // A line of blanks only is all indentation.
            {L, "  \t \t\r\n", Spaces(16) + "\r\n"},
            // Blanks after text stay as they are.
            {L, "ab\t \tc  \r\n", "ab\t \tc  \r\n"},
            // A carriage return starts a line.
            {L, "a\tb\r\tc\r\n", "a\tb\r" + Spaces(8) + "c\r\n"},
            // A line feed does too with Unix line ends, and otherwise neither
            // starts a line nor ends an indentation.
            {L, "a\tb\n\tc", "a\tb\n\tc"},
            {U | L, "a\tb\n\tc", "a\tb\n" + Spaces(8) + "c"},
            {L, "  \n\tx\ty", "  \n      x\ty"},
            // The columns are still counted past the indentation.
            {L, std::string(32759, 'x') + "\t\r\n", std::string(32759, 'x') + "\t\r\n"},
            // Long enough for the bulk pass: indentation, text and a comment.
            {U | L, "\t\tint Count = 0;\t// the number of lines seen so far\n\t  \treturn Count;\n",
             Spaces(16) + "int Count = 0;\t// the number of lines seen so far\n" + Spaces(16) +
                 "return Count;\n"},
        });
}

TEST(LineModes, ContractLeadingSpacesOnly) {
    ExpectConversions(
        ModeContract,
        {
            // Mixed indentation: spaces before a tab vanish, a run to a stop
            // becomes a tab; after the text the spaces stay.
            {L, "    \t        x       y\r\n", "\t\tx       y\r\n"},
            {0, "    \t        x       y\r\n", "\t\tx\ty\r\n"},
            // A run in the indentation that does not reach a stop stays spaces.
            {L, "   x   \r\n", "   x   \r\n"},
            // A line of blanks only is all indentation.
            {L, Spaces(10) + "\r\n", "\t  \r\n"},
            {L, "   ", "   "},
            // Blanks after text, tabs among them, stay as they are.
            {L, "ab      \tc  \r\n", "ab      \tc  \r\n"},
            {0, "ab      \tc  \r\n", "ab\t\tc  \r\n"},
            // A carriage return starts a line.
            {L, "x       y\r        z", "x       y\r\tz"},
            // A line feed does too with Unix line ends, and otherwise neither
            // starts a line nor ends an indentation.
            {L, "x\n        z", "x\n        z"},
            {U | L, "x\n        z", "x\n\tz"},
            {L, "    \n    x", "    \n\tx"},
            // Long enough for the bulk pass: indentation, text and a comment.
            {U | L,
             Spaces(16) + "int Count = 0;        // the number of lines seen so far\n" +
                 Spaces(12) + "return Count;\n",
             "\t\tint Count = 0;        // the number of lines seen so far\n\t    return Count;\n"},
        });
}

TEST(LineModes, StartLinesAtLineFeeds) {
    ExpectConversions(0, {
                             {U, "ab\n\tc", "ab\n" + Spaces(8) + "c"},
                             {0, "ab\n\tc", "ab\n      c"},
                             // CR LF text is read the same either way.
                             {U, "a\tb\r\n\tc\r\n", "a       b\r\n" + Spaces(8) + "c\r\n"},
                             // The line limit counts from the last line feed.
                             {U, std::string(20000, 'x') + "\n" + std::string(12768, 'x'),
                              std::string(20000, 'x') + "\n" + std::string(12768, 'x')},
                             {U, std::string(32767, 'x') + "\n" + std::string(32759, 'x') + "\t",
                              std::string(32767, 'x') + "\n" + std::string(32759, 'x') + " "},
                         });
    ExpectConversions(ModeContract,
                      {
                          {U, "abcd\n        x", "abcd\n\tx"},
                          {0, "abcd\n    x", "abcd\n\tx"},
                          {U, "a       b\r\n        c\r\n", "a\tb\r\n\tc\r\n"},
                          {U, std::string(32767, 'x') + "\n" + Spaces(32767) + "\n",
                           std::string(32767, 'x') + "\n" + std::string(4096, '\t') + "\n"},
                      });
}

TEST(LineModes, RefuseALinePastTheLastColumn) {
    const TabStopTable Default = MakeTable({0, 8});
    const struct {
        uint8_t Mode;
        std::string Input;
    } Cases[] = {
        // A tab left as it stands still moves the column to its stop.
        {L, std::string(32760, 'x') + "\t"},
        {U | L, "\n" + std::string(32768, 'x')},
        {U, "\r\n" + std::string(32760, 'x') + "\n" + std::string(32768, 'y')},
        {ModeContract | L, std::string(32767, 'x') + " "},
        {ModeContract | L, std::string(32760, 'x') + "\t "},
        {ModeContract | U | L, "\n" + std::string(32767, 'x') + "\t"},
        {ModeContract | U, std::string(100, 'x') + "\n" + Spaces(32768)},
    };
    for (const auto& Case : Cases) {
        for (const NamedEngine& Engine : AllEngines(Case.Mode)) {
            EXPECT_FALSE(RunEngine(Engine.Call, Case.Mode, Case.Input, Default).Ok)
                << Engine.Name << ", " << ModeName(Case.Mode) << ", " << Case.Input.size()
                << " bytes";
        }
    }
}

// LF text without carriage returns or backspaces, which GNU expand reads the
// way ModeUnixLines does: indented lines, words, tabs among them, odd bytes.
std::string RandomLfText(std::mt19937& Rng, size_t Size) {
    std::string Text;
    while (Text.size() < Size) {
        for (unsigned Piece = Rng() % 3; Piece > 0; --Piece) {
            Text.append(Rng() % 3, '\t');
            Text.append(Rng() % 10, ' ');
        }
        for (unsigned Word = Rng() % 12; Word > 0; --Word) {
            const unsigned Pick = Rng() % 10;
            if (Pick == 0) {
                Text += '\t';
            } else if (Pick == 1) {
                Text.append(1 + Rng() % 9, ' ');
            } else if (Pick == 2) {
                // Any byte but a line feed, a carriage return or a backspace.
                const auto Byte = static_cast<char>(Rng() % 256);
                Text += Byte == '\n' || Byte == '\r' || Byte == '\b' ? '#' : Byte;
            } else {
                Text.append(1 + Rng() % 8, static_cast<char>('a' + Rng() % 26));
                Text += ' ';
            }
        }
        Text += '\n';
    }
    if (Rng() % 2 == 0) {
        Text.pop_back(); // a last line without its line feed
    }
    return Text;
}

// GNU expand's output for Text, with -i when Initial, and -t with the
// table's stops spelled out one by one (GNU reads them as 0-based columns and
// goes on past the last one differently), or no -t for the default table.
bool GnuExpand(const std::string& Text, const TabStopTable& Table, bool Initial,
               std::string& Output) {
    const std::string Path = testing::TempDir() + "tabconv-gnu-expand.txt";
    std::ofstream(Path, std::ios::binary) << Text;
    std::string Command = "LC_ALL=C expand";
    if (Initial) {
        Command += " -i";
    }
    if (!(Table.Count == 2 && Table.Stops[1] == 8)) {
        const std::vector<bool> Stops = StopColumns(Table);
        std::string List;
        for (size_t Column = 1; Column <= MaxColumn + 1; ++Column) {
            if (Stops[Column]) {
                List += (List.empty() ? "" : ",") + std::to_string(Column);
            }
        }
        Command += " -t " + List;
    }
    Command += " " + Path;
    FILE* Pipe = popen(Command.c_str(), "r");
    if (Pipe == nullptr) {
        return false;
    }
    Output.clear();
    char Buffer[4096];
    for (size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) {
        Output.append(Buffer, Got);
    }
    const int Status = pclose(Pipe);
    std::remove(Path.c_str());
    return Status == 0;
}

bool HaveGnuExpand() {
    FILE* Pipe = popen("expand --version 2>/dev/null", "r");
    if (Pipe == nullptr) {
        return false;
    }
    char Line[256] = {};
    const bool Read = std::fgets(Line, sizeof Line, Pipe) != nullptr;
    pclose(Pipe);
    return Read && std::string(Line).find("GNU coreutils") != std::string::npos;
}

TEST(LineModes, ExpandLfTextAsGnuExpandDoes) {
    if (!HaveGnuExpand()) {
        GTEST_SKIP() << "GNU expand is not installed";
    }
    std::mt19937 Rng(101);
    for (int Round = 0; Round < 8; ++Round) {
        const TabStopTable Table = Round % 2 == 0 ? MakeTable({0, 8}) : RandomTable(Rng);
        const std::string Text = RandomLfText(Rng, 20000 + Rng() % 50000);
        for (const bool Initial : {false, true}) {
            std::string Gnu;
            ASSERT_TRUE(GnuExpand(Text, Table, Initial, Gnu));
            const uint8_t Mode = Initial ? U | L : U;
            for (const NamedEngine& Engine : AllEngines(Mode)) {
                const StreamResult Result = RunEngine(Engine.Call, Mode, Text, Table, &Rng, 4096);
                ASSERT_TRUE(Result.Ok) << Engine.Name;
                EXPECT_TRUE(Result.Output == Gnu)
                    << Engine.Name << ", " << ModeName(Mode) << ", round " << Round
                    << ": differs from GNU expand" << (Initial ? " -i" : "");
            }
        }
    }
}

TEST(MakeTable, RefusesATableThatDoesNotStartAtTheLeftMargin) {
    EXPECT_DEATH(MakeTable({1, 9}), "first entry must be the left margin 0");
    EXPECT_DEATH(MakeTable({0, 8, 8}), "1 to 255 columns right");
}

} // namespace
