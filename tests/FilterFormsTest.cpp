// SPDX-License-Identifier: MIT
// Every form but the classic one behaves as a Unix filter: a line feed ends a
// line, nothing is said on success, and input from a pipe, a FIFO or a
// terminal is converted as it comes. Then what every form owes its caller:
// closed standard descriptors, and messages that never land in the data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

struct LineFeedCase {
    const char* Name;
    std::vector<std::string> Args; // - - reads Input from a pipe; f.c is converted in place
    std::string Input;
    std::string Output;
};

TEST_F(ProgramTest, ALineFeedEndsALineInEveryFormButTheClassicOne) {
    const std::string Tabbed = "\tx\n\ty\n";
    const std::vector<LineFeedCase> Cases = {
        {"a filter of two files", {"/S:5", "in.txt", "out.txt"}, Tabbed, "    x\n    y\n"},
        {"a pipe", {"-", "-"}, Tabbed, "        x\n        y\n"},
        {"/U changes nothing", {"/U", "-", "-"}, Tabbed, "        x\n        y\n"},
        {"contracting", {"/T", "/S:5", "-", "-"}, "        x\n        y\n", "\t\tx\n\t\ty\n"},
        {"leading blanks", {"/L", "-", "-"}, "\tx\ty\n\tz\n", "        x\ty\n        z\n"},
        {"display widths", {"/W", "-", "-"}, "\xE6\x97\xA5\tx\n\ty\n",
         "\xE6\x97\xA5      x\n        y\n"},
        // README's own example: find ... | xargs -0 tabconv /R /S:5
        {"in place", {"/R", "/S:5", "f.c"}, "int f() {\n\treturn 1;\n}\n",
         "int f() {\n    return 1;\n}\n"},
        // The classic form keeps its rule: a LF leaves the column as it was.
        {"the classic form", {"in.txt", "out.txt"}, Tabbed, "        x\n       y\n"},
    };
    for (const LineFeedCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Case.Input);
        WriteFile(Dir / "f.c", Case.Input);
        const ProgramResult Result = RunWithInput(Case.Args, Case.Input);
        EXPECT_EQ(Result.Status, 0);
        const std::string& Last = Case.Args.back();
        const std::string Output = Last == "-"         ? Result.Out
                                   : Last == "out.txt" ? ReadFile(Dir / "out.txt")
                                                       : ReadFile(Dir / "f.c");
        EXPECT_EQ(Output, Case.Output);
    }
}

struct SilenceCase {
    std::vector<std::string> Args;
    std::string Out;
    std::string Err;
};

TEST_F(ProgramTest, AFilterSaysNothingWhenAllGoesWell) {
    const std::string Input = "a\tb\r\n";
    const std::string Expanded = "a       b\r\n";
    const std::vector<SilenceCase> Cases = {
        {{"/U", "in.txt", "out.txt"}, "", ""},
        {{"/T", "/S:5", "in.txt", "out.txt"}, "", ""},
        {{"-", "out.txt"}, "", ""},
        {{"in.txt", "-"}, Expanded, ""},
        {{"/W", "-", "-"}, Expanded, ""},
        // The classic form says both lines, as it always has.
        {{"in.txt", "out.txt"}, Said({"Tab expansion completed."}), ""},
        {{"/T", "in.txt", "out.txt"}, Said({"Contraction of spaces to tabs completed."}), ""},
    };
    for (const SilenceCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        WriteFile(Dir / "in.txt", Input);
        const ProgramResult Result = RunWithInput(Case.Args, Input);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, 0);
    }
}

// Reads from Fd until Wanted bytes have come, for at most 30 seconds.
std::string ReadAtLeast(int Fd, size_t Wanted) {
    std::string Got;
    char Chunk[4096];
    while (Got.size() < Wanted) {
        pollfd Wait = {Fd, POLLIN, 0};
        if (poll(&Wait, 1, 30000) <= 0) {
            break;
        }
        const ssize_t Done = read(Fd, Chunk, sizeof Chunk);
        if (Done <= 0) {
            break;
        }
        Got.append(Chunk, static_cast<size_t>(Done));
    }
    return Got;
}

enum class Source : uint8_t { Pipe, Fifo, Terminal };

struct ArrivalCase {
    const char* Name;
    Source From;
    std::vector<std::string> Args;
    std::string First; // written, then expected out before anything more is written
    std::string FirstOut;
    std::string Rest; // written, then the input ends
    std::string RestOut;
};

// The first line must come out while its writer still holds the input open:
// were the program waiting for a whole block or for the end, the test would
// wait in vain.
TEST_F(ProgramTest, InputFromAPipeIsConvertedAsItComes) {
    const std::vector<ArrivalCase> Cases = {
        {"a pipe", Source::Pipe, {"-", "-"}, "a\tb\n", "a       b\n", "c\td\n", "c       d\n"},
        {"a pipe, contracting", Source::Pipe, {"/T", "-", "-"}, "        x\n", "\tx\n",
         "        y\n", "\ty\n"},
        {"a FIFO", Source::Fifo, {"in.fifo", "-"}, "a\tb\n", "a       b\n", "c\n", "c\n"},
        {"a terminal", Source::Terminal, {"-", "-"}, "a\tb\n", "a       b\n", "\x04", ""},
    };
    signal(SIGPIPE, SIG_IGN);
    for (const ArrivalCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        RunOptions Options;
        Options.Seconds = 60;
        int Writer = -1;
        int Reader = -1;
        if (Case.From == Source::Pipe) {
            int Pipe[2];
            ASSERT_EQ(pipe2(Pipe, O_CLOEXEC), 0);
            Reader = Pipe[0];
            Writer = Pipe[1];
            Options.InputFd = Reader;
        } else if (Case.From == Source::Terminal) {
            Writer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(Writer, 0);
            ASSERT_EQ(grantpt(Writer), 0);
            ASSERT_EQ(unlockpt(Writer), 0);
            Options.StandardInput = ptsname(Writer);
        } else {
            ASSERT_EQ(mkfifo((Dir / "in.fifo").c_str(), 0600), 0);
        }
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, Case.Args, OutFd, ErrFd, Options);
        if (Reader >= 0) {
            close(Reader);
        }
        if (Case.From == Source::Fifo) {
            Writer = open((Dir / "in.fifo").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(Writer, 0);
        }
        ASSERT_EQ(write(Writer, Case.First.data(), Case.First.size()),
                  static_cast<ssize_t>(Case.First.size()));
        EXPECT_EQ(ReadAtLeast(OutFd, Case.FirstOut.size()), Case.FirstOut);
        ASSERT_EQ(write(Writer, Case.Rest.data(), Case.Rest.size()),
                  static_cast<ssize_t>(Case.Rest.size()));
        if (Case.From != Source::Terminal) {
            close(Writer);
        }
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        if (Case.From == Source::Terminal) {
            close(Writer);
        }
        EXPECT_EQ(Result.Out, Case.RestOut);
        EXPECT_EQ(Result.Err, "");
        EXPECT_EQ(Result.Status, 0);
        fs::remove(Dir / "in.fifo");
    }
}

struct ClosedCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string File;   // the file the run writes
    std::string Out;    // on standard output, when it is open
    std::string Err;    // on standard error, when it is open
};

// Descriptors 0 to 2 that the caller closed are opened on /dev/null: no file
// of the run takes their number, so no message lands in one.
TEST_F(ProgramTest, ClosedStandardDescriptorsTakeNoFile) {
    const std::string Input = "a\tb\r\n";
    const std::string Expanded = "a       b\r\n";
    const std::vector<ClosedCase> Cases = {
        {"classic", {"in.txt", "out.txt"}, "out.txt", Said({"Tab expansion completed."}), ""},
        {"filter", {"/U", "in.txt", "out.txt"}, "out.txt", "", ""},
        {"a filter that fails", {"/U", "in.txt", "/dev/full"}, "", "",
         FilterSaid({"Ran out of space on disk writing output file. (No space left on device)"})},
        {"in place", {"/R", "f.txt"}, "f.txt",
         "1 file converted, 0 unchanged, 0 skipped, 0 failed.\n", ""},
        // in.txt as standard input: closed, it reads as empty.
        {"standard input", {"-", "out.txt"}, "out.txt", "", ""},
        // Closed, standard output takes the text away unseen.
        {"standard output", {"in.txt", "-"}, "", Expanded, ""},
    };
    for (const ClosedCase& Case : Cases) {
        for (unsigned Closed = 1; Closed < 8; ++Closed) {
            SCOPED_TRACE(std::string(Case.Name) + ", closed " + std::to_string(Closed));
            WriteFile(Dir / "in.txt", Input);
            WriteFile(Dir / "f.txt", Input);
            fs::remove(Dir / "out.txt");
            RunOptions Options;
            Options.ClosedStandard = Closed;
            Options.StandardInput = (Dir / "in.txt").string();
            Options.Seconds = 20;
            const ProgramResult Result = Run(Case.Args, Options);
            EXPECT_EQ(Result.Status, Case.Err.empty() ? 0 : 1);
            if (!Case.File.empty()) {
                const bool Empty = Case.Args[0] == "-" && (Closed & 1) != 0;
                EXPECT_EQ(ReadFile(Dir / Case.File), Empty ? "" : Expanded);
            }
            EXPECT_EQ(ReadFile(Dir / "in.txt"), Input);
            EXPECT_EQ(Result.Out, (Closed & 2) != 0 ? "" : Case.Out);
            EXPECT_EQ(Result.Err, (Closed & 4) != 0 ? "" : Case.Err);
        }
    }
}

struct StandardOutputCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Err;
    std::string Written; // out.txt afterwards, empty when there is none
};

// Standard output appends to the input file: the classic form's messages,
// which go to standard output, must not land in its input.
TEST_F(ProgramTest, TheClassicFormWritesNothingIntoItsInput) {
    const std::string Input = "a\tb\r\n";
    const std::vector<StandardOutputCase> Cases = {
        {"/dev/stdout as the output",
         {"in.txt", "/dev/stdout"},
         Said({"Output file is the same as the input file: /dev/stdout"}),
         ""},
        {"/dev/stdout as the output, contracting",
         {"/T", "in.txt", "/dev/stdout"},
         Said({"Output file is the same as the input file: /dev/stdout"}),
         ""},
        {"another output", {"in.txt", "out.txt"}, Said({"Tab expansion completed."}),
         "a       b\r\n"},
    };
    for (const StandardOutputCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Input);
        fs::remove(Dir / "out.txt");
        RunOptions Options;
        Options.StandardOutput = (Dir / "in.txt").string();
        Options.AppendOutput = true;
        Options.Seconds = 20;
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(ReadFile(Dir / "in.txt"), Input);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), Case.Written);
    }
}

// As after "tabconv in.txt /dev/stdout | head": the reader has gone, the
// write fails, and it says so once, on standard error.
TEST_F(ProgramTest, TheClassicFormSaysAWriteIntoAClosedPipeFailed) {
    WriteFile(Dir / "in.txt", TabIndentedText(300000));
    RunOptions Options;
    Options.Seconds = 20;
    int OutFd = -1;
    int ErrFd = -1;
    const pid_t Child = StartProgram(Dir, {"in.txt", "/dev/stdout"}, OutFd, ErrFd, Options);
    close(OutFd);
    const ProgramResult Result = FinishProgram(Child, -1, ErrFd);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, Said({"Error writing output file."}));
}

} // namespace
