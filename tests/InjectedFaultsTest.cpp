// SPDX-License-Identifier: MIT
// Faults that strace injects into the real program's system calls: a worker
// thread that cannot be started, a write or a close that fails, and a run
// held just long enough for another program to write to the file that /R
// converts.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/Threads.h"
#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr size_t Large = ThreadedSize + ThreadedSize / 4;

// Why strace cannot run the program here, or empty when it can.
std::string WhyNoStrace() {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        return "strace is not installed (apt-get install strace)";
    }
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        return "strace cannot trace here (ptrace is not allowed)";
    }
    return {};
}

#define SKIP_WITHOUT_STRACE()                                                                      \
    do {                                                                                           \
        const std::string Why = WhyNoStrace();                                                     \
        if (!Why.empty()) {                                                                        \
            GTEST_SKIP() << Why;                                                                   \
        }                                                                                          \
    } while (false)

// strace with Args, writing its trace into Log. The leak checker of a
// sanitized build cannot run under a tracer, so it is turned off there.
std::vector<std::string> Strace(const fs::path& Log, std::vector<std::string> Args) {
    std::vector<std::string> Command = {"strace", "-o", Log.string()};
#ifdef TABCONV_SANITIZED
    Command.push_back("-E");
    Command.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
#endif
    Command.insert(Command.end(), Args.begin(), Args.end());
    return Command;
}

// How many lines of the trace at Log say that a fault was injected.
int Injected(const fs::path& Log) {
    std::istringstream Lines(ReadFile(Log));
    int Count = 0;
    for (std::string Line; std::getline(Lines, Line);) {
        Count += Line.find("(INJECTED)") != std::string::npos ? 1 : 0;
    }
    return Count;
}

std::string Expanded(const std::string& Input) {
    return ExpandOracle(Input, MakeTable({0, 8})).Output;
}

// The names in Folder, hidden ones included.
std::set<std::string> NamesIn(const fs::path& Folder) {
    std::set<std::string> Names;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
        Names.insert(Entry.path().filename().string());
    }
    return Names;
}

const std::string ConvertedOne = "1 file converted, 0 unchanged, 0 skipped, 0 failed.\n";
const std::string FailedOne = "0 files converted, 0 unchanged, 0 skipped, 1 failed.\n";

struct ThreadStartCase {
    const char* Name;
    std::vector<std::string> Args;
    std::vector<std::string> Files; // converted, each a large file
    std::string Out;                // what the program prints on standard output
    int Starts;                     // thread starts in a run
};

// A worker that cannot be started, at each start in turn: the run falls back
// to one thread, which must convert from the first byte; a worker that had
// started reads nothing before it is stopped again.
TEST_F(ProgramTest, AThreadThatCannotStartLosesNothing) {
    SKIP_WITHOUT_STRACE();
    const std::string Text = TabIndentedText(Large);
    const std::vector<ThreadStartCase> Cases = {
        {"classic", {"in.txt", "out.txt"}, {"out.txt"}, Said({"Tab expansion completed."}), 2},
        {"filter", {"/U", "in.txt", "out.txt"}, {"out.txt"}, "", 2},
        {"in place, two files",
         {"/R", "a.txt", "b.txt"},
         {"a.txt", "b.txt"},
         "2 files converted, 0 unchanged, 0 skipped, 0 failed.\n",
         4},
    };
    for (const ThreadStartCase& Case : Cases) {
        for (int Start = 1; Start <= Case.Starts; ++Start) {
            SCOPED_TRACE(std::string(Case.Name) + ", start " + std::to_string(Start));
            for (const std::string Name : {"in.txt", "a.txt", "b.txt"}) {
                WriteFile(Dir / Name, Text);
            }
            fs::remove(Dir / "out.txt");
            RunOptions Options;
            Options.Seconds = 120;
            Options.Wrapper =
                Strace(Dir / "trace", {"-f", "-e", "trace=clone3", "-e",
                                       "inject=clone3:error=EAGAIN:when=" + std::to_string(Start)});
            const ProgramResult Result = Run(Case.Args, Options);
            EXPECT_EQ(Injected(Dir / "trace"), 1);
            EXPECT_EQ(Result.Out, Case.Out);
            EXPECT_EQ(Result.Err, "");
            EXPECT_EQ(Result.Status, 0);
            for (const std::string& File : Case.Files) {
                EXPECT_TRUE(ReadFile(Dir / File) == Expanded(Text)) << File;
            }
        }
    }
}

struct WriteFaultCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Fault; // strace's injection
    std::string Out;
    std::string Err;
    int Status;
};

// A write that fails says so once; only a full disk, quota or file-size
// limit says that space ran out. The filter gives the system's reason, the
// classic form keeps its message as it was.
TEST_F(ProgramTest, AFailedWriteSaysWhatFailed) {
    SKIP_WITHOUT_STRACE();
    const std::string Error = "Error writing output file.";
    const std::string Full = "Ran out of space on disk writing output file.";
    const std::vector<WriteFaultCase> Cases = {
        {"classic, an I/O error", {"in.txt", "out.txt"}, "EIO", Said({Error}), "", 0},
        {"classic, a full disk", {"in.txt", "out.txt"}, "ENOSPC", Said({Full}), "", 0},
        {"filter, an I/O error", {"/U", "in.txt", "out.txt"}, "EIO", "",
         FilterSaid({Error + " (Input/output error)"}), 1},
        {"filter, a broken pipe", {"/U", "in.txt", "out.txt"}, "EPIPE", "",
         FilterSaid({Error + " (Broken pipe)"}), 1},
        {"filter, a full disk", {"/U", "in.txt", "out.txt"}, "ENOSPC", "",
         FilterSaid({Full + " (No space left on device)"}), 1},
        {"filter, a quota", {"/U", "in.txt", "out.txt"}, "EDQUOT", "",
         FilterSaid({Full + " (Disk quota exceeded)"}), 1},
        {"filter, a file-size limit", {"/U", "in.txt", "out.txt"}, "EFBIG", "",
         FilterSaid({Full + " (File too large)"}), 1},
        {"filter, an error the C library has no words for", {"/U", "in.txt", "out.txt"}, "200",
         "", FilterSaid({Error + " (Unknown error 200)"}), 1},
    };
    for (const WriteFaultCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", "a\tb\r\n");
        // strace finds the output by its name, so it must exist already.
        WriteFile(Dir / "out.txt", "");
        RunOptions Options;
        Options.Seconds = 60;
        Options.Wrapper = Strace(Dir / "trace", {"-P", (Dir / "out.txt").string(), "-e",
                                                 "inject=writev:error=" + Case.Fault});
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Injected(Dir / "trace"), 1);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
    }
}

// The number of the first call of Syscall after the first call of After, in
// a trace of the program converting Args: where a fault is to be injected.
int CallAfter(const fs::path& Folder, const std::vector<std::string>& Args,
              const std::string& After, const std::string& Syscall) {
    RunOptions Options;
    Options.Seconds = 60;
    Options.Wrapper = Strace(Folder / "dry-trace", {"-e", "trace=" + After + "," + Syscall});
    RunProgramIn(Folder, Args, Options);
    std::istringstream Lines(ReadFile(Folder / "dry-trace"));
    int Calls = 0;
    bool Seen = false;
    for (std::string Line; std::getline(Lines, Line);) {
        if (Line.starts_with(Syscall + "(")) {
            ++Calls;
            if (Seen) {
                return Calls;
            }
        }
        Seen = Seen || Line.starts_with(After + "(");
    }
    return 0;
}

struct InPlaceFaultCase {
    const char* Name;
    std::string Syscall; // writev, or close: the probe that closes a copy of the new file
    std::string Fault;
    std::string Reason;
};

TEST_F(ProgramTest, AFailedWriteInPlaceSaysWhatFailedAndKeepsTheOriginal) {
    SKIP_WITHOUT_STRACE();
    const std::vector<InPlaceFaultCase> Cases = {
        {"a write, an I/O error", "writev", "EIO",
         "Error writing output file. (Input/output error)"},
        {"a write, a full disk", "writev", "ENOSPC",
         "Ran out of space on disk writing output file. (No space left on device)"},
        // A network file system may report a failed write only at close.
        {"the close, an I/O error", "close", "EIO",
         "Error writing output file. (Input/output error)"},
        {"the close, a quota", "close", "EDQUOT",
         "Ran out of space on disk writing output file. (Disk quota exceeded)"},
        {"the rename, across file systems", "renameat", "EXDEV",
         "Unable to replace it with the converted file. (Invalid cross-device link)"},
    };
    const std::string Text = "a\tb\r\n";
    for (const InPlaceFaultCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "in.txt", Text);
        // The new file is written first of all; its copy is closed just
        // after it is made.
        int When = 1;
        if (Case.Syscall == "close") {
            When = CallAfter(Dir, {"/R", "in.txt"}, "dup", "close");
            ASSERT_GT(When, 0);
            WriteFile(Dir / "in.txt", Text);
        }
        fs::remove(Dir / "dry-trace");
        RunOptions Options;
        Options.Seconds = 60;
        Options.Wrapper =
            Strace(Dir / "trace", {"-e", "inject=" + Case.Syscall + ":error=" + Case.Fault +
                                             ":when=" + std::to_string(When)});
        const ProgramResult Result = Run({"/R", "in.txt"}, Options);
        EXPECT_EQ(Injected(Dir / "trace"), 1);
        EXPECT_EQ(Result.Out, FailedOne);
        EXPECT_EQ(Result.Err, "in.txt: " + Case.Reason + "\n");
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(ReadFile(Dir / "in.txt"), Text);
        EXPECT_EQ(NamesIn(Dir), (std::set<std::string>{"in.txt", "trace"}));
    }
}

struct ReadFaultCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Syscall; // read, or pread64 for /R
    size_t Size;         // of the input
    std::string Out;
    std::string Err;
    int Status;
};

// The input's second read fails: the forms other than the classic one give
// the system's reason, also when a worker thread made the read.
TEST_F(ProgramTest, AFailedReadSaysWhy) {
    SKIP_WITHOUT_STRACE();
    const std::string Error = "Error reading input file.";
    const std::string Why = " (Input/output error)";
    const std::vector<ReadFaultCase> Cases = {
        {"classic, by a worker thread", {"in.txt", "out.txt"}, "read", Large, Said({Error}), "", 0},
        {"filter", {"/U", "in.txt", "out.txt"}, "read", 100, "", FilterSaid({Error + Why}), 1},
        {"filter, by a worker thread",
         {"/U", "in.txt", "out.txt"},
         "read",
         Large,
         "",
         FilterSaid({Error + Why}),
         1},
        {"in place", {"/R", "in.txt"}, "pread64", 100, FailedOne, "in.txt: " + Error + Why + "\n",
         1},
    };
    for (const ReadFaultCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Text = TabIndentedText(Case.Size);
        WriteFile(Dir / "in.txt", Text);
        RunOptions Options;
        Options.Seconds = 60;
        Options.Wrapper =
            Strace(Dir / "trace", {"-f", "-P", (Dir / "in.txt").string(), "-e",
                                   "inject=" + Case.Syscall + ":error=EIO:when=2"});
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Injected(Dir / "trace"), 1);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_TRUE(ReadFile(Dir / "in.txt") == Text);
        EXPECT_EQ(NamesIn(Dir), (std::set<std::string>{"in.txt", "trace"}));
    }
}

struct ChangedCase {
    const char* Name;
    void (*Change)(const fs::path& File);
};

// The run is held (strace delays the call that sets the new file's
// permission bits, made once the original has been read whole) while the
// original is written to: the original is kept with what was written.
TEST_F(ProgramTest, AFileWrittenToWhileConvertedInPlaceIsKept) {
    SKIP_WITHOUT_STRACE();
    const std::vector<ChangedCase> Cases = {
        {"a line appended",
         [](const fs::path& File) {
             std::ofstream(File, std::ios::binary | std::ios::app) << "late\tline\n";
         }},
        {"the same size, rewritten a second later",
         [](const fs::path& File) {
             std::fstream(File, std::ios::binary | std::ios::in | std::ios::out) << "A";
             fs::last_write_time(File, fs::last_write_time(File) + 1s);
         }},
    };
    const std::string Text = "a\tb\nc\td\n";
    for (const ChangedCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "log.txt", Text);
        fs::last_write_time(Dir / "log.txt", fs::last_write_time(Dir / "log.txt") - 10s);
        RunOptions Options;
        Options.Seconds = 60;
        Options.Wrapper = Strace(Dir / "trace", {"-e", "inject=fchmod:delay_exit=3000000"});
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"/R", "log.txt"}, OutFd, ErrFd, Options);
        // The new file appears just before the held call.
        bool Held = false;
        for (int Round = 0; Round < 2000 && !Held; ++Round) {
            Held = NamesIn(Dir).size() > 2;
            if (!Held) {
                std::this_thread::sleep_for(5ms);
            }
        }
        ASSERT_TRUE(Held);
        Case.Change(Dir / "log.txt");
        const std::string Changed = ReadFile(Dir / "log.txt");
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        EXPECT_EQ(Result.Out, FailedOne);
        EXPECT_EQ(Result.Err, "log.txt: Changed while being converted; left as it is.\n");
        EXPECT_EQ(Result.Status, 1);
        EXPECT_EQ(ReadFile(Dir / "log.txt"), Changed);
        EXPECT_EQ(NamesIn(Dir), (std::set<std::string>{"log.txt", "trace"}));
        // Unchanged since, it converts.
        EXPECT_EQ(Run({"/R", "log.txt"}).Out, ConvertedOne);
    }
}

} // namespace
