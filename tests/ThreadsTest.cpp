// SPDX-License-Identifier: MIT
// Large regular files, which worker threads convert: through the stand-in
// platform, the same bytes, the same writes and the same ending as one
// thread, whatever fails where; through the real program, the same bytes as
// through a pipe, and a failure or an interruption leaves nothing behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/BlockIo.h"
#include "driver/Threads.h"
#include "tests/FakePlatform.h"
#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// A quarter more than ThreadedSize, which each threaded case asserts its input reaches.
constexpr size_t Large = ThreadedSize + ThreadedSize / 4;
const std::string LineTooLong =
    "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";

// CR LF lines of code indented by tabs, at least Size bytes.
std::string CodeText(size_t Size) {
    return TabIndentedText(Size);
}

std::string WithoutCarriageReturns(std::string Text) {
    // Turns CR LF lines into LF lines, as /U reads them.
    std::erase(Text, '\r');
    return Text;
}

// CR LF lines of at most 40 bytes without a tab or a space, Size bytes in
// all (at least 2).
std::string PlainLines(size_t Size) {
    std::string Text;
    while (Text.size() < Size) {
        const size_t Left = Size - Text.size();
        // Lines are 40 bytes until fewer than 42 are left; the last line then takes all that is
        // left, so the text is exactly Size bytes: for Size 85 that is two 40-byte lines and
        // "ppp\r\n".
        const size_t Width = Left >= 42 ? 40 : Left;
        Text += std::string(Width - 2, 'p') + "\r\n";
    }
    return Text;
}

// Everything a run through the stand-in platform leaves.
struct FakeRun {
    int Status;
    std::vector<std::string> Lines;
    std::vector<std::string> ErrorLines;
    bool OutputExists;
    std::string Output;
    // The size of each write, in order.
    std::vector<size_t> Writes;
    // Expected to be 0 after a run, so every handle opened was closed.
    int OpenHandles;
};

// Runs Args ("in" and "out" named as files) on Input, after Arrange has set
// up the stand-in platform; with Threads the input is a regular file, large
// enough for the worker threads, else a pipe, which one thread converts.
FakeRun RunFake(const std::vector<const char*>& Args, const std::string& Input, bool Threads,
                void (*Arrange)(FakeSystem&) = nullptr) {
    // Fake is shared by every run, so it is reset here and nothing from an earlier run leaks in.
    Fake = FakeSystem();
    Fake.Input = Input;
    // A regular file lets worker threads convert it; a pipe goes to one thread.
    Fake.InputIsRegular = Threads;
    if (Arrange != nullptr) {
        // Runs after the input is set, so Arrange can change any field, failures included.
        Arrange(Fake);
    }
    const int Status = RunWith(Args);
    // Fake is reset before its next use, so its output can be moved out.
    return {
        Status,      Fake.Lines,      Fake.ErrorLines, Fake.OutputExists, std::move(Fake.Output),
        Fake.Writes, Fake.OpenHandles};
}

// Runs Args both ways and expects the very same run.
FakeRun ExpectSameAsOneThread(const std::vector<const char*>& Args, const std::string& Input,
                              void (*Arrange)(FakeSystem&) = nullptr) {
    // Both runs get the same input and the same Arrange, so only the way the file is read differs.
    FakeRun Threaded = RunFake(Args, Input, true, Arrange);
    const FakeRun Single = RunFake(Args, Input, false, Arrange);
    EXPECT_EQ(Threaded.Status, Single.Status);
    EXPECT_EQ(Threaded.Lines, Single.Lines);
    EXPECT_EQ(Threaded.ErrorLines, Single.ErrorLines);
    EXPECT_EQ(Threaded.OutputExists, Single.OutputExists);
    // A plain == check, so a mismatch reports sizes instead of printing megabytes.
    EXPECT_TRUE(Threaded.Output == Single.Output)
        << Threaded.Output.size() << " bytes with threads, " << Single.Output.size() << " with one";
    // The threads must reproduce the sequence of write sizes, not only the bytes.
    EXPECT_EQ(Threaded.Writes, Single.Writes);
    EXPECT_EQ(Threaded.OpenHandles, 0);
    return Threaded;
}

struct OutputCase {
    const char* Name;
    std::vector<const char*> Args;
    std::string Input;
    // The mode bits the oracle is given; they match the switches in Args.
    uint8_t Mode;
    // The table the stop arguments make: "4" and "50" give {0, 3, 49}, and "3" and "17" give {0,
    // 2, 16}.
    std::vector<uint16_t> Stops;
};

class ThreadsTest : public testing::Test {
  protected:
    // Resets the shared fake before each test.
    void SetUp() override { Fake = FakeSystem(); }
};

TEST_F(ThreadsTest, GiveTheBytesAndWritesOfOneThread) {
    const std::string Code = CodeText(Large);
    const std::string Spaced = ExpandOracle(Code, MakeTable({0, 8})).Output;
    const std::string Lf = WithoutCarriageReturns(Code);
    // Runs of spaces that reach across blocks and pieces, lines that end
    // exactly at the end of a block and just after its start, and spaces
    // still held back at the very end.
    std::string Runs;
    for (size_t Line = 0; Runs.size() < Large; ++Line) {
        Runs += std::string(1 + Line * 7919 % 5000, ' ') + "x" + std::string(Line % 13, ' ');
        Runs += Line % 3 == 0 ? "\r\n" : "\r";
    }
    // A CR at the last byte of the first block.
    Runs.replace(IoBlockSize - 1, 1, "\r");
    // A CR at the first byte of the third block.
    Runs.replace(2 * IoBlockSize, 1, "\r");
    Runs += "      ";
    // A stretch of line feeds, which start no line, longer than three
    // blocks: a piece that no line start ends.
    const std::string Feeds = CodeText(IoBlockSize + 100) + std::string(3 * IoBlockSize + 5, '\n') +
                              "\t" + CodeText(Large);
    std::mt19937 Rng(13);
    std::string Random;
    while (Random.size() < Large) {
        // Random pieces of text, each ended by a CR; the fixed seed makes every run see the same
        // text.
        Random += RandomText(Rng, 1000) + "\r";
    }
    const std::vector<OutputCase> Cases = {
        {"CR LF code", {"in", "out"}, Code, 0, {0, 8}},
        {"contraction", {"/T", "in", "out"}, Spaced, ModeContract, {0, 8}},
        {"LF code with /U", {"/U", "in", "out"}, Lf, ModeUnixLines, {0, 8}},
        {"leading tabs only", {"/L", "in", "out"}, Code, ModeLeadingOnly, {0, 8}},
        {"LF, leading spaces only",
         {"/T", "/U", "/L", "in", "out"},
         WithoutCarriageReturns(Spaced),
         ModeContract | ModeUnixLines | ModeLeadingOnly,
         {0, 8}},
        {"runs of spaces", {"/T", "in", "out", "4", "50"}, Runs, ModeContract, {0, 3, 49}},
        {"runs of spaces, expanded", {"in", "out", "4", "50"}, Runs, 0, {0, 3, 49}},
        {"line feeds that start no line", {"in", "out"}, Feeds, 0, {0, 8}},
        {"line feeds that start no line, contracted",
         {"/T", "in", "out"},
         Feeds,
         ModeContract,
         {0, 8}},
        {"random text", {"in", "out", "3", "17"}, Random, 0, {0, 2, 16}},
        {"random text, contracted",
         {"/T", "/U", "in", "out", "3", "17"},
         Random,
         ModeContract | ModeUnixLines,
         {0, 2, 16}},
    };
    for (const OutputCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A smaller input would not be converted by threads, and the case would test nothing.
        ASSERT_GE(Case.Input.size(), ThreadedSize);
        const FakeRun Run = ExpectSameAsOneThread(Case.Args, Case.Input);
        const TabStopTable Table = MakeTable(Case.Stops);
        // The ModeContract bit chooses the oracle.
        const StreamResult Expected = (Case.Mode & ModeContract) != 0
                                          ? ContractOracle(Case.Input, Table, Case.Mode)
                                          : ExpandOracle(Case.Input, Table, Case.Mode);
        // The oracle must finish without an error, or its output is no answer to compare.
        ASSERT_TRUE(Expected.Ok);
        EXPECT_TRUE(Run.Output == Expected.Output);
        EXPECT_TRUE(Run.OutputExists);
    }
}

// A CR LF text of Size bytes whose one line too long passes column 32767
// at offset Y: the expansion of everything before Y is Y bytes.
std::string LineTooLongAt(size_t Y, size_t Size) {
    // Plain lines expand to themselves, so the x's start at Y - MaxColumn in both input and
    // output, and after MaxColumn of them the line reaches offset Y.
    std::string Text = PlainLines(Y - MaxColumn);
    Text.append(40000, 'x');
    // Code fills the text out to Size bytes.
    return Text + CodeText(Size - Text.size());
}

struct FailureCase {
    const char* Name;
    std::vector<const char*> Args;
    std::string Input;
    void (*Arrange)(FakeSystem&);
    // The message lines expected after the empty first line.
    std::vector<std::string> Lines;
};

TEST_F(ThreadsTest, EndLikeOneThreadWhateverFailsWhere) {
    const std::string Code = CodeText(Large);
    const std::string Spaced = ExpandOracle(Code, MakeTable({0, 8})).Output;
    // The line too long begins three quarters of ThreadedSize in, so a later piece holds it.
    const std::string Late = CodeText(3 * ThreadedSize / 4) + std::string(40000, 'x') + Code;
    // The line passes the last column just after the output fills the
    // third block: one thread writes that block first.
    const std::string AtABlock = LineTooLongAt(3 * IoBlockSize, Large);
    const std::string ReadError = "Error reading input file.";
    const std::string DiskFull = "Ran out of space on disk writing output file.";
    // The two disk cases around AtABlock differ by one byte: when the third block cannot fit,
    // running out of space is reported; when it just fits, the line too long comes next and is
    // reported.
    const std::vector<FailureCase> Cases = {
        {"a line too long in a late piece", {"in", "out"}, Late, nullptr, {LineTooLong}},
        {"contracting, a line too long in a late piece",
         {"/T", "in", "out"},
         ExpandOracle(CodeText(3 * ThreadedSize / 4), MakeTable({0, 8})).Output +
             std::string(40000, ' ') + Spaced,
         nullptr,
         {LineTooLong}},
        {"a line too long just after a full block",
         {"in", "out"},
         AtABlock,
         nullptr,
         {LineTooLong}},
        {"that block does not fit on the disk",
         {"in", "out"},
         AtABlock,
         [](FakeSystem& F) { F.DiskSpace = 3 * IoBlockSize - 1; },
         {DiskFull}},
        {"the disk full just after that block",
         {"in", "out"},
         AtABlock,
         [](FakeSystem& F) { F.DiskSpace = 3 * IoBlockSize; },
         {LineTooLong}},
        {"a read error in the first block",
         {"in", "out"},
         Code,
         [](FakeSystem& F) { F.FailReadAt = 1000; },
         {ReadError}},
        {"a read error at the ninth block",
         {"/T", "in", "out"},
         Spaced,
         [](FakeSystem& F) { F.FailReadAt = 9 * IoBlockSize; },
         {ReadError}},
        {"a read error in the last block",
         {"in", "out"},
         Code,
         [](FakeSystem& F) { F.FailReadAt = Large - 10; },
         {ReadError}},
        {"a read error after a line too long",
         {"in", "out"},
         Late,
         [](FakeSystem& F) { F.FailReadAt = 4 * ThreadedSize / 5; },
         {LineTooLong}},
        {"a read error before a line too long",
         {"in", "out"},
         Late,
         [](FakeSystem& F) { F.FailReadAt = ThreadedSize / 2; },
         {ReadError}},
        {"a full disk at once",
         {"in", "out"},
         Code,
         [](FakeSystem& F) { F.DiskSpace = 100; },
         {DiskFull}},
        {"a full disk late",
         {"/T", "in", "out"},
         Spaced,
         [](FakeSystem& F) { F.DiskSpace = ThreadedSize + 17; },
         {DiskFull}},
        {"a full disk before a line too long",
         {"in", "out"},
         Late,
         [](FakeSystem& F) { F.DiskSpace = ThreadedSize / 2; },
         {DiskFull}},
        {"a write error",
         {"in", "out"},
         Code,
         [](FakeSystem& F) { F.WriteError = EIO; },
         {"Error writing output file."}},
    };
    for (const FailureCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const FakeRun Run = ExpectSameAsOneThread(Case.Args, Case.Input, Case.Arrange);
        // Every run's lines start with an empty one.
        std::vector<std::string> Lines = {""};
        Lines.insert(Lines.end(), Case.Lines.begin(), Case.Lines.end());
        EXPECT_EQ(Run.Lines, Lines);
        // A run between named files ends with status 0 even when it fails; only the message tells.
        EXPECT_EQ(Run.Status, 0);
        // Whatever fails, no output file is left.
        EXPECT_FALSE(Run.OutputExists);
    }
}

TEST_F(ThreadsTest, EndLikeOneThreadAtRandomPoints) {
    std::mt19937 Rng(2024);
    for (int Round = 0; Round < 12; ++Round) {
        SCOPED_TRACE(Round);
        // Text whose lines now and then grow too long.
        std::string Input;
        while (Input.size() < Large) {
            // One chunk in forty is a 33000-byte line, longer than 32767 columns; the rest are
            // random text.
            Input += Rng() % 40 == 0 ? std::string(33000, 'y') : RandomText(Rng, 20000);
            Input += "\r\n";
        }
        // Static, because the Arrange lambda must have no captures to become a function pointer,
        // so it reads these instead.
        static uint64_t FailRead;
        static uint64_t Space;
        // Half the time no read fails; otherwise a read fails at a random offset.
        FailRead = Rng() % 2 == 0 ? SIZE_MAX : Rng() % Input.size();
        // The space is drawn up to twice the input size, so sometimes the disk never fills.
        Space = Rng() % 2 == 0 ? SIZE_MAX : Rng() % (2 * Input.size());
        const bool Contract = Rng() % 2 == 0;
        const std::vector<const char*> Args =
            Contract ? std::vector<const char*>{"/T", "/U", "in", "out"}
                     : std::vector<const char*>{"in", "out", "5"};
        ExpectSameAsOneThread(Args, Input, [](FakeSystem& F) {
            F.FailReadAt = FailRead;
            F.DiskSpace = Space;
            F.WritePiece = 100000;
        });
    }
}

TEST_F(ThreadsTest, ConvertInPlaceLikeOneThread) {
    // Only the tab, at twice ThreadedSize, changes in the conversion.
    const std::string Late = PlainLines(2 * ThreadedSize) + "a\tb\r\n" + PlainLines(ThreadedSize);
    const std::vector<std::pair<const char*, std::string>> Cases = {
        {"converted", CodeText(Large)},
        {"the first difference late", Late},
        {"unchanged", PlainLines(Large)},
    };
    for (const auto& [Name, Input] : Cases) {
        SCOPED_TRACE(Name);
        // /R converts f in place, so the converted text is left in Fake.Input.
        FakeRun Threaded = RunFake({"/R", "f"}, Input, true);
        // Copied now, before the next run resets Fake.
        const std::string Converted = Fake.Input;
        const FakeRun Single = RunFake({"/R", "f"}, Input, false);
        // The single-threaded run must leave the same file.
        EXPECT_TRUE(Converted == Fake.Input);
        EXPECT_TRUE(Converted == ExpandOracle(Input, MakeTable({0, 8})).Output);
        EXPECT_EQ(Threaded.Lines, Single.Lines);
        EXPECT_EQ(Threaded.Writes, Single.Writes);
        EXPECT_EQ(Threaded.OpenHandles, 0);
    }
}

TEST_F(ThreadsTest, OneThreadConvertsWhenTheirBuffersCannotBeHad) {
    const std::string Code = CodeText(Large);
    // The two buffers of every run, and one more.
    const FakeRun Run =
        RunFake({"in", "out"}, Code, true, [](FakeSystem& F) { F.BuffersLeft = 3; });
    // The empty first line, then the message of a run that succeeded.
    EXPECT_EQ(Run.Lines, (std::vector<std::string>{"", "Tab expansion completed."}));
    EXPECT_TRUE(Run.Output == ExpandOracle(Code, MakeTable({0, 8})).Output);
}

struct WriteSizeCase {
    const char* Name;
    bool InputIsRegular;
    bool OutputIsRegular;
    size_t Largest;
};

TEST_F(ThreadsTest, WriteWholeBlocksToFilesAndLittleOnesToPipes) {
    const std::string Code = CodeText(Large);
    const std::vector<WriteSizeCase> Cases = {
        {"file to file", true, true, IoBlockSize},
        {"pipe to file", false, true, IoBlockSize},
        {"file to pipe", true, false, PipeBlockSize},
        {"pipe to pipe", false, false, PipeBlockSize},
    };
    for (const WriteSizeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Static for the same reason as above: the Arrange lambda captures nothing.
        static bool OutputIsRegular;
        OutputIsRegular = Case.OutputIsRegular;
        const FakeRun Run = RunFake({"in", "out"}, Code, Case.InputIsRegular, [](FakeSystem& F) {
            F.OutputIsRegular = OutputIsRegular;
            F.WritePiece = SIZE_MAX;
        });
        EXPECT_TRUE(Run.Output == ExpandOracle(Code, MakeTable({0, 8})).Output);
        // The largest write depends only on the output: a whole IoBlockSize to a regular file,
        // PipeBlockSize to a pipe.
        EXPECT_EQ(*std::max_element(Run.Writes.begin(), Run.Writes.end()), Case.Largest);
        // Every write but the last is a whole block.
        EXPECT_EQ(std::count(Run.Writes.begin(), Run.Writes.end() - 1, Case.Largest),
                  static_cast<long>(Run.Writes.size() - 1));
    }
}

// --- The real program ----------------------------------------------------------

struct ModeCase {
    std::vector<std::string> Switches;
    std::string Input;
};

// The same input and switches go through named files and through "-" "-"; the output file must
// equal what came out on standard output.
TEST_F(ProgramTest, ConvertsLargeFilesAsThroughAPipe) {
    const std::string Code = CodeText(Large);
    const std::string Spaced = ExpandOracle(Code, MakeTable({0, 8})).Output;
    const std::string Lf = WithoutCarriageReturns(Code);
    // A stretch of line feeds, which start no line, over several blocks.
    const std::string Feeds = CodeText(IoBlockSize) + std::string(3 * IoBlockSize, '\n') + Code;
    const std::vector<ModeCase> Cases = {
        {{}, Code},        {{"/T"}, Spaced},
        {{"/U"}, Lf},      {{"/T", "/U"}, WithoutCarriageReturns(Spaced)},
        {{"/L"}, Code},    {{"/T", "/U", "/L", "/S:5"}, Spaced},
        {{"/S:9"}, Feeds},
    };
    for (const ModeCase& Case : Cases) {
        // Names the case by its first switch only, so two cases can share a name.
        SCOPED_TRACE(Case.Switches.empty() ? "plain" : Case.Switches[0]);
        WriteFile(Dir / "in.txt", Case.Input);
        std::vector<std::string> Args = Case.Switches;
        Args.insert(Args.end(), {"in.txt", "out.txt"});
        const ProgramResult Threaded = Run(Args);
        EXPECT_EQ(Threaded.Status, 0);
        // The two file names are replaced by "-" "-".
        Args.resize(Args.size() - 2);
        Args.insert(Args.end(), {"-", "-"});
        RunOptions Options;
        Options.StandardInput = (Dir / "in.txt").string();
        const ProgramResult Piped = Run(Args, Options);
        EXPECT_EQ(Piped.Status, 0);
        EXPECT_TRUE(ReadFile(Dir / "out.txt") == Piped.Out);
        // Rules out two outputs that agree because both are nearly empty.
        EXPECT_GT(Piped.Out.size(), ThreadedSize / 2);
    }
}

struct LargeFailureCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    // A limit on the size of a file the program may write; RLIM_INFINITY sets no limit.
    rlim_t FileSizeLimit;
    std::string Out;
};

TEST_F(ProgramTest, ALargeFileThatFailsLeavesNothing) {
    const std::string Late =
        CodeText(3 * ThreadedSize / 4) + std::string(40000, 'x') + CodeText(ThreadedSize);
    const std::vector<LargeFailureCase> Cases = {
        {"a line too long late", {"in.txt", "out.txt"}, Late, RLIM_INFINITY, Said({LineTooLong})},
        {"contracting, a line too long late",
         {"/T", "in.txt", "out.txt"},
         Late,
         RLIM_INFINITY,
         Said({LineTooLong})},
        {"a file-size limit",
         {"in.txt", "out.txt"},
         CodeText(Large),
         ThreadedSize / 2 + 5,
         Said({"Ran out of space on disk writing output file."})},
    };
    for (const LargeFailureCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Case.Input);
        RunOptions Options;
        Options.FileSizeLimit = Case.FileSizeLimit;
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Status, 0);
        // The failing run leaves no partial output.
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
    }
}

TEST_F(ProgramTest, OneThreadConvertsWhenNoThreadCanBeStarted) {
    const std::string Code = CodeText(Large);
    WriteFile(Dir / "in.txt", Code);
    RunOptions Options;
    // The user may have no process more; root is not held to that, so the
    // program runs as another user, who needs to write in the folder.
    Options.ProcessLimit = 0;
    // Gives a reason to skip, or "" when the run can go ahead.
    const std::string Why = AsAnotherUserWhenRoot(Dir, Options, 0777);
    if (!Why.empty()) {
        GTEST_SKIP() << "runs the program as another user, but " << Why;
    }
    const ProgramResult Result = Run({"in.txt", "out.txt"}, Options);
    EXPECT_EQ(Result.Out, Said({"Tab expansion completed."}));
    EXPECT_TRUE(ReadFile(Dir / "out.txt") == ExpandOracle(Code, MakeTable({0, 8})).Output);
}

// The threads of a running process.
int ThreadsOf(pid_t Child) {
    // Linux lists the number of threads of a process on the "Threads:" line of /proc/<pid>/status.
    std::ifstream Status("/proc/" + std::to_string(Child) + "/status");
    std::string Line;
    while (std::getline(Status, Line)) {
        // rfind from position 0 is true only when the line starts with "Threads:".
        if (Line.rfind("Threads:", 0) == 0) {
            // The count follows the 8 characters of "Threads:"; stoi skips the blanks before it.
            return std::stoi(Line.substr(8));
        }
    }
    // 0 when the file cannot be read or has no such line, as after the process has gone.
    return 0;
}

struct InterruptionCase {
    int Signal;
    // SIGINT should end the run with 255; an ending by SIGTERM is written as 1000 plus its number.
    int Status;
};

TEST_F(ProgramTest, AnInterruptionOfALargeFileRemovesThePartialOutput) {
    // A probe: fanotify_init fails without the needed privilege, and the test is skipped then.
    const int Probe = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (Probe < 0) {
        GTEST_SKIP() << "holding the program in a read needs fanotify, which needs root";
    }
    close(Probe);
    WriteFile(Dir / "in.txt", CodeText(Large));
    for (const InterruptionCase& Case :
         {InterruptionCase{SIGINT, 255}, InterruptionCase{SIGTERM, 1000 + SIGTERM}}) {
        SCOPED_TRACE(Case.Signal);
        const int Watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(Watch, 0);
        ASSERT_EQ(
            fanotify_mark(Watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, (Dir / "in.txt").c_str()),
            0);
        RunOptions Options;
        Options.Seconds = 60;
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"in.txt", "out.txt"}, OutFd, ErrFd, Options);
        // A read is held once output has been written; the workers wait.
        int Threads = 0;
        const bool Sent = InterruptDuringARead(Watch, Child, Case.Signal, [&] {
            std::error_code Missing;
            // With an error_code, file_size does not throw; a missing file sets Missing, and an
            // empty file means nothing has been written yet.
            if (fs::file_size(Dir / "out.txt", Missing) == 0 || Missing) {
                return false;
            }
            // Counted while a read is held and the other threads wait.
            Threads = ThreadsOf(Child);
            return true;
        });
        // Closing the watch lets any read still held go on, so the program can end.
        close(Watch);
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        EXPECT_TRUE(Sent);
        EXPECT_GE(Threads, 3); // the sanitizers may add their own
        EXPECT_EQ(Result.Status, Case.Status);
        // Only the empty first line: the interrupted run reports no completion.
        EXPECT_EQ(Result.Out, "\n");
        EXPECT_EQ(Result.Err, "");
        // The interruption removed the partial output.
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
    }
}

} // namespace
