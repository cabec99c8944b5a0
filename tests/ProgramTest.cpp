// SPDX-License-Identifier: MIT
// The real program on real files.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/Oracles.h"
#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// The classic form's success report: a blank line, then the message.
const std::string Completed = Said({"Tab expansion completed."});

// Tab-indented CR LF text of exactly Size bytes.
std::string CodeText(size_t Size) {
    // Lines are appended until the text reaches Size, and the resize then cuts the last one, so it
    // can end mid-line without its CR LF. For example, Size 1 gives just "v" from "value = 0;\t//
    // note\r\n".
    std::string Text;
    for (int Line = 0; Text.size() < Size; ++Line) {
        Text += std::string(static_cast<size_t>(Line % 3), '\t') +
                "value = " + std::to_string(Line) + ";\t// note\r\n";
    }
    Text.resize(Size);
    return Text;
}

// The output the runs without stops are checked against, computed by ExpandOracle with the table
// made from {0, 8}.
std::string Expanded(const std::string& Input) {
    return ExpandOracle(Input, MakeTable({0, 8})).Output;
}

TEST_F(ProgramTest, ExpandsATypicalFile) {
    WriteFile(Dir / "in.txt", "a\tb\r\n");
    const ProgramResult Result = Run({"in.txt", "out.txt"});
    EXPECT_EQ(Result.Out, Completed);
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Status, 0);
    // "a" fills column 0, and the tab pads with seven spaces up to the next stop at column 8.
    EXPECT_EQ(ReadFile(Dir / "out.txt"), "a       b\r\n");
}

TEST_F(ProgramTest, UsesTheGivenStops) {
    WriteFile(Dir / "in.txt", "\tx\r\n123456789012\ty\r\n");
    EXPECT_EQ(Run({"in.txt", "out.txt", "1", "5", "$B"}).Out, Completed);
    // The first tab pads four spaces, to column 5. The tab after twelve characters pads four more,
    // so the expected stops go on four columns apart past the last one given.
    EXPECT_EQ(ReadFile(Dir / "out.txt"), "    x\r\n123456789012    y\r\n");
}

TEST_F(ProgramTest, ConvertsBlockSizedInputsExactlyOnce) {
    // Sizes one below, at and one above a 32768-byte boundary, at twice it and well past it, plus
    // the empty and one-byte files. Bytes lost or repeated where one block meets the next show up
    // as a mismatch.
    for (const size_t Size : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{32769},
                              size_t{65536}, size_t{200000}}) {
        SCOPED_TRACE(Size);
        const std::string Input = CodeText(Size);
        WriteFile(Dir / "in.txt", Input);
        EXPECT_EQ(Run({"in.txt", "out.txt"}).Out, Completed);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), Expanded(Input));
    }
}

TEST_F(ProgramTest, AsksForBothFiles) {
    // Each list lacks an input, an output or both, with or without the /T and /t options. The
    // classic form still exits with status 0.
    for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
             {}, {"in.txt"}, {"/T"}, {"/T", "in.txt"}, {"/t", "in.txt"}}) {
        const ProgramResult Result = Run(Args);
        EXPECT_EQ(Result.Out, Said({"Must specify an input file and an output file."}));
        EXPECT_EQ(Result.Status, 0);
    }
}

// One file that cannot be opened: the two arguments, the classic form's line, and the reason the
// /U form appends to it.
struct OpenCase {
    std::string In;
    std::string Out;
    std::string Line;
    std::string Reason; // what the other forms add to Line
};

// The classic form says what it always said; a filter adds the system's
// reason, and fails.
TEST_F(ProgramTest, ReportsFilesThatCannotBeOpened) {
    WriteFile(Dir / "in.txt", "text\r\n");
    fs::create_directory(Dir / "folder");
    // 300 bytes is longer than the usual 255-byte name limit, so opening it fails with "File name
    // too long".
    const std::string LongName(300, 'n');
    const std::string NoFile = " (No such file or directory)";
    const std::string NoFolder = " (Not a directory)";
    const std::string TooLong = " (File name too long)";
    const std::string Folder = " (Is a directory)";
    // The classic form tells a missing file in an existing folder ("not found") apart from a
    // missing folder ("Invalid ... spec"), though the system gives the same reason for both.
    const std::vector<OpenCase> Cases = {
        {"missing.txt", "out.txt", "Input file not found: missing.txt", NoFile},
        {"folder/missing.txt", "out.txt", "Input file not found: folder/missing.txt", NoFile},
        {"nowhere/in.txt", "out.txt", "Invalid input file spec: nowhere/in.txt", NoFile},
        {"in.txt/in.txt", "out.txt", "Invalid input file spec: in.txt/in.txt", NoFolder},
        {"", "out.txt", "Invalid input file spec: ", NoFile},
        {LongName, "out.txt", "Invalid input file spec: " + LongName, TooLong},
        {"folder", "out.txt", "Unable to open input file: folder", Folder},
        {"in.txt", "nowhere/out.txt", "Invalid output file spec: nowhere/out.txt", NoFile},
        {"in.txt", "in.txt/out.txt", "Invalid output file spec: in.txt/out.txt", NoFolder},
        {"in.txt", "", "Invalid output file spec: ", NoFile},
        {"in.txt", LongName, "Invalid output file spec: " + LongName, TooLong},
        {"in.txt", "folder", "Unable to open output file: folder", Folder},
    };
    for (const OpenCase& Case : Cases) {
        SCOPED_TRACE(Case.Line);
        // Refilled before each case so that an output truncated or replaced by either form shows
        // up.
        WriteFile(Dir / "out.txt", "keep me");
        const ProgramResult Result = Run({Case.In, Case.Out});
        EXPECT_EQ(Result.Out, Said({Case.Line}));
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), "keep me");
        const ProgramResult Filter = Run({"/U", Case.In, Case.Out});
        EXPECT_EQ(Filter.Out, "");
        EXPECT_EQ(Filter.Err, FilterSaid({Case.Line + Case.Reason}));
        EXPECT_EQ(Filter.Status, 1);
        EXPECT_EQ(ReadFile(Dir / "out.txt"), "keep me");
    }
    // Neither form creates a missing folder on the way to its output.
    EXPECT_FALSE(fs::exists(Dir / "nowhere"));
}

struct ReasonCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Out;
    std::string Err;
    int Status;
    std::string Input = {}; // a file for standard input, when not empty
};

// The summary line /R prints to standard output when its one file fails.
const std::string FailedOne = "0 files converted, 0 unchanged, 0 skipped, 1 failed.\n";

// A file the user may not read, a folder they may not write to: refused,
// and the forms other than the classic one say that the system denied the
// permission.
TEST_F(ProgramTest, RefusesFilesWithoutPermission) {
    WriteFile(Dir / "in.txt", "a\tb\r\n");
    WriteFile(Dir / "secret.txt", "a\tb\r\n");
    // Mode 0 keeps the file from being read, and 0555 on the folder keeps files from being created
    // in it.
    chmod((Dir / "secret.txt").c_str(), 0);
    fs::create_directory(Dir / "locked");
    chmod((Dir / "locked").c_str(), 0555);
    RunOptions Options;
    // As root these permissions would be ignored. Run as another user instead, with Dir opened to
    // others.
    const std::string Why = AsAnotherUserWhenRoot(Dir, Options);
    if (!Why.empty()) {
        GTEST_SKIP() << "runs the program as another user, but " << Why;
    }
    const std::string Denied = " (Permission denied)";
    const std::vector<ReasonCase> Cases = {
        {"classic, the input",
         {"secret.txt", "out.txt"},
         Said({"Unable to open input file: secret.txt"}),
         "",
         0},
        {"classic, the output",
         {"in.txt", "locked/out.txt"},
         Said({"Unable to open output file: locked/out.txt"}),
         "",
         0},
        {"filter, the input",
         {"/U", "secret.txt", "out.txt"},
         "",
         FilterSaid({"Unable to open input file: secret.txt" + Denied}),
         1},
        {"filter, the output",
         {"/U", "in.txt", "locked/out.txt"},
         "",
         FilterSaid({"Unable to open output file: locked/out.txt" + Denied}),
         1},
        {"in place", {"/R", "secret.txt"}, FailedOne, "secret.txt: Unable to open file." + Denied + "\n",
         1},
    };
    for (const ReasonCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        // Both checks hold for every case, because the output is refused before anything is
        // created.
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
        EXPECT_FALSE(fs::exists(Dir / "locked/out.txt"));
    }
    chmod((Dir / "locked").c_str(), 0755);
}

// /R's lines and the filters' read errors end with the system's reason
// too; a file that is no regular file is the program's own rule, without one.
TEST_F(ProgramTest, InPlaceAndReadErrorsGiveTheSystemsReason) {
    WriteFile(Dir / "in.txt", "a\tb\r\n");
    fs::create_directory(Dir / "folder");
    // A link named after itself: resolving it fails with "Too many levels of symbolic links".
    fs::create_symlink("loop.txt", Dir / "loop.txt");
    const std::string ReadError = "Error reading input file. (Input/output error)";
    const std::vector<ReasonCase> Cases = {
        {"in place, a missing folder",
         {"/R", "nowhere/x.txt"},
         FailedOne,
         "nowhere/x.txt: Invalid file spec. (No such file or directory)\n",
         1},
        {"in place, a file as a folder",
         {"/R", "in.txt/x.txt"},
         FailedOne,
         "in.txt/x.txt: Invalid file spec. (Not a directory)\n",
         1},
        {"in place, a link to itself",
         {"/R", "loop.txt"},
         FailedOne,
         "loop.txt: Invalid file spec. (Too many levels of symbolic links)\n",
         1},
        {"in place, a folder", {"/R", "folder"}, FailedOne, "folder: Not a regular file; skipped.\n",
         1},
        // Memory that is not mapped reads as an I/O error.
        {"in place, a read error",
         {"/R", "/proc/self/mem"},
         FailedOne,
         "/proc/self/mem: " + ReadError + "\n",
         1},
        {"filter, a read error", {"/U", "/proc/self/mem", "out.txt"}, "", ReadError + "\n", 1},
        {"filter, a folder as standard input",
         {"/U", "-", "out.txt"},
         "",
         "Unable to open input file: - (Is a directory)\n",
         1,
         (Dir / "folder").string()},
    };
    for (const ReasonCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        RunOptions Options;
        // An empty Input leaves the harness's standard input as it is. Otherwise the harness opens
        // the named path read-only, which open allows for a folder, so the program meets a folder
        // on descriptor 0 under the name "-".
        Options.StandardInput = Case.Input;
        const ProgramResult Result = Run(Case.Args, Options);
        EXPECT_EQ(Result.Out, Case.Out);
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, Case.Status);
        EXPECT_FALSE(fs::exists(Dir / "out.txt"));
        // No case may change the existing file.
        EXPECT_EQ(ReadFile(Dir / "in.txt"), "a\tb\r\n");
    }
}

TEST_F(ProgramTest, UsesLongNamesWhole) {
    const std::string In(120, 'i');
    const std::string Out(120, 'o');
    WriteFile(Dir / In, "\tx\r\n");
    EXPECT_EQ(Run({In, Out}).Out, Completed);
    EXPECT_EQ(ReadFile(Dir / Out), "        x\r\n");
    // Exactly the input and the output exist, so no file with a shortened name was made alongside
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 2);
}

TEST_F(ProgramTest, RefusesTheInputAsItsOwnOutput) {
    const std::string Input = "a\tb\r\n";
    WriteFile(Dir / "in.txt", Input);
    fs::create_hard_link(Dir / "in.txt", Dir / "hard.txt");
    fs::create_symlink("in.txt", Dir / "soft.txt");
    // The name itself, the same path written differently, a hard link and a symbolic link all lead
    // to the same file. Each is refused, and the input is left unchanged.
    for (const std::string Out : {"in.txt", "./in.txt", "hard.txt", "soft.txt"}) {
        const ProgramResult Result = Run({"in.txt", Out});
        EXPECT_EQ(Result.Out, Said({"Output file is the same as the input file: " + Out}));
        EXPECT_EQ(Result.Status, 0);
        EXPECT_EQ(ReadFile(Dir / "in.txt"), Input);
    }
}

TEST_F(ProgramTest, ALineTooLongDeletesTheOutput) {
    // Line feeds alone do not end lines: this is one line of 40000 columns.
    std::string Input;
    // 4000 pieces of 10 bytes make 40000 bytes with no CR LF, past the 32767-byte limit.
    for (int I = 0; I < 4000; ++I) {
        Input += "123456789\n";
    }
    WriteFile(Dir / "in.txt", Input);
    const ProgramResult Result = Run({"in.txt", "out.txt"});
    EXPECT_EQ(Result.Out,
              Said({"Error: Input line exceeds 32767 bytes.  Input is probably not a text file."}));
    EXPECT_EQ(Result.Status, 0);
    EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

TEST_F(ProgramTest, AFullDeviceIsReportedAndKept) {
    WriteFile(Dir / "in.txt", CodeText(1000));
    const ProgramResult Result = Run({"in.txt", "/dev/full"});
    EXPECT_EQ(Result.Out, Said({"Ran out of space on disk writing output file."}));
    EXPECT_EQ(Result.Status, 0);
    // Writes to /dev/full fail for lack of space. The device must still be there afterwards: the
    // cleanup that deletes a partial output must not remove it.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(ProgramTest, AFileSizeLimitDeletesThePartialOutput) {
    WriteFile(Dir / "in.txt", CodeText(100000));
    RunOptions Options;
    // The expanded output of 100000 bytes grows past 50000 bytes, so a write fails partway.
    Options.FileSizeLimit = 50000;
    const ProgramResult Result = Run({"in.txt", "out.txt"}, Options);
    EXPECT_EQ(Result.Out, Said({"Ran out of space on disk writing output file."}));
    EXPECT_EQ(Result.Status, 0);
    EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

TEST_F(ProgramTest, AReadErrorDeletesTheOutput) {
    const ProgramResult Result = Run({"/proc/self/mem", "out.txt"});
    // The classic form reports the read error without the system's reason.
    EXPECT_EQ(Result.Out, Said({"Error reading input file."}));
    EXPECT_EQ(Result.Status, 0);
    EXPECT_FALSE(fs::exists(Dir / "out.txt"));
}

TEST_F(ProgramTest, ConvertsAPipeFedInSmallPieces) {
    ASSERT_EQ(mkfifo((Dir / "pipe").c_str(), 0600), 0);
    const std::string Input = CodeText(100000);
    std::thread Writer([&] {
        // Opening for writing blocks until the program opens the pipe for reading.
        const int Fd = open((Dir / "pipe").c_str(), O_WRONLY);
        // 100000 bytes go in 14 pieces of 7000 and a last one of 2000. The pauses let the program
        // see short reads that end mid-line.
        for (size_t Pos = 0; Pos < Input.size(); Pos += 7000) {
            const size_t Size = std::min<size_t>(7000, Input.size() - Pos);
            EXPECT_EQ(write(Fd, Input.data() + Pos, Size), static_cast<ssize_t>(Size));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(Fd);
    });
    const ProgramResult Result = Run({"pipe", "out.txt"});
    // Run returns once the program has ended, and the writer has closed its end by then.
    Writer.join();
    EXPECT_EQ(Result.Out, Completed);
    EXPECT_EQ(ReadFile(Dir / "out.txt"), Expanded(Input));
}

} // namespace
