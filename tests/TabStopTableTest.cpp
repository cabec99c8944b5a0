// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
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

// Every column's Distance and StopMap bit against the scanning lookups.
void ExpectLookupsMatchTheScans(const TabStopTable& Table) {
    const StopLookups& Lookups = LookupsOf(Table);
    for (unsigned Column = 0; Column <= MaxColumn; ++Column) {
        const auto C = static_cast<uint16_t>(Column);
        ASSERT_EQ(Lookups.Distance[C], NextStopAfter(Table, C)) << "column " << Column;
        const bool AtStop = (Lookups.StopMap[C / 8] >> (C % 8) & 1) != 0;
        ASSERT_EQ(AtStop, StopAtOrAfter(Table, C) == C) << "column " << Column;
    }
    // The engines read 8 bytes from the byte of any column up to MaxColumn + 1.
    for (int Byte = (MaxColumn + 1) / 8; Byte < (MaxColumn + 1) / 8 + 8; ++Byte) {
        ASSERT_EQ(Lookups.StopMap[Byte], 0) << "byte " << Byte;
    }
}

TEST(TabStopLookups, PrecomputedAnswersMatchTheScans) {
    std::mt19937 Rng(99);
    for (int Round = 0; Round < 40; ++Round) {
        ExpectLookupsMatchTheScans(RandomTable(Rng));
    }
}

// Entries 0, Gap, 2 * Gap, ... (Count of them).
std::vector<uint16_t> Evenly(int Gap, int Count) {
    std::vector<uint16_t> Stops;
    for (int I = 0; I < Count; ++I) {
        Stops.push_back(static_cast<uint16_t>(I * Gap));
    }
    return Stops;
}

TEST(TabStopLookups, MatchTheScansAtTheLimits) {
    std::vector<uint16_t> NarrowThenWide = Evenly(1, 49);
    NarrowThenWide.push_back(48 + 255);
    const std::vector<std::vector<uint16_t>> Tables = {
        {0, 1},          // a stop on every column
        {0, 255},        // the widest gap from the margin
        {0, 7},          // a gap that shares no factor with a byte's 8 bits
        {0, 8, 16},      // the default's stops, written out
        {0, 1, 256},     // the widest gap after the narrowest
        {0, 200, 201},   // a gap of 1 far to the right
        Evenly(255, 50), // a full table reaching 12495
        Evenly(1, 50),   // a full table of narrow gaps
        NarrowThenWide,
    };
    for (const std::vector<uint16_t>& Stops : Tables) {
        SCOPED_TRACE(testing::PrintToString(Stops));
        ExpectLookupsMatchTheScans(MakeTable(Stops));
    }
}

TEST(TabStopLookups, DefaultTableNeedsNothingWorkedOut) {
    for (const std::vector<std::string_view>& Stops :
         {std::vector<std::string_view>{}, {"1"}, {"9"}, {"1", "9"}}) {
        TabStopTable Table;
        ASSERT_EQ(Build(Table, Stops), "");
        ExpectLookupsMatchTheScans(Table);
        // Its lookups are built into the program; its own storage is unused.
        EXPECT_TRUE(Table.BuiltInLookups);
    }
    TabStopTable Table;
    ASSERT_EQ(Build(Table, {"5"}), "");
    EXPECT_FALSE(Table.BuiltInLookups);
    ExpectLookupsMatchTheScans(Table);
}

TEST(TabStopLookups, CopyReadsItsOwnLookups) {
    const std::vector<uint16_t> Stops = {0, 3, 10};
    auto Original = std::make_unique<TabStopTable>(MakeTable(Stops));
    const TabStopTable Copied(*Original);
    TabStopTable Assigned = MakeTable({0, 8});
    Assigned = *Original;
    TabStopTable Default = *Original;
    Default = MakeTable({0, 8});
    // What the copies were made from changes, then goes away.
    *Original = MakeTable({0, 5});
    Original.reset();
    for (const TabStopTable* Copy :
         std::initializer_list<const TabStopTable*>{&Copied, &Assigned}) {
        EXPECT_EQ(std::vector<uint16_t>(Copy->Stops, Copy->Stops + Copy->Count), Stops);
        ExpectLookupsMatchTheScans(*Copy);
    }
    ExpectLookupsMatchTheScans(Default);
    EXPECT_TRUE(Default.BuiltInLookups);
}

} // namespace
