// SPDX-License-Identifier: MIT
// tabconv /R through the real program: a folder of CR LF files converted,
// left alone, failing or skipped; large files; a full disk; a folder that
// cannot be written; many files; and interruptions in the middle of a file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <utime.h>

#include <set>

#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// The message for a line past 32767 bytes; long.txt below holds 40000 bytes on one line, so it
// fails with this and keeps its contents.
const std::string LineTooLong =
    "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";

// Expected output comes from the oracle, not from the program. The switch /S:5 pairs with {0, 4}
// and /s:3,7 with {0, 2, 6} in the cases below, so a table entry is one less than the switch's
// number.
std::string Expanded(const std::string& Input, const std::vector<uint16_t>& Stops = {0, 8}) {
    return ExpandOracle(Input, MakeTable(Stops)).Output;
}

// The same expectation for /T, from the contracting oracle and the same kind of table.
std::string Contracted(const std::string& Input, const std::vector<uint16_t>& Stops = {0, 8}) {
    return ContractOracle(Input, MakeTable(Stops)).Output;
}

// CR LF lines without a tab or a space, at least Size bytes.
std::string Plain(size_t Size) {
    // Each line is 25 bytes (23 characters plus CR LF), so Plain(100000) is exactly 4000 lines and
    // Plain(70000) exactly 2800.
    std::string Text;
    while (Text.size() < Size) {
        Text += "nothing-to-convert-here\r\n";
    }
    return Text;
}

// Lists only the top level of Folder; a name beyond the expected ones would be a temporary file
// left behind by a run.
std::set<std::string> NamesIn(const fs::path& Folder) {
    std::set<std::string> Names;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
        Names.insert(Entry.path().filename().string());
    }
    return Names;
}

// A past modification time: a file the program does not rewrite keeps it, and a replaced file gets
// a new one.
const timespec OldTime = {1577836800, 0}; // 2020-01-01

// Sets both the access and the modification time; the call's result is not checked.
void MakeOld(const fs::path& Path) {
    const timespec Times[2] = {OldTime, OldTime};
    utimensat(AT_FDCWD, Path.c_str(), Times, 0);
}

// Compares seconds only, and is false when stat fails.
bool IsOld(const fs::path& Path) {
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 && Info.st_mtim.tv_sec == OldTime.tv_sec;
}

// Keeps the permission, setuid, setgid and sticky bits; 0 for a missing file, so it cannot match
// an expected mode.
mode_t ModeOf(const fs::path& Path) {
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
}

// One run over nine arguments. Converted: tabs, readonly and the link's target (3). Unchanged:
// plain and empty (2). Failed: long, fifo, sub and missing (4). The fifo and sub lines say
// "skipped", yet the tally counts them as failed.
TEST_F(ProgramTest, ConvertsAFolderOfFilesInPlace) {
    WriteFile(Dir / "tabs.txt", "a\tb\r\n");
    chmod((Dir / "tabs.txt").c_str(), 0640);
    WriteFile(Dir / "plain.txt", "no tabs\r\n");
    MakeOld(Dir / "plain.txt");
    WriteFile(Dir / "empty.txt", "");
    MakeOld(Dir / "empty.txt");
    const std::string Long = std::string(40000, 'x') + "\r\n";
    WriteFile(Dir / "long.txt", Long);
    WriteFile(Dir / "readonly.txt", "\tx\r\n");
    // The file is read-only, but it is still expected to be converted and to keep 0444, since it
    // is replaced through a new file in a writable folder.
    chmod((Dir / "readonly.txt").c_str(), 0444);
    fs::create_directory(Dir / "sub");
    WriteFile(Dir / "sub/target.txt", "c\td\r\n");
    // The link must stay a link to the same path; only the file it names is converted.
    fs::create_symlink("sub/target.txt", Dir / "link.txt");
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0644), 0);
    // Only root can give the file another owner, so the check that the replacement keeps the owner
    // and group runs only then.
    const bool Root = geteuid() == 0;
    if (Root) {
        ASSERT_EQ(chown((Dir / "tabs.txt").c_str(), 65534, 65534), 0);
    }

    RunOptions Options;
    Options.Seconds = 20;
    const ProgramResult Result = Run({"/R", "tabs.txt", "plain.txt", "empty.txt", "long.txt",
                                      "readonly.txt", "link.txt", "fifo", "sub", "missing.txt"},
                                     Options);
    EXPECT_EQ(Result.Out, "3 files converted, 2 unchanged, 0 skipped, 4 failed.\n");
    EXPECT_EQ(Result.Err, "long.txt: " + LineTooLong +
                              "\n"
                              "fifo: Not a regular file; skipped.\n"
                              "sub: Not a regular file; skipped.\n"
                              "missing.txt: File not found. (No such file or directory)\n");
    EXPECT_EQ(Result.Status, 1);

    EXPECT_EQ(ReadFile(Dir / "tabs.txt"), "a       b\r\n");
    EXPECT_EQ(ModeOf(Dir / "tabs.txt"), 0640u);
    if (Root) {
        struct stat Info;
        ASSERT_EQ(stat((Dir / "tabs.txt").c_str(), &Info), 0);
        EXPECT_EQ(Info.st_uid, 65534u);
        EXPECT_EQ(Info.st_gid, 65534u);
    }
    EXPECT_EQ(ReadFile(Dir / "plain.txt"), "no tabs\r\n");
    EXPECT_TRUE(IsOld(Dir / "plain.txt"));
    EXPECT_TRUE(IsOld(Dir / "empty.txt"));
    EXPECT_EQ(ReadFile(Dir / "long.txt"), Long);
    EXPECT_EQ(ReadFile(Dir / "readonly.txt"), "        x\r\n");
    EXPECT_EQ(ModeOf(Dir / "readonly.txt"), 0444u);
    EXPECT_TRUE(fs::is_symlink(Dir / "link.txt"));
    EXPECT_EQ(fs::read_symlink(Dir / "link.txt"), "sub/target.txt");
    EXPECT_EQ(ReadFile(Dir / "sub/target.txt"), "c       d\r\n");
    EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
    // Nothing is left beside the files.
    EXPECT_EQ(NamesIn(Dir), (std::set<std::string>{"tabs.txt", "plain.txt", "empty.txt", "long.txt",
                                                   "readonly.txt", "sub", "link.txt", "fifo"}));
    EXPECT_EQ(NamesIn(Dir / "sub"), std::set<std::string>{"target.txt"});
}

struct LargeCase {
    const char* Name;
    std::vector<std::string> Switches;
    std::string Input;
    std::string Output;
};

TEST_F(ProgramTest, ConvertsLargeFilesInPlaceOrLeavesThemAlone) {
    // Each case rewrites big.txt and makes it old again, so whether it is converted is judged
    // afresh from its time and contents.
    const std::string Code = TabIndentedText(200000);
    // The only tab comes after 100000 unchanged bytes, so the first difference lies far past the
    // start of the file.
    const std::string Late = Plain(100000) + "a\tb\r\n";
    const std::string Spaced = Expanded(Code);
    // With stops every 8, the three spaces after "abc" run from column 3 to column 6 and reach no
    // stop, so /T leaves the file as it is.
    const std::string HeldBack = Plain(70000) + "abc   ";
    // The last line has no line end; its eight spaces reach column 8, so /T still turns them into
    // a tab.
    const std::string LateSpaces = Plain(70000) + "        x";
    const std::vector<LargeCase> Cases = {
        {"expanded", {}, Code, Spaced},
        {"expanded with stops", {"/S:5"}, Code, Expanded(Code, {0, 4})},
        {"contracted", {"/T"}, Spaced, Contracted(Spaced)},
        {"contracted with stops", {"/t", "/s:3,7"}, Spaced, Contracted(Spaced, {0, 2, 6})},
        {"unchanged", {}, Plain(200000), Plain(200000)},
        {"the first difference in the fifth block", {}, Late, Expanded(Late)},
        {"spaces held back at the end", {"/T"}, HeldBack, HeldBack},
        {"a tab in the last bytes", {"/T"}, LateSpaces, Contracted(LateSpaces)},
    };
    for (const LargeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir / "big.txt", Case.Input);
        MakeOld(Dir / "big.txt");
        std::vector<std::string> Args = Case.Switches;
        Args.insert(Args.begin(), "/R");
        Args.push_back("big.txt");
        const ProgramResult Result = Run(Args);
        // Output equal to input means the file must be counted unchanged and must not be
        // rewritten, which the kept old time proves.
        const bool Changed = Case.Input != Case.Output;
        EXPECT_EQ(Result.Out, Changed ? "1 file converted, 0 unchanged, 0 skipped, 0 failed.\n"
                                      : "0 files converted, 1 unchanged, 0 skipped, 0 failed.\n");
        EXPECT_EQ(Result.Err, "");
        EXPECT_EQ(Result.Status, 0);
        EXPECT_TRUE(ReadFile(Dir / "big.txt") == Case.Output);
        EXPECT_EQ(IsOld(Dir / "big.txt"), !Changed);
        EXPECT_EQ(NamesIn(Dir), std::set<std::string>{"big.txt"});
    }
}

// The 100000-byte limit applies only to the program's own writes. Expanding the 200000-byte input
// can only grow it, so writing big.txt hits the limit (EFBIG), while small.txt still converts.
TEST_F(ProgramTest, AFullDiskLeavesTheOriginalAndGoesOn) {
    const std::string Big = TabIndentedText(200000);
    WriteFile(Dir / "big.txt", Big);
    WriteFile(Dir / "small.txt", "a\tb\r\n");
    RunOptions Options;
    Options.FileSizeLimit = 100000;
    const ProgramResult Result = Run({"/R", "big.txt", "small.txt"}, Options);
    EXPECT_EQ(Result.Out, "1 file converted, 0 unchanged, 0 skipped, 1 failed.\n");
    EXPECT_EQ(Result.Err,
              "big.txt: Ran out of space on disk writing output file. (File too large)\n");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_TRUE(ReadFile(Dir / "big.txt") == Big);
    EXPECT_EQ(ReadFile(Dir / "small.txt"), "a       b\r\n");
    EXPECT_EQ(NamesIn(Dir), (std::set<std::string>{"big.txt", "small.txt"}));
}

// The folder is 0555, so no name can be added to it. tabs.txt needs a new file beside it and
// fails. plain.txt needs none and counts as unchanged.
TEST_F(ProgramTest, AFolderThatCannotBeWrittenKeepsItsFiles) {
    fs::create_directory(Dir / "locked");
    WriteFile(Dir / "locked/tabs.txt", "a\tb\r\n");
    WriteFile(Dir / "locked/plain.txt", "plain\r\n");
    chmod((Dir / "locked/tabs.txt").c_str(), 0666);
    chmod((Dir / "locked").c_str(), 0555);
    RunOptions Options;
    // Root ignores permission bits, so the run is made as another user; without one, the test is
    // skipped.
    const std::string Why = AsAnotherUserWhenRoot(Dir, Options);
    if (!Why.empty()) {
        GTEST_SKIP() << "runs the program as another user, but " << Why;
    }
    const ProgramResult Result = Run({"/R", "locked/tabs.txt", "locked/plain.txt"}, Options);
    chmod((Dir / "locked").c_str(), 0755);
    EXPECT_EQ(Result.Out, "0 files converted, 1 unchanged, 0 skipped, 1 failed.\n");
    EXPECT_EQ(Result.Err,
              "locked/tabs.txt: Unable to create a new file beside it. (Permission denied)\n");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(ReadFile(Dir / "locked/tabs.txt"), "a\tb\r\n");
    EXPECT_EQ(NamesIn(Dir / "locked"), (std::set<std::string>{"tabs.txt", "plain.txt"}));
}

// Even-numbered files hold a tab: 150 of the 300 convert. With at most 10 handles open, the
// program must release each file's handles before it moves to the next.
TEST_F(ProgramTest, ConvertsManyFilesWithAFewHandles) {
    std::vector<std::string> Args = {"/R"};
    for (int File = 0; File < 300; ++File) {
        const std::string Name = "f" + std::to_string(File) + ".txt";
        WriteFile(Dir / Name, File % 2 == 0 ? "a\tb\r\n" : "ab\r\n");
        Args.push_back(Name);
    }
    RunOptions Options;
    Options.OpenFileLimit = 10;
    const ProgramResult Result = Run(Args, Options);
    EXPECT_EQ(Result.Out, "150 files converted, 150 unchanged, 0 skipped, 0 failed.\n");
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(ReadFile(Dir / "f298.txt"), "a       b\r\n");
    EXPECT_EQ(NamesIn(Dir).size(), 300u);
}

struct InterruptedFile {
    size_t Size;
    int Signal;
};

TEST_F(ProgramTest, AnInterruptionLeavesTheOriginalAndNoNewFile) {
    // Permission events such as FAN_ACCESS_PERM need FAN_CLASS_CONTENT and root privilege, so a
    // failed probe skips the test.
    const int Probe = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (Probe < 0) {
        GTEST_SKIP() << "holding the program in a read needs fanotify, which needs root";
    }
    close(Probe);
    // Files of more than a block, so that reads go on after the new file
    // appears; worker threads convert the larger.
    const std::vector<InterruptedFile> Cases = {
        {1000000, SIGINT}, {1000000, SIGTERM}, {1000000, SIGHUP},
        {5000000, SIGINT}, {5000000, SIGTERM},
    };
    for (const auto& [Size, Signal] : Cases) {
        SCOPED_TRACE(std::to_string(Size) + " bytes, signal " + std::to_string(Signal));
        const std::string Original = TabIndentedText(Size);
        WriteFile(Dir / "big.txt", Original);
        // A new group is made for each case, and big.txt is marked with it, so every read of that
        // file waits for the watcher's answer.
        const int Watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(Watch, 0);
        ASSERT_EQ(fanotify_mark(Watch, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD,
                                (Dir / "big.txt").c_str()),
                  0);
        RunOptions Options;
        Options.Seconds = 60;
        int OutFd = -1;
        int ErrFd = -1;
        const pid_t Child = StartProgram(Dir, {"/R", "big.txt"}, OutFd, ErrFd, Options);
        // The first read after the new file appears is held.
        const bool Sent =
            InterruptDuringARead(Watch, Child, Signal, [&] { return NamesIn(Dir).size() > 1; });
        // Closing the group lets any event still held go through, so the program is not left
        // waiting.
        close(Watch);
        const ProgramResult Result = FinishProgram(Child, OutFd, ErrFd);
        EXPECT_TRUE(Sent);
        // 1000 + Signal is how the harness reports an end by that signal, as in the other signal
        // tests. No message may come out, the original must be whole, and no new file may remain.
        EXPECT_EQ(Result.Status, 1000 + Signal);
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(Result.Err, "");
        EXPECT_TRUE(ReadFile(Dir / "big.txt") == Original);
        EXPECT_EQ(NamesIn(Dir), std::set<std::string>{"big.txt"});
    }
}

} // namespace
