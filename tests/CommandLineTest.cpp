// SPDX-License-Identifier: MIT
// The command line through the real program: help and version, the switch
// group, /S: stops, the exit status of each form, and the note on text
// without carriage returns.
#include <gtest/gtest.h>

#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// The classic form reports through Said on standard output. The switch forms report through
// FilterSaid on standard error.
const std::string Expanded = Said({"Tab expansion completed."});
const std::string Contracted = Said({"Contraction of spaces to tabs completed."});

// std::getline drops each newline, and a trailing newline does not add an empty last line. So
// "a\nb\n" gives two lines.
std::vector<std::string> LinesOf(const std::string& Text) {
    std::vector<std::string> Lines;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) {
        Lines.push_back(Line);
    }
    return Lines;
}

// All three spellings must print the same text that --help prints. That text must fit a 24-line,
// 79-column screen and name every form, switch and exit status.
TEST_F(ProgramTest, HelpIsTheSoleArgumentAndFitsAScreen) {
    const std::string Help = Run({"--help"}).Out;
    for (const std::string Arg : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(Arg);
        const ProgramResult Result = Run({Arg});
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Err, "");
        EXPECT_EQ(Result.Out, Help);
    }
    const std::vector<std::string> Lines = LinesOf(Help);
    EXPECT_LE(Lines.size(), 24u);
    for (const std::string& Line : Lines) {
        EXPECT_LE(Line.size(), 79u) << Line;
    }
    for (const std::string Wanted :
         {"tabconv [/T] INPUT OUTPUT [STOP...]", "[SWITCH...] /R FILE...", "--version", "/S:LIST",
          "/U ", "/L ", "1-based", "expand -t 4", "standard error", "1 failure",
          "2 bad command line", " - - ", "find . -name '*.c' -print0 | xargs -0 tabconv /R /S:5",
          "|| "}) {
        EXPECT_NE(Help.find(Wanted), std::string::npos) << Wanted;
    }
}

// Version output is exactly two lines: the program name with TABCONV_VERSION, then a line that
// mentions the licence.
TEST_F(ProgramTest, VersionIsTheSoleArgument) {
    for (const std::string Arg : {"--version", "-V"}) {
        const ProgramResult Result = Run({Arg});
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Err, "");
        const std::vector<std::string> Lines = LinesOf(Result.Out);
        ASSERT_EQ(Lines.size(), 2u);
        EXPECT_EQ(Lines[0], "tabconv " TABCONV_VERSION);
        EXPECT_NE(Lines[1].find("MIT licence"), std::string::npos);
    }
}

// Text with tabs at many columns, CR LF.
std::string TabbedText() {
    // Line % 7 leading a's and Line % 13 b's shift the first two tabs, so the tabs start at many
    // different columns.
    std::string Text;
    for (int Line = 0; Line < 200; ++Line) {
        Text += std::string(static_cast<size_t>(Line % 7), 'a') + "\t" +
                std::string(static_cast<size_t>(Line % 13), 'b') + "\tc\t\td\r\n";
    }
    return Text;
}

// An empty Output means out.txt must not exist after the run, as checked below.
struct FormCase {
    std::vector<std::string> Args;
    std::string Out;
    std::string Err;
    int Status;
    std::string Output; // out.txt afterwards; empty when there is none
};

// /S:5 is 1-based, so the stops fall every 4 columns. In Expand4, x sits at column 8 and the tab
// moves to column 12, giving 3 spaces. With the default stops the tab moves to 16, giving 7
// spaces. Contract4 turns the 8 leading spaces into tabs at 4 and 8.
TEST_F(ProgramTest, TakesSwitchesBeforeTheFirstFileName) {
    // Eight spaces, x, a tab, b: with stops every 4 columns (/S:5) the tab
    // gives 3 spaces.
    WriteFile(Dir / "in.txt", "        x\tb\r\n");
    const std::string Expand8 = "        x       b\r\n";
    const std::string Expand4 = "        x   b\r\n";
    const std::string Contract8 = "\tx\tb\r\n";
    const std::string Contract4 = "\t\tx\tb\r\n";
    const std::string Missing = "Input file not found: ";
    // Only the forms other than the classic one give the system's reason.
    const std::string NoFile = " (No such file or directory)";
    // A missing input in the classic form is said on standard output with status 0. A switch form
    // says it on standard error with status 1 and adds the system's reason.
    const std::vector<FormCase> Cases = {
        {{"/T", "in.txt", "out.txt"}, Contracted, "", 0, Contract8},
        {{"/T", "in.txt", "out.txt", "5"}, Contracted, "", 0, Contract4},
        {{"/S:5", "in.txt", "out.txt"}, "", "", 0, Expand4},
        {{"/s:5", "/t", "in.txt", "out.txt"}, "", "", 0, Contract4},
        {{"/T", "/S:5", "in.txt", "out.txt"}, "", "", 0, Contract4},
        {{"/T", "/T", "in.txt", "out.txt"}, "", "", 0, Contract8},
        {{"/U", "in.txt", "out.txt"}, "", "", 0, Expand8},
        {{"/u", "/T", "in.txt", "out.txt", "5"}, "", "", 0, Contract4},
        // Anything else is a file name, as it always was.
        {{"/x", "in.txt", "out.txt"}, Said({Missing + "/x"}), "", 0, ""},
        {{"/S:5", "/x", "out.txt"}, "", FilterSaid({Missing + "/x" + NoFile}), 1, ""},
        {{"/S:5", "-T", "out.txt"}, "", FilterSaid({Missing + "-T" + NoFile}), 1, ""},
        {{"/S:5", "/TT", "out.txt"}, "", FilterSaid({Missing + "/TT" + NoFile}), 1, ""},
        {{"/S:5", "//T", "out.txt"}, "", FilterSaid({Missing + "//T" + NoFile}), 1, ""},
        {{"/S5", "in.txt", "out.txt"}, Said({Missing + "/S5"}), "", 0, ""},
        // Help and version only alone.
        {{"--help", "out.txt"}, Said({Missing + "--help"}), "", 0, ""},
        {{"-V", "in.txt", "out.txt"}, Said({Missing + "-V"}), "", 0, ""},
    };
    for (const FormCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        // The old output is removed first, so the existence check reflects only this run.
        fs::remove(Dir / "out.txt");
        const ProgramResult Result = Run(Case.Args);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), Case.Output);
        EXPECT_EQ(fs::exists(Dir / "out.txt"), !Case.Output.empty());
    }
}

struct BadCase {
    std::vector<std::string> Args;
    std::string Err;
};

// Every malformed command line must print nothing on standard output and exit with 2. It must also
// leave both the input and the "keep me" output unchanged.
TEST_F(ProgramTest, ABadCommandLineEndsWithStatusTwoAndTouchesNothing) {
    const std::string Range = "Tab stop must be integer between 1 and 32767: ";
    // The list "/S:2" followed by 3 through 51 holds 50 stops, one more than the 49 allowed. It
    // starts at 2 because a first stop of 1 would be skipped as the left margin.
    std::string FiftyStops = "/S:2";
    for (int Stop = 3; Stop <= 51; ++Stop) {
        FiftyStops += "," + std::to_string(Stop);
    }
    // The /R cases report as a bare line ending in "\n", not through FilterSaid.
    const std::vector<BadCase> Cases = {
        {{"/U"}, FilterSaid({"Must specify an input file and an output file."})},
        {{"/U", "in.txt"}, FilterSaid({"Must specify an input file and an output file."})},
        {{"-"}, FilterSaid({"Must specify an input file and an output file."})},
        {{"/T", "-"}, FilterSaid({"Must specify an input file and an output file."})},
        {{"/S:5", "in.txt", "out.txt", "9"}, FilterSaid({"Tab stops given twice."})},
        {{"/S:5", "/S:5", "in.txt", "out.txt"}, FilterSaid({"Tab stops given twice."})},
        {{"/S:0", "in.txt", "out.txt"}, FilterSaid({Range + "0"})},
        {{"/S:", "in.txt", "out.txt"}, FilterSaid({Range})},
        {{"/S:5,", "in.txt", "out.txt"}, FilterSaid({Range})},
        {{"/S:5,,9", "in.txt", "out.txt"}, FilterSaid({Range})},
        {{"/S:9,5", "in.txt", "out.txt"},
         FilterSaid({"Tab stop at 5 must exceed the previous tab stop at 9."})},
        {{"/S:2,300", "in.txt", "out.txt"},
         FilterSaid({"Tab stop at 300 must not exceed previous tab stop at 2 by more than 255."})},
        {{FiftyStops, "in.txt", "out.txt"}, FilterSaid({"Too many tab stops: at most 49 may be given."})},
        {{"/L", "in.txt", "out.txt", "x"}, FilterSaid({Range + "x"})},
        {{"-", "out.txt", "-t", "4"}, FilterSaid({Range + "-t"})},
        {{"/R"}, "Must specify at least one file to convert in place.\n"},
        {{"/T", "/r"}, "Must specify at least one file to convert in place.\n"},
        {{"/R", "in.txt", "-"}, "Standard input (-) cannot be converted in place.\n"},
        {{"/R", "/S:5", "/S:6", "in.txt"}, "Tab stops given twice.\n"},
        {{"/R", "/S:x", "in.txt"}, Range + "x\n"},
    };
    const std::string Input = "a\tb\r\n";
    for (const BadCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        // Both files are rewritten before each case, so damage done by one case cannot hide or
        // cause a failure in the next.
        WriteFile(Dir / "in.txt", Input);
        WriteFile(Dir / "out.txt", "keep me");
        // Standard input is supplied so that the cases naming "-" have something to read.
        const ProgramResult Result = RunWithInput(Case.Args, Input);
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, 2);
        EXPECT_EQ(ReadFile(Dir / "in.txt"), Input);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), "keep me");
    }
}

// A filter that fails exits with 1 and never leaves out.txt behind. The failures cover a missing
// input, a 40000-byte line over the 32767 limit, input and output naming the same file, and a
// device with no space left.
TEST_F(ProgramTest, AFilterThatFailsEndsWithStatusOne) {
    WriteFile(Dir / "long.txt", std::string(40000, 'x') + "\r\n");
    WriteFile(Dir / "good.txt", TabbedText());
    const std::vector<FormCase> Cases = {
        {{"/U", "missing.txt", "out.txt"},
         "",
         FilterSaid({"Input file not found: missing.txt (No such file or directory)"}),
         1,
         ""},
        {{"/S:8", "long.txt", "out.txt"},
         "",
         FilterSaid({"Error: Input line exceeds 32767 bytes.  Input is probably not a text file."}),
         1,
         ""},
        {{"/T", "/S:8", "long.txt", "long.txt"},
         "",
         FilterSaid({"Output file is the same as the input file: long.txt"}),
         1,
         ""},
        {{"/S:8", "good.txt", "/dev/full"},
         "",
         FilterSaid({"Ran out of space on disk writing output file. (No space left on device)"}),
         1,
         ""},
    };
    for (const FormCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        const ProgramResult Result = Run(Case.Args);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
    }
}

struct StopListCase {
    std::string List;
    std::vector<std::string> Stops;
};

// /S:LIST must convert exactly as the same stops given after the file names in the classic form.
// This holds for leading spaces, signs and "$" hexadecimal, and for a first stop of 1, which
// stands for the left margin.
TEST_F(ProgramTest, AStopListGivesTheStopsOfTheClassicForm) {
    WriteFile(Dir / "in.txt", TabbedText());
    const std::vector<StopListCase> Cases = {
        {"5", {"5"}},
        {"5,11", {"5", "11"}},
        {"$9", {"$9"}},
        {"1,5", {"1", "5"}},
        {" 7,+12", {" 7", "+12"}},
        {"-$FFFFFFF8", {"-$FFFFFFF8"}},
        {"3,7,20,21", {"3", "7", "20", "21"}},
    };
    for (const StopListCase& Case : Cases) {
        SCOPED_TRACE(Case.List);
        for (const bool Contract : {false, true}) {
            std::vector<std::string> Listed = {"/S:" + Case.List, "in.txt", "a.txt"};
            std::vector<std::string> Classic = {"in.txt", "b.txt"};
            if (Contract) {
                Listed.insert(Listed.begin(), "/T");
                Classic.insert(Classic.begin(), "/T");
            }
            Classic.insert(Classic.end(), Case.Stops.begin(), Case.Stops.end());
            // The switch form prints nothing on success, so only its status is checked. The
            // classic form is checked by its completion message.
            ASSERT_EQ(Run(Listed).Status, 0);
            ASSERT_EQ(Run(Classic).Out, Contract ? Contracted : Expanded);
            EXPECT_EQ(ReadFile(Dir / "a.txt"), ReadFile(Dir / "b.txt"));
        }
    }
}

struct HintCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    bool Hint;
};

// The note goes to standard error only in the classic form, and only when no carriage return
// appears anywhere in the input.
TEST_F(ProgramTest, NotesTextWithoutCarriageReturnsInTheClassicForm) {
    const std::string Note =
        "Note: no carriage returns in in.txt; with /U a line feed also ends a line.\n";
    // About 40000 bytes of "a\n" come before the only CR LF, so the CR lies past the first block.
    // Getting no note here shows that the whole input is searched.
    std::string CrInSecondBlock;
    while (CrInSecondBlock.size() < 40000) {
        CrInSecondBlock += "a\n";
    }
    CrInSecondBlock += "\r\n";
    const std::vector<HintCase> Cases = {
        {"line feeds alone", {"in.txt", "out.txt"}, "a\tb\nc\n", true},
        {"line feeds alone, contracting", {"/T", "in.txt", "out.txt"}, "a       b\n", true},
        {"CR LF", {"in.txt", "out.txt"}, "a\tb\r\nc\r\n", false},
        {"a CR in the second block", {"in.txt", "out.txt"}, CrInSecondBlock, false},
        {"no line end", {"in.txt", "out.txt"}, "a\tb", false},
        {"empty", {"in.txt", "out.txt"}, "", false},
        {"a filter", {"/S:9", "in.txt", "out.txt"}, "a\tb\n", false},
        {"a failed run", {"in.txt", "out.txt"}, std::string(40000, 'x') + "\n", false},
    };
    for (const HintCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Case.Input);
        const ProgramResult Result = Run(Case.Args);
        // Every case ends with status 0, the failed run included, because these are all classic
        // forms or a filter that succeeds.
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Err.find("Note:") != std::string::npos, Case.Hint);
        if (Case.Hint) {
            // When the first argument is "/T", the run contracts, so the contraction message is
            // expected.
            EXPECT_EQ(Result.Out, Case.Args[0] == "/T" ? Contracted : Expanded);
            EXPECT_EQ(Result.Err, Note);
        }
    }
}

struct ModeCase {
    std::vector<std::string> Switches;
    std::string Input;
    std::string Output;
};

// Without /U, each "1234\t9\n" adds 9 columns to one long line: 4000 × 9 = 36000, which is over
// 32767. With /U, each line ends at its LF.
TEST_F(ProgramTest, TakesUnixLineEndsAndLeadingBlanksFromTheSwitches) {
    // 4000 short LF lines: one line of 36000 columns without /U.
    std::string Lines;
    for (int Line = 0; Line < 4000; ++Line) {
        Lines += "1234\t9\n";
    }
    std::string Expanded4000;
    for (int Line = 0; Line < 4000; ++Line) {
        Expanded4000 += "1234    9\n";
    }
    // /L converts only the leading blanks; later tabs and spaces stay as they are. /W counts
    // columns rather than bytes. In the first /W case, the 5 bytes before the tab take 4 columns,
    // so the tab becomes 4 spaces. In the second, 6 bytes and 4 spaces reach stop 8, so they
    // become one tab.
    const std::vector<ModeCase> Cases = {
        {{"/U"}, "ab\tc\nd\te\n", "ab      c\nd       e\n"},
        {{"/U"}, Lines, Expanded4000},
        {{"/U"}, "a\tb\r\nc\td\r\n", "a       b\r\nc       d\r\n"},
        {{"/L"}, "\ta\tb\r\n \t c\td\r\n", "        a\tb\r\n         c\td\r\n"},
        {{"/U", "/L"}, "\tx\ty\n\t\n", "        x\ty\n        \n"},
        {{"/T", "/U", "/L"}, "        x       y\n   z  \n", "\tx       y\n   z  \n"},
        {{"/t", "/l", "/u", "/S:5"}, "        x    y\n", "\t\tx    y\n"},
        {{"/W"}, "caf\xC3\xA9\tx\r\n", "caf\xC3\xA9    x\r\n"},
        {{"/w", "/T", "/U"}, "\xE6\x97\xA5\xE6\x9C\xAC    x\n", "\xE6\x97\xA5\xE6\x9C\xAC\tx\n"},
    };
    for (const ModeCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Switches) + " " + Case.Input.substr(0, 20));
        std::vector<std::string> Args = Case.Switches;
        Args.push_back("-");
        Args.push_back("-");
        const ProgramResult Result = RunWithInput(Args, Case.Input);
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(Result.Out, Case.Output);
        // In place, the same.
        WriteFile(Dir / "f.txt", Case.Input);
        std::vector<std::string> InPlace = Case.Switches;
        InPlace.push_back("/R");
        InPlace.push_back("f.txt");
        EXPECT_EQ(Run(InPlace).Status, 0);
        EXPECT_EQ(ReadFile(Dir / "f.txt"), Case.Output);
    }
}

} // namespace
