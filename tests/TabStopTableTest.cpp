// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabstops/TabStopTable.h"
#include "tests/EngineHarness.h"

namespace {

struct BuildCase {
    std::vector<const char*> Stops; // the arguments after the two file names
    std::vector<uint16_t> Table;    // expected entries, when accepted
    std::string Message;            // expected line, when rejected
};

// Names each case by its arguments; a byte that is not printable is written
// as an escape (a tab as \t), so that the test's name stays plain text.
void PrintTo(const BuildCase& Case, std::ostream* Os) {
    *Os << "stops:";
    for (const char* Stop : Case.Stops) {
        *Os << " [";
        for (const char* Byte = Stop; *Byte != '\0'; ++Byte) {
            const auto Code = static_cast<unsigned char>(*Byte);
            if (Code == '\t') {
                *Os << "\\t";
            } else if (Code < 0x20 || Code > 0x7e) {
                const char* const Hex = "0123456789ABCDEF";
                *Os << "\\x" << Hex[Code >> 4] << Hex[Code & 15];
            } else {
                *Os << *Byte;
            }
        }
        *Os << "]";
    }
}

// Builds a table from the stops and gives the line that refuses them, or ""
// when they are accepted.
std::string Build(TabStopTable& Table, const std::vector<std::string_view>& Stops) {
    TabStopError Error;
    if (BuildTabStops(Table, Stops, Error)) {
        return "";
    }
    char Digits[2][12];
    StopErrorLine Line;
    DescribeStopError(Error, Digits, Line);
    std::string Text;
    for (size_t Piece = 0; Piece < Line.Count; ++Piece) {
        Text += Line.Pieces[Piece];
    }
    return Text.empty() ? "(empty line)" : Text;
}

class BuildTabStopsTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildTabStopsTest, GivesTableOrMessage) {
    const BuildCase& Case = GetParam();
    TabStopTable Table;
    const std::string Message =
        Build(Table, std::vector<std::string_view>(Case.Stops.begin(), Case.Stops.end()));
    EXPECT_EQ(Message, Case.Message);
    if (Case.Message.empty()) {
        EXPECT_EQ(std::vector<uint16_t>(Table.Stops, Table.Stops + Table.Count), Case.Table);
    }
}

const std::string Range = "Tab stop must be integer between 1 and 32767: ";

INSTANTIATE_TEST_SUITE_P(
    Arguments, BuildTabStopsTest,
    testing::Values(
        BuildCase{{}, {0, 8}, ""}, BuildCase{{"5"}, {0, 4}, ""},
        BuildCase{{"5", "11"}, {0, 4, 10}, ""},
        // A leading 1 stands for the left margin and is skipped.
        BuildCase{{"1"}, {0, 8}, ""}, BuildCase{{"1", "5"}, {0, 4}, ""},
        BuildCase{{"+1", "5"}, {0, 4}, ""}, BuildCase{{"01", "5"}, {0, 4}, ""},
        BuildCase{{"$1", "5"}, {0, 4}, ""}, BuildCase{{"-$FFFFFFFF", "5"}, {0, 4}, ""},
        BuildCase{{"1", "1"}, {}, "Tab stop at 1 must exceed the previous tab stop at 1."},
        BuildCase{{"1", "x"}, {}, Range + "x"}, BuildCase{{"x", "1"}, {}, Range + "x"},
        // Number forms.
        BuildCase{{"$A"}, {0, 9}, ""}, BuildCase{{"$a", "$0000000014"}, {0, 9, 19}, ""},
        BuildCase{{"+7"}, {0, 6}, ""}, BuildCase{{"  9"}, {0, 8}, ""},
        BuildCase{{"-$FFFFFFF8"}, {0, 7}, ""}, BuildCase{{"007", "$10"}, {0, 6, 15}, ""},
        BuildCase{{"$123456789"}, {}, Range + "$123456789"},
        BuildCase{{"$FFFFFFFF"}, {}, Range + "$FFFFFFFF"},
        BuildCase{{"2147483647"}, {}, Range + "2147483647"},
        BuildCase{{"2147483648"}, {}, Range + "2147483648"},
        BuildCase{{"99999999999999999999"}, {}, Range + "99999999999999999999"},
        BuildCase{{"-4294967295"}, {}, Range + "-4294967295"}, BuildCase{{"0"}, {}, Range + "0"},
        BuildCase{{"-3"}, {}, Range + "-3"}, BuildCase{{"32768"}, {}, Range + "32768"},
        BuildCase{{"7x"}, {}, Range + "7x"}, BuildCase{{"9 "}, {}, Range + "9 "},
        BuildCase{{"\t9"}, {}, Range + "\t9"}, BuildCase{{""}, {}, Range},
        BuildCase{{"+"}, {}, Range + "+"}, BuildCase{{"$"}, {}, Range + "$"},
        BuildCase{{"-$"}, {}, Range + "-$"}, BuildCase{{"+-5"}, {}, Range + "+-5"},
        // Order and gaps; the numbers are reported as converted.
        BuildCase{{"9", "5"}, {}, "Tab stop at 5 must exceed the previous tab stop at 9."},
        BuildCase{{"$10", "$10"}, {}, "Tab stop at 16 must exceed the previous tab stop at 16."},
        BuildCase{{"2", "300"},
                  {},
                  "Tab stop at 300 must not exceed previous tab stop at 2 by more than 255."},
        BuildCase{{"256"}, {0, 255}, ""},
        BuildCase{{"257"},
                  {},
                  "Tab stop at 257 must not exceed previous tab stop at 1 by more than 255."},
        BuildCase{{"256", "511"}, {0, 255, 510}, ""},
        BuildCase{{"256", "512"},
                  {},
                  "Tab stop at 512 must not exceed previous tab stop at 256 by more than 255."},
        BuildCase{{"32767"},
                  {},
                  "Tab stop at 32767 must not exceed previous tab stop at 1 by more than 255."},
        // The first bad argument is the one reported.
        BuildCase{{"5", "0", "x"}, {}, Range + "0"}));

std::vector<std::string> Numbered(int From, int Count) {
    std::vector<std::string> Texts;
    for (int I = 0; I < Count; ++I) {
        Texts.push_back(std::to_string(From + I));
    }
    return Texts;
}

TEST(BuildTabStops, TakesFortyNineStopsAndRefusesFifty) {
    for (const int Given : {49, 50, 300}) {
        const std::vector<std::string> Texts = Numbered(2, Given);
        TabStopTable Table;
        const std::string Message =
            Build(Table, std::vector<std::string_view>(Texts.begin(), Texts.end()));
        if (Given == 49) {
            ASSERT_EQ(Message, "");
            EXPECT_EQ(Table.Count, 50);
            EXPECT_EQ(Table.Stops[49], 49);
        } else {
            EXPECT_EQ(Message, "Too many tab stops: at most 49 may be given.");
        }
    }
    // A leading 1 does not count against the limit.
    const std::vector<std::string> Texts = Numbered(1, 50);
    TabStopTable Table;
    EXPECT_EQ(Build(Table, std::vector<std::string_view>(Texts.begin(), Texts.end())), "");
}

struct LookupCase {
    std::vector<uint16_t> Stops;
    uint16_t Column;
    uint16_t NextAfter;
    uint16_t AtOrAfter;
};

TEST(TabStopLookups, AnswerInsideAndBeyondTheTable) {
    const std::vector<LookupCase> Cases = {
        {{0, 8}, 0, 8, 0},
        {{0, 8}, 1, 7, 8},
        {{0, 8}, 7, 1, 8},
        {{0, 8}, 8, 8, 8},
        {{0, 8}, 9, 7, 16},
        {{0, 8}, 13, 3, 16},
        {{0, 8}, 32759, 1, 32760},
        {{0, 8}, 32760, 8, 32760},
        {{0, 8}, 32761, 7, 32767},
        {{0, 8}, 32767, 1, 32767},
        // User table 0, 4, 10: beyond 10 the stops go on every 6 columns.
        {{0, 4, 10}, 3, 1, 4},
        {{0, 4, 10}, 4, 6, 4},
        {{0, 4, 10}, 10, 6, 10},
        {{0, 4, 10}, 11, 5, 16},
        {{0, 4, 10}, 12, 4, 16},
        {{0, 4, 10}, 16, 6, 16},
        {{0, 4, 10}, 17, 5, 22},
        // A wide last gap near the end of the line.
        {{0, 255}, 32640, 255, 32640},
        {{0, 255}, 32641, 254, 32767},
        {{0, 255}, 32767, 128, 32767},
        // A full table runs out at 12495; the sequence goes on after it.
        {{0, 100, 355}, 355, 255, 355},
        {{0, 100, 355}, 356, 254, 610},
    };
    for (const LookupCase& Case : Cases) {
        const TabStopTable Table = MakeTable(Case.Stops);
        EXPECT_EQ(NextStopAfter(Table, Case.Column), Case.NextAfter) << "column " << Case.Column;
        EXPECT_EQ(StopAtOrAfter(Table, Case.Column), Case.AtOrAfter) << "column " << Case.Column;
    }
}

TEST(TabStopLookups, PrecomputedAnswersMatchTheScans) {
    std::mt19937 Rng(99);
    for (int Round = 0; Round < 40; ++Round) {
        const TabStopTable Table = RandomTable(Rng);
        for (unsigned Column = 0; Column <= MaxColumn; ++Column) {
            const auto C = static_cast<uint16_t>(Column);
            ASSERT_EQ(Table.Distance[C], NextStopAfter(Table, C)) << "column " << Column;
            const bool AtStop = (Table.StopMap[C / 8] >> (C % 8) & 1) != 0;
            ASSERT_EQ(AtStop, StopAtOrAfter(Table, C) == C) << "column " << Column;
        }
    }
}

} // namespace
