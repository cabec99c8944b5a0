// SPDX-License-Identifier: MIT
// The real program in contraction mode.
#include <gtest/gtest.h>

#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// The classic form with /T prints this message on standard output when it succeeds.
const std::string Completed = Said({"Contraction of spaces to tabs completed."});

// This is the reference contraction, with the default stops unless others are given.
std::string Contracted(const std::string& Input, const std::vector<uint16_t>& Stops = {0, 8}) {
    return ContractOracle(Input, MakeTable(Stops)).Output;
}

// Whole CR LF lines without spaces, exactly Size (at least 12) bytes.
std::string Filler(size_t Size) {
    // Each "abcdefghij\r\n" is 12 bytes. The loop stops while 12 to 23 bytes remain, which a last
    // line of k's and CR LF fills. For example, Size 30 gives one 12-byte line, then 16 k's and CR
    // LF.
    std::string Text;
    while (Size - Text.size() >= 24) {
        Text += "abcdefghij\r\n";
    }
    Text += std::string(Size - Text.size() - 2, 'k') + "\r\n";
    return Text;
}

struct SwitchCase {
    std::vector<std::string> Args;
    std::string Said;
    std::string Output; // expected output file, when one is left
};

// Only an exact "/T" or "/t" as the first argument selects contraction. A trailing "/T" is read as
// a tab stop. Every case, the failing ones included, exits with 0.
TEST_F(ProgramTest, TakesTheSwitchOnlyAsTheExactFirstArgument) {
    WriteFile(Dir / "in.txt", "        x\r\n");
    const std::vector<SwitchCase> Cases = {
        {{"/T", "in.txt", "out.txt"}, Completed, "\tx\r\n"},
        {{"/t", "in.txt", "out.txt"}, Completed, "\tx\r\n"},
        {{"-T", "in.txt", "out.txt"}, Said({"Input file not found: -T"}), ""},
        {{"/x", "in.txt", "out.txt"}, Said({"Input file not found: /x"}), ""},
        {{"/TT", "in.txt", "out.txt"}, Said({"Input file not found: /TT"}), ""},
        {{"in.txt", "out.txt", "/T"},
         Said({"Tab stop must be integer between 1 and 32767: /T"}),
         ""},
        {{"/T", "in.txt", "out.txt", "5"}, Completed, "\t\tx\r\n"},
    };
    for (const SwitchCase& Case : Cases) {
        SCOPED_TRACE(Case.Args[0] + " " + Case.Args[1]);
        fs::remove(Dir / "out.txt");
        const ProgramResult Result = Run(Case.Args);
        EXPECT_EQ(Result.Out, Case.Said);
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(fs::exists(Dir / "out.txt"), !Case.Output.empty());
        if (!Case.Output.empty()) {
            EXPECT_EQ(ReadFile(Dir / "out.txt"), Case.Output);
        }
    }
}

TEST_F(ProgramTest, ContractsRunsThatStraddleBlocksAndTheEnd) {
    const std::vector<std::string> Inputs = {
        // A run that crosses the end of the first input block and becomes tabs.
        Filler(32760) + "ab" + std::string(20, ' ') + "x\r\n",
        // A run written as spaces, of which one fits in the output buffer.
        Filler(32758) + "abcdefghi" + std::string(5, ' ') + "y\r\n" + Filler(100),
        // A run that becomes the last byte of the output buffer, and one that
        // becomes the first byte of the next.
        Filler(32755) + "abcdefghijkl" + std::string(4, ' ') + "y\r\n",
        Filler(32756) + "abcdefghijkl" + std::string(4, ' ') + "y\r\n",
        // Spaces still held back when the input ends.
        Filler(1000) + "abc   ",
        Filler(32760) + "abcdefghi" + std::string(5, ' '),
    };
    // Each input is cut at a different point around the 32768-byte block, and each must match the
    // reference contraction byte for byte.
    for (const std::string& Input : Inputs) {
        SCOPED_TRACE(Input.size());
        WriteFile(Dir / "in.txt", Input);
        EXPECT_EQ(Run({"/T", "in.txt", "out.txt"}).Out, Completed);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), Contracted(Input));
    }
}

TEST_F(ProgramTest, ALineTooLongWhileContractingDeletesTheOutput) {
    // The line has only 32764 bytes, yet the tab at column 32760 would carry it to stop 32768,
    // past the last column, 32767.
    WriteFile(Dir / "in.txt", std::string(32760, 'x') + "\tx\r\n");
    const ProgramResult Result = Run({"/T", "in.txt", "out.txt"});
    EXPECT_EQ(Result.Out,
              Said({"Error: Input line exceeds 32767 bytes.  Input is probably not a text file."}));
    EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

// Source-like CR LF text indented with tabs on some lines and spaces on others.
std::string SourceText() {
    // The fixed seed makes the same text on every run.
    std::mt19937 Rng(7);
    const std::vector<std::string> Words = {"if",   "(count", "==", "0)", "return", "value;", "/*",
                                            "note", "*/",     "x",  "=",  "y",      "+",      "1;"};
    std::string Text;
    for (int Line = 0; Line < 6000; ++Line) {
        const unsigned Depth = Rng() % 5;
        Text += Rng() % 2 == 0 ? std::string(Depth, '\t') : std::string(4 * Depth, ' ');
        for (unsigned Word = Rng() % 8; Word > 0; --Word) {
            Text += Words[Rng() % Words.size()];
            Text += Rng() % 6 == 0 ? "\t" : Rng() % 5 == 0 ? "   " : " ";
        }
        Text += "\r\n";
    }
    return Text;
}

// Expanding both the original and its contraction must give identical files. This shows that
// contraction keeps the layout, and the contracted file must also be smaller.
TEST_F(ProgramTest, ContractingKeepsWhatExpansionShows) {
    WriteFile(Dir / "in.txt", SourceText());
    for (const std::vector<std::string>& Stops : std::vector<std::vector<std::string>>{
             {}, {"5"}, {"1", "3", "9", "17"}, {"4", "30", "$40"}}) {
        std::vector<std::string> Contract = {"/T", "in.txt", "tabs.txt"};
        std::vector<std::string> ExpandBoth[2] = {{"in.txt", "a.txt"}, {"tabs.txt", "b.txt"}};
        Contract.insert(Contract.end(), Stops.begin(), Stops.end());
        ASSERT_EQ(Run(Contract).Out, Completed);
        for (std::vector<std::string>& Expand : ExpandBoth) {
            Expand.insert(Expand.end(), Stops.begin(), Stops.end());
            ASSERT_EQ(Run(Expand).Out, Said({"Tab expansion completed."}));
        }
        EXPECT_EQ(ReadFile(Dir / "a.txt"), ReadFile(Dir / "b.txt"));
        EXPECT_LT(fs::file_size(Dir / "tabs.txt"), fs::file_size(Dir / "a.txt"));
    }
}

// The classic form reports a full device on standard output. The last check confirms that
// /dev/full is still a character device afterwards.
TEST_F(ProgramTest, ContractingAFullDeviceIsReportedAndKept) {
    std::string Input;
    for (int Line = 0; Line < 4000; ++Line) {
        Input += "        x  y\r\n";
    }
    WriteFile(Dir / "in.txt", Input);
    const ProgramResult Result = Run({"/T", "in.txt", "/dev/full"});
    EXPECT_EQ(Result.Out, Said({"Ran out of space on disk writing output file."}));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

} // namespace
