// SPDX-License-Identifier: MIT
// Standard input and output as the files ("-"): through pipes, a regular
// file as standard output (appended to, never emptied), the file named "-",
// and the input named again through them.
#include <gtest/gtest.h>

#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// The standard output expected when a conversion between named files succeeds, as Said builds it
// from its one line.
const std::string Completed = Said({"Tab expansion completed."});
// 32767 is the widest line in columns; the tests pass it with a run of 40000 bytes and no line
// end.
const std::string LineTooLong =
    "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";

// The expected output of expanding Input with the default table {0, 8}, which puts stops every 8
// columns: "a\tb\r\n" becomes "a       b\r\n".
std::string Expanded(const std::string& Input) {
    return ExpandOracle(Input, MakeTable({0, 8})).Output;
}

// One run whose input and output are named "-", so that they are standard input and standard
// output.
struct PipeCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    std::string Out; // standard output
    std::string Err;
    int Status;
    // Compared with ReadFile of out.txt, which is removed before each case, so "" stands for a run
    // that writes no file.
    std::string File; // out.txt afterwards; empty when there is none
    // Set for a run that stops partway, where any start of Out, even none of it, is accepted.
    bool Partial;     // Out is only the start of what is shown
};

// Compares long texts without printing them whole.
testing::AssertionResult SameText(const std::string& Got, const std::string& Wanted) {
    // Equal texts need no message, so the scan below runs only on a mismatch.
    if (Got == Wanted) {
        return testing::AssertionSuccess();
    }
    size_t At = 0;
    // At ends at the first differing byte, or at the shorter length when one text begins the
    // other.
    while (At < Got.size() && At < Wanted.size() && Got[At] == Wanted[At]) {
        ++At;
    }
    return testing::AssertionFailure() << Got.size() << " bytes where " << Wanted.size()
                                       << " were expected, first difference at " << At;
}

// Standard input carries the input and standard output is read back, in every mode and on failure.
TEST_F(ProgramTest, ConvertsBetweenPipes) {
    const std::string Input = TabIndentedText(200000);
    // Contracting in.txt: the eight spaces before x reach the stop at column 8 and become one tab,
    // while the two spaces after x end at column 11, short of the next stop at 16, so they stay.
    const std::string Contract = "\tx  y\r\n";
    // With /S:5 the eight spaces become two tabs, so the stops fall every four columns; the
    // failing case appends a 40000-byte line, so only the start of its expansion can come out.
    const std::vector<PipeCase> Cases = {
        {"both", {"-", "-"}, Input, Expanded(Input), "", 0, "", false},
        {"both, contracting with stops",
         {"/T", "/S:5", "-", "-"},
         "        x  y\r\n",
         "\t\tx  y\r\n",
         "",
         0,
         "",
         false},
        {"standard input to a file",
         {"-", "out.txt"},
         Input,
         "",
         "",
         0,
         Expanded(Input),
         false},
        {"a file to standard output",
         {"/T", "in.txt", "-"},
         "",
         Contract,
         "",
         0,
         "",
         false},
        {"empty", {"-", "-"}, "", "", "", 0, "", false},
        // What was converted before the failure is out; the status tells.
        {"failing",
         {"-", "-"},
         Input + std::string(40000, 'x'),
         Expanded(Input + std::string(40000, 'x')),
         FilterSaid({LineTooLong}),
         1,
         "",
         true},
    };
    // The input of the case that names in.txt and writes to standard output.
    WriteFile(Dir / "in.txt", "        x  y\r\n");
    for (const PipeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Without this, a case that writes no file would read the file an earlier case left.
        fs::remove(Dir / "out.txt");
        const ProgramResult Result = RunWithInput(Case.Args, Case.Input);
        EXPECT_TRUE(
            SameText(Result.Out, Case.Partial ? Case.Out.substr(0, Result.Out.size()) : Case.Out));
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_TRUE(SameText(ReadFile(Dir / "out.txt"), Case.File));
    }
}

struct RedirectCase {
    const char* Name;
    // With false the file is opened as > opens it, which empties it before the run.
    bool Append;        // standard output opened as >> opens it
    std::string Before; // the file's contents before the run
    std::string Input;
    std::string Err;
    int Status;
    // When false, the converted part only has to begin the full expansion.
    bool Complete; // all of the converted input is there
};

// Standard output is a regular file; whatever the run writes must come after the bytes the file
// already held.
TEST_F(ProgramTest, NeverEmptiesARegularFileAsStandardOutput) {
    const std::string Input = TabIndentedText(100000);
    const std::string Failing = Input + std::string(40000, 'x');
    const std::vector<RedirectCase> Cases = {
        {">", false, "", Input, "", 0, true},
        {">>", true, "log line\n", Input, "", 0, true},
        {">> failing", true, "log line\n", Failing, FilterSaid({LineTooLong}), 1, false},
    };
    WriteFile(Dir / "in.txt", "");
    for (const RedirectCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Case.Input);
        // Seeds the output file; the >> cases give it a line that must survive.
        WriteFile(Dir / "stdout.txt", Case.Before);
        RunOptions Options;
        Options.StandardOutput = (Dir / "stdout.txt").string();
        Options.AppendOutput = Case.Append;
        // in.txt is the input and "-" sends the output to stdout.txt.
        const ProgramResult Result = Run({"in.txt", "-"}, Options);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        const std::string After = ReadFile(Dir / "stdout.txt");
        // An ASSERT, since the rest of the check cuts the file at Before's length and means
        // nothing if those bytes changed.
        ASSERT_EQ(After.substr(0, Case.Before.size()), Case.Before);
        // Only what the run appended.
        const std::string Data = After.substr(Case.Before.size());
        const std::string Whole = Expanded(Case.Input);
        EXPECT_TRUE(SameText(Data, Case.Complete ? Whole : Whole.substr(0, Data.size())));
    }
}

// A bare "-" names a standard stream, so a file really called "-" is reached through a path.
TEST_F(ProgramTest, ReachesAFileNamedDashAsDotSlashDash) {
    WriteFile(Dir / "-", "a\tb\r\n");
    EXPECT_EQ(Run({"./-", "out.txt"}).Out, Completed);
    EXPECT_EQ(ReadFile(Dir / "out.txt"), "a       b\r\n");
    fs::remove(Dir / "-");
    WriteFile(Dir / "in.txt", "a\tb\r\n");
    // The stop argument 5 puts a stop at column 4, so the tab after a becomes three spaces.
    EXPECT_EQ(Run({"in.txt", "./-", "5"}).Out, Completed);
    EXPECT_EQ(ReadFile(Dir / "-"), "a   b\r\n");
}

struct SameCase {
    const char* Name;
    std::vector<std::string> Args;
    bool InputFromFile;  // standard input reads in.txt
    bool OutputToFile;   // standard output appends to in.txt
    // The output argument as given, which is the name the message reports.
    std::string Refused; // the name in the message
};

TEST_F(ProgramTest, RefusesTheInputAsItsOwnOutputThroughTheStandardFiles) {
    const std::string Input = "a\tb\r\n";
    const std::vector<SameCase> Cases = {
        {"< in.txt", {"-", "in.txt"}, true, false, "in.txt"},
        {">> in.txt", {"in.txt", "-"}, false, true, "-"},
        {"< in.txt >> in.txt", {"-", "-"}, true, true, "-"},
    };
    for (const SameCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Written again for each case, so each case starts from the same bytes.
        WriteFile(Dir / "in.txt", Input);
        RunOptions Options;
        Options.Seconds = 20;
        if (Case.InputFromFile) {
            // Standard input reads in.txt, as "< in.txt" would.
            Options.StandardInput = (Dir / "in.txt").string();
        }
        if (Case.OutputToFile) {
            Options.StandardOutput = (Dir / "in.txt").string();
            // Appending keeps in.txt's bytes, so the final check that it is unchanged shows the
            // program wrote nothing into it.
            Options.AppendOutput = true;
        }
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Err,
                  FilterSaid({"Output file is the same as the input file: " + Case.Refused}));
        EXPECT_EQ(Result.Status, 1);
        // The refusal comes before any output, so the input is left whole.
        EXPECT_EQ(ReadFile(Dir / "in.txt"), Input);
    }
}

struct ClosedPipeCase {
    const char* Name;
    // 0 when no signal is ignored.
    int IgnoredSignal; // a signal the caller started the program with ignored
    // The cases write an ending by a signal as 1000 plus its number.
    int Status;
    std::string Err;
};

TEST_F(ProgramTest, EndsLikeAFilterWhenStandardOutputIsClosed) {
    // Big enough that the output cannot all fit in a pipe's buffer, so the program must write
    // after the read end is gone.
    WriteFile(Dir / "in.txt", TabIndentedText(300000));
    const std::vector<ClosedPipeCase> Cases = {
        {"as after | head", 0, 1000 + SIGPIPE, ""},
        {"SIGPIPE ignored by the caller", SIGPIPE, 1,
         FilterSaid({"Error writing output file. (Broken pipe)"})},
    };
    for (const ClosedPipeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        RunOptions Options;
        Options.IgnoredSignal = Case.IgnoredSignal;
        Options.Seconds = 20;
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"/U", "in.txt", "-"}, OutFd, ErrFd, Options);
        // Closing the read end before reading makes the program's next write raise SIGPIPE, or
        // fail with EPIPE when that signal is ignored.
        close(OutFd);
        // -1, since standard output was already closed here.
        const ProgramResult Result = FinishProgram(Child, -1, ErrFd);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_EQ(Result.Err, Case.Err);
    }
}

TEST_F(ProgramTest, ReadsATerminalLikeAnyInput) {
    // The main side of a new pseudo-terminal; grantpt and unlockpt must succeed before its other
    // side can be opened by name.
    const int Terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(Terminal, 0);
    ASSERT_EQ(grantpt(Terminal), 0);
    ASSERT_EQ(unlockpt(Terminal), 0);
    RunOptions Options;
    // ptsname names the other side, which becomes the program's standard input.
    Options.StandardInput = ptsname(Terminal);
    Options.Seconds = 20;
    int OutFd = -1;
    int ErrFd = -1;
    const pid_t Child = StartProgram(Dir, {"-", "-"}, OutFd, ErrFd, Options);
    // Two lines as typed, then Ctrl-D at the start of a line.
    const std::string Typed = "a\tb\nc\td\n\x04";
    // One write to the main side; the terminal hands the program the two lines and then the end.
    ASSERT_EQ(write(Terminal, Typed.data(), Typed.size()), static_cast<ssize_t>(Typed.size()));
    const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
    // Closed only after the program has ended, so its input stays open while it reads.
    close(Terminal);
    // A line feed ends a line in a filter: c is in column 0 again.
    EXPECT_EQ(Result.Out, "a       b\nc       d\n");
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Status, 0);
}

} // namespace
