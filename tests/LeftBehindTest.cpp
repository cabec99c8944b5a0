// SPDX-License-Identifier: MIT
// What the real program leaves behind on ordinary mistakes and mishaps: an
// existing output after a bad stop, the file behind a link, a folder that
// cannot be written or a rename, the input named again as the output,
// standard output named as the output, interruptions, and a run short of
// memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "platform/OutputFile.h"
#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

#if defined(__SANITIZE_ADDRESS__)
#define TABCONV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABCONV_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Completed = Said({"Tab expansion completed."});
const std::string LineTooLong =
    "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";
// One line that passes column 32767.
const std::string BadLine(40000, 'x');
// Input fed before a run is held up: more than a block, so that the output
// of the first block is written while the FIFO waits for the rest.
constexpr size_t HeadSize = 300000;

// Tab-indented CR LF lines, Size bytes.
std::string GoodText(size_t Size) {
    std::string Text;
    for (int Line = 0; Text.size() < Size; ++Line) {
        Text += std::string(static_cast<size_t>(Line % 3), '\t') + "item " + std::to_string(Line) +
                "\tdone\r\n";
    }
    Text.resize(Size);
    return Text;
}

std::string Expanded(const std::string& Input) {
    return ExpandOracle(Input, MakeTable({0, 8})).Output;
}

// Waits up to ten seconds for Check to hold.
bool WaitFor(const std::function<bool()>& Check) {
    for (int Round = 0; Round < 1000; ++Round) {
        if (Check()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

uintmax_t SizeOf(const fs::path& Path) {
    std::error_code Missing;
    const uintmax_t Size = fs::file_size(Path, Missing);
    return Missing ? 0 : Size;
}

// Reads the blank line that the program writes once both files are open.
std::string ReadBlankLine(int OutFd) {
    char First = 0;
    return read(OutFd, &First, 1) == 1 ? std::string(1, First) : std::string();
}

void WriteAll(int Fd, const std::string& Bytes) {
    for (size_t Put = 0; Put < Bytes.size();) {
        const ssize_t Done = write(Fd, Bytes.data() + Put, Bytes.size() - Put);
        if (Done <= 0) {
            return;
        }
        Put += static_cast<size_t>(Done);
    }
}

// Feeds a FIFO from a thread: Head as soon as the program reads it, Tail
// once Go() is called, then the end of the input.
struct FifoFeed {
    std::promise<void> Going;
    std::thread Writer;

    FifoFeed(const fs::path& Fifo, std::string Head, std::string Tail) {
        Writer = std::thread(
            [Fifo, Head = std::move(Head), Tail = std::move(Tail), Ready = Going.get_future()] {
                // Opened without waiting, so that a program that never reads
                // does not hold up the tests.
                int Fd = -1;
                for (int Round = 0; Round < 1000 && Fd < 0; ++Round) {
                    Fd = open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (Fd < 0) {
                        std::this_thread::sleep_for(10ms);
                    }
                }
                if (Fd < 0) {
                    return;
                }
                fcntl(Fd, F_SETFL, 0);
                WriteAll(Fd, Head);
                Ready.wait();
                WriteAll(Fd, Tail);
                close(Fd);
            });
    }
    void Go() {
        if (Writer.joinable()) {
            Going.set_value();
            Writer.join();
        }
    }
    ~FifoFeed() { Go(); }
};

class LeftBehindTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A feed whose reader was killed gets EPIPE instead of ending the tests.
        signal(SIGPIPE, SIG_IGN);
    }
    // A FIFO that any user may read and write.
    void MakeFifo(const std::string& Name) {
        ASSERT_EQ(mkfifo((Dir / Name).c_str(), 0666), 0);
        ASSERT_EQ(chmod((Dir / Name).c_str(), 0666), 0);
    }
};

struct StopCase {
    std::vector<std::string> Args;
    std::string Line;
    std::string Output; // the file the run would write
    std::string Before; // its contents before the run; empty when missing
};

TEST_F(LeftBehindTest, ABadStopRemovesOnlyAnOutputTheRunCreated) {
    const std::vector<StopCase> Cases = {
        {{"in.txt", "out.txt", "9", "5"},
         "Tab stop at 5 must exceed the previous tab stop at 9.",
         "out.txt",
         "old contents"},
        // What the shell makes of tabconv *.c next to a.c, b.c and c.c.
        {{"a.c", "b.c", "c.c"}, "Tab stop must be integer between 1 and 32767: c.c", "b.c", "b;\n"},
        {{"in.txt", "out.txt", "-t", "4"},
         "Tab stop must be integer between 1 and 32767: -t",
         "out.txt",
         "old contents"},
        {{"/T", "in.txt", "out.txt", "300"},
         "Tab stop at 300 must not exceed previous tab stop at 1 by more than 255.",
         "out.txt",
         "old contents"},
        {{"in.txt", "new.txt", "0"},
         "Tab stop must be integer between 1 and 32767: 0",
         "new.txt",
         ""},
    };
    for (const StopCase& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        WriteFile(Dir / "in.txt", "a\tb\r\n");
        WriteFile(Dir / "a.c", "a;\n");
        WriteFile(Dir / "c.c", "c;\n");
        fs::remove(Dir / Case.Output);
        if (!Case.Before.empty()) {
            WriteFile(Dir / Case.Output, Case.Before);
        }
        const ProgramResult Result = Run(Case.Args);
        EXPECT_EQ(Result.Out, Said({Case.Line}));
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(fs::exists(Dir / Case.Output), !Case.Before.empty());
        EXPECT_EQ(ReadFile(Dir / Case.Output), Case.Before);
    }
}

struct LeftBehindCase {
    const char* Name;
    std::function<void(const fs::path&)> Arrange;
    std::string Output;  // the output argument
    std::string Written; // the file the run writes into
    std::function<void(const fs::path&)> MidRun;
    std::function<void(const fs::path&)> Check;
    bool AnotherUser; // the folder must not be writable to the program
};

TEST_F(LeftBehindTest, AFailureLeavesNoPartialOutputAndRemovesNothingElse) {
    const std::vector<LeftBehindCase> Cases = {
        {"a symbolic link as the output",
         [](const fs::path& D) {
             WriteFile(D / "target.txt", "old contents");
             fs::create_symlink("target.txt", D / "link.txt");
         },
         "link.txt", "target.txt", nullptr,
         [](const fs::path& D) {
             EXPECT_TRUE(fs::is_symlink(D / "link.txt"));
             EXPECT_FALSE(fs::exists(fs::symlink_status(D / "target.txt")));
         },
         false},
        {"another name of the output",
         [](const fs::path& D) {
             WriteFile(D / "out.txt", "old contents");
             fs::create_hard_link(D / "out.txt", D / "also.txt");
         },
         "out.txt", "out.txt", nullptr,
         [](const fs::path& D) {
             EXPECT_FALSE(fs::exists(D / "out.txt"));
             EXPECT_EQ(SizeOf(D / "also.txt"), 0u);
         },
         false},
        {"a folder that cannot be written",
         [](const fs::path& D) {
             // Names cannot be added or removed in the folder, but the file
             // may be written.
             fs::create_directory(D / "locked");
             WriteFile(D / "locked/out.txt", "old contents");
             chmod((D / "locked/out.txt").c_str(), 0666);
             chmod((D / "locked").c_str(), 0555);
         },
         "locked/out.txt", "locked/out.txt", nullptr,
         [](const fs::path& D) {
             EXPECT_TRUE(fs::exists(D / "locked/out.txt"));
             EXPECT_EQ(SizeOf(D / "locked/out.txt"), 0u);
         },
         true},
        {"another file moved onto the output's name",
         [](const fs::path& D) { WriteFile(D / "other.txt", "someone else's"); }, "out.txt",
         "out.txt", [](const fs::path& D) { fs::rename(D / "other.txt", D / "out.txt"); },
         [](const fs::path& D) { EXPECT_EQ(ReadFile(D / "out.txt"), "someone else's"); }, false},
    };
    // Root may write anywhere, so the program runs as another user where it
    // must not; that user needs to reach the files.
    chmod(Dir.c_str(), 0755);
    if (geteuid() == 0) {
        const std::string Why = WhyNotAsAnotherUser(Dir);
        if (!Why.empty()) {
            GTEST_SKIP() << "runs the program as another user, but " << Why;
        }
    }
    MakeFifo("in.fifo");
    for (const LeftBehindCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Arrange(Dir);
        RunOptions Options;
        Options.Seconds = 60;
        if (Case.AnotherUser && geteuid() == 0) {
            Options.User = 65534;
        }
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"in.fifo", Case.Output}, OutFd, ErrFd, Options);
        FifoFeed Feed(Dir / "in.fifo", GoodText(HeadSize), BadLine);
        EXPECT_TRUE(WaitFor([&] { return SizeOf(Dir / Case.Written) >= 65536; }));
        if (Case.MidRun) {
            Case.MidRun(Dir);
        }
        Feed.Go();
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        EXPECT_EQ(Result.Out, Said({LineTooLong}));
        EXPECT_EQ(Result.Status, 0);
        Case.Check(Dir);
    }
    chmod((Dir / "locked").c_str(), 0755);
}

struct SameFileCase {
    std::vector<std::string> Args;
    std::string Out;
};

TEST_F(LeftBehindTest, RefusesAFifoAsItsOwnOutputWithoutWaiting) {
    MakeFifo("ff");
    fs::create_symlink("ff", Dir / "ff-link");
    const std::vector<SameFileCase> Cases = {
        {{"ff", "ff"}, Said({"Output file is the same as the input file: ff"})},
        {{"ff", "ff-link"}, Said({"Output file is the same as the input file: ff-link"})},
        {{"/T", "ff-link", "ff"}, Said({"Output file is the same as the input file: ff"})},
        // A character device reads and writes apart.
        {{"/dev/null", "/dev/null"}, Completed},
    };
    for (const SameFileCase& Case : Cases) {
        SCOPED_TRACE(Case.Out);
        RunOptions Options;
        Options.Seconds = 10;
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Status, 0);
        EXPECT_TRUE(fs::is_fifo(Dir / "ff"));
    }
}

struct DeviceCase {
    mode_t In;
    mode_t Out;
    bool SameInode;
    bool SameDevice; // the device number of a device file
    bool Refused;
};

TEST(SameFileTest, RefusesRegularFilesBlockDevicesAndFifosOnly) {
    const std::vector<DeviceCase> Cases = {
        {S_IFREG, S_IFREG, true, false, true},  {S_IFREG, S_IFREG, false, false, false},
        {S_IFIFO, S_IFIFO, true, false, true},  {S_IFBLK, S_IFBLK, true, true, true},
        {S_IFBLK, S_IFBLK, false, true, true},  {S_IFBLK, S_IFBLK, false, false, false},
        {S_IFCHR, S_IFCHR, true, true, false},  {S_IFSOCK, S_IFSOCK, true, false, false},
        {S_IFCHR, S_IFBLK, false, true, false},
    };
    for (const DeviceCase& Case : Cases) {
        struct stat In = {};
        struct stat Out = {};
        In.st_mode = Case.In | 0644;
        Out.st_mode = Case.Out | 0644;
        In.st_dev = Out.st_dev = 5;
        In.st_ino = 10;
        Out.st_ino = Case.SameInode ? 10 : 11;
        In.st_rdev = 7;
        Out.st_rdev = Case.SameDevice ? 7 : 8;
        EXPECT_EQ(IsSameFile(In, Out), Case.Refused) << Case.In << " " << Case.Out;
    }
}

TEST_F(LeftBehindTest, AFifoInputMayGetItsWriterLater) {
    MakeFifo("ff");
    int OutFd = -1;
    int ErrFd = -1;
    RunOptions Options;
    Options.Seconds = 60;
    const pid_t Child = StartProgram(Dir, {"ff", "out.txt"}, OutFd, ErrFd, Options);
    const std::string BlankLine = ReadBlankLine(OutFd);
    std::this_thread::sleep_for(100ms);
    const std::string Input = GoodText(50000);
    FifoFeed(Dir / "ff", Input, "").Go();
    EXPECT_EQ(BlankLine + FinishProgram(Child, OutFd, ErrFd).Out, Completed);
    EXPECT_EQ(ReadFile(Dir / "out.txt"), Expanded(Input));
}

struct StandardOutputCase {
    const char* Name;
    bool ToFile; // standard output is redirected to a file rather than a pipe
    std::string Input;
    std::string Err;
};

TEST_F(LeftBehindTest, WithStandardOutputAsTheOutputMessagesGoToStandardError) {
    const std::string Input = GoodText(50000);
    const std::vector<StandardOutputCase> Cases = {
        {"a file", true, Input, Completed},
        {"a pipe", false, Input, Completed},
        {"a pipe, failing", false, Input + BadLine, Said({LineTooLong})},
    };
    for (const StandardOutputCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Case.Input);
        RunOptions Options;
        if (Case.ToFile) {
            Options.StandardOutput = (Dir / "out.txt").string();
        }
        const ProgramResult Result = Run({"in.txt", "/dev/stdout"}, Options);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, 0);
        const std::string Data = Case.ToFile ? ReadFile(Dir / "out.txt") : Result.Out;
        if (Case.Err == Completed) {
            EXPECT_EQ(Data, Expanded(Case.Input));
        } else {
            // What got through the pipe before the failure is data alone.
            EXPECT_EQ(Data, Expanded(Case.Input).substr(0, Data.size()));
        }
    }
}

struct SignalCase {
    const char* Name;
    int Signal;
    bool MidRun;        // sent once partial output exists, else while the input has no writer
    std::string Before; // the output's contents before the run; empty when missing
    int Ignored;        // a signal the caller ignores
    int Status;
    std::string Out;
    std::optional<std::string> Left; // the output afterwards, if any
};

TEST_F(LeftBehindTest, AnInterruptionRemovesThePartialOutput) {
    const std::string Head = GoodText(HeadSize);
    const std::string Tail = GoodText(1000);
    const std::vector<SignalCase> Cases = {
        {"SIGINT", SIGINT, true, "", 0, 255, "\n", std::nullopt},
        {"SIGTERM", SIGTERM, true, "old contents", 0, 1000 + SIGTERM, "\n", std::nullopt},
        {"SIGHUP", SIGHUP, true, "", 0, 1000 + SIGHUP, "\n", std::nullopt},
        {"SIGINT before writing, existing output", SIGINT, false, "old contents", 0, 255, "\n",
         "old contents"},
        {"SIGTERM before writing, new output", SIGTERM, false, "", 0, 1000 + SIGTERM, "\n",
         std::nullopt},
        {"SIGTERM ignored by the caller", SIGTERM, true, "", SIGTERM, 0, Completed,
         Expanded(Head + Tail)},
    };
    MakeFifo("in.fifo");
    for (const SignalCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        fs::remove(Dir / "out.txt");
        if (!Case.Before.empty()) {
            WriteFile(Dir / "out.txt", Case.Before);
        }
        RunOptions Options;
        Options.IgnoredSignal = Case.Ignored;
        Options.Seconds = 60;
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"in.fifo", "out.txt"}, OutFd, ErrFd, Options);
        const std::string BlankLine = ReadBlankLine(OutFd);
        std::optional<FifoFeed> Feed;
        if (Case.MidRun) {
            Feed.emplace(Dir / "in.fifo", Head, Case.Ignored != 0 ? Tail : "");
            EXPECT_TRUE(WaitFor([&] { return SizeOf(Dir / "out.txt") >= 65536; }));
        } else {
            std::this_thread::sleep_for(50ms);
        }
        kill(Child, Case.Signal);
        if (Feed) {
            Feed->Go();
        }
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_EQ(BlankLine + Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, "");
        EXPECT_EQ(fs::exists(Dir / "out.txt"), Case.Left.has_value());
        if (Case.Left) {
            EXPECT_EQ(ReadFile(Dir / "out.txt"), *Case.Left);
        }
    }
}

TEST_F(LeftBehindTest, ABreakEndsEveryOtherFormByTheSignal) {
    // A shell running the program in a loop stops only when the program
    // ends by the signal.
    MakeFifo("in.fifo");
    RunOptions Options;
    Options.Seconds = 60;
    int OutFd = -1;
    int ErrFd = -1;
    const pid_t Child = StartProgram(Dir, {"/S:8", "in.fifo", "out.txt"}, OutFd, ErrFd, Options);
    // A filter says nothing on its way: the feed waits for it to open the
    // FIFO.
    FifoFeed Feed(Dir / "in.fifo", GoodText(HeadSize), "");
    EXPECT_TRUE(WaitFor([&] { return SizeOf(Dir / "out.txt") >= 65536; }));
    kill(Child, SIGINT);
    Feed.Go();
    const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
    EXPECT_EQ(Result.Status, 1000 + SIGINT);
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Out, "");
    EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

struct MemoryCase {
    std::vector<std::string> Args;
    std::string Out;
};

TEST_F(LeftBehindTest, ARunShortOfMemoryEndsWithItsMessageOr203) {
#ifdef TABCONV_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer needs far more address space than this";
#endif
    const std::string LongStop(120000, '7');
    const std::string LongIn(120000, 'i');
    const std::string LongOut(120000, 'o');
    const std::vector<MemoryCase> Cases = {
        {{"in.txt", "out.txt", LongStop},
         Said({"Tab stop must be integer between 1 and 32767: " + LongStop})},
        {{LongIn, "out.txt"}, Said({"Invalid input file spec: " + LongIn})},
        {{"in.txt", LongOut}, Said({"Invalid output file spec: " + LongOut})},
        {{"in.txt", "out.txt"}, Completed},
    };
    WriteFile(Dir / "in.txt", "a\tb\r\n");
    int Ran = 0;
    // Around ulimit -v 5900, where the program has just room to start.
    for (rlim_t KiB = 5000; KiB <= 8000; KiB += 200) {
        for (const MemoryCase& Case : Cases) {
            SCOPED_TRACE(std::to_string(KiB) + " KiB, " + Case.Out.substr(0, 40));
            fs::remove(Dir / "out.txt");
            RunOptions Options;
            Options.AddressSpaceLimit = KiB * 1024;
            const ProgramResult Result = Run(Case.Args, Options);
            if (Result.Status == 127 && Result.Out.empty()) {
                continue; // too little room to load the program at all
            }
            ++Ran;
            if (Result.Status == 203) {
                EXPECT_EQ(Result.Out, "\n");
                EXPECT_EQ(Result.Err, "Not enough memory for the buffers.\n");
            } else {
                EXPECT_EQ(Result.Status, 0);
                EXPECT_EQ(Result.Out, Case.Out);
                EXPECT_EQ(fs::exists(Dir / "out.txt"), Case.Out == Completed);
            }
        }
    }
    EXPECT_GT(Ran, 0);
}

} // namespace
