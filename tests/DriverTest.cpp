// SPDX-License-Identifier: MIT
// The driver against a stand-in platform whose reads and writes fail, come
// short or are interrupted on demand.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver/BlockIo.h"
#include "tests/FakePlatform.h"
#include "tests/Oracles.h"

namespace {

// Fake holds global state shared by FakePlatform, so it is reset before each test to keep one
// test's faults from reaching the next.
class DriverTest : public testing::Test {
  protected:
    void SetUp() override { Fake = FakeSystem(); }
};

// Text of tab-indented CR LF lines, a little over two blocks once expanded.
std::string SampleText() {
    std::string Text;
    // Each line starts with 0 to 3 tabs in turn. The loop stops once the text is at least 300000
    // bytes.
    for (int Line = 0; Text.size() < 300000; ++Line) {
        Text += std::string(static_cast<size_t>(Line % 4), '\t') + "line " + std::to_string(Line) +
                "\tend\r\n";
    }
    return Text;
}

TEST_F(DriverTest, ConvertsThroughShortAndInterruptedReadsAndWrites) {
    Fake.Input = SampleText();
    // Reads give at most 1000 bytes and writes at most 777, and every other call is interrupted.
    // The expanded output must still match the oracle with the default stops, and no handle may
    // stay open.
    Fake.ReadPiece = 1000;
    Fake.WritePiece = 777;
    Fake.InterruptEveryOther = true;
    EXPECT_EQ(RunWith({"in", "out"}), 0);
    EXPECT_EQ(Fake.Lines, (std::vector<std::string>{"", "Tab expansion completed."}));
    EXPECT_EQ(Fake.Output, ExpandOracle(Fake.Input, MakeTable({0, 8})).Output);
    EXPECT_TRUE(Fake.OutputExists);
    EXPECT_EQ(Fake.OpenHandles, 0);
}

// Arrange is a captureless lambda that sets one fault on the freshly reset Fake. Lines is what the
// run must print.
struct FailureCase {
    const char* Name;
    void (*Arrange)();
    std::vector<std::string> Lines;
};

// Each failure still ends with status 0. It prints one error line and deletes the partial output.
// A limit of 40000 bytes of disk space is smaller than the expanded sample, so writing runs out.
// EDQUOT and EFBIG are reported like a full disk, and errors seen only by close count as write
// errors too.
TEST_F(DriverTest, FailuresReportAndDeleteTheOutput) {
    const std::vector<FailureCase> Cases = {
        {"read error on the second block",
         [] { Fake.FailReadAt = IoBlockSize; },
         {"", "Error reading input file."}},
        {"write error",
         [] { Fake.WriteError = EIO; },
         {"", "Error writing output file."}},
        {"disk full",
         [] { Fake.DiskSpace = 40000; },
         {"", "Ran out of space on disk writing output file."}},
        {"quota exceeded",
         [] { Fake.WriteError = EDQUOT; },
         {"", "Ran out of space on disk writing output file."}},
        {"file too large",
         [] { Fake.WriteError = EFBIG; },
         {"", "Ran out of space on disk writing output file."}},
        {"write failure reported by close",
         [] { Fake.CloseError = EIO; },
         {"", "Error writing output file."}},
        {"quota exceeded, reported by close",
         [] { Fake.CloseError = EDQUOT; },
         {"", "Ran out of space on disk writing output file."}},
    };
    for (const FailureCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from a clean fake, because Arrange changes a field that would otherwise
        // carry over to the next case.
        Fake = FakeSystem();
        Fake.Input = SampleText();
        Case.Arrange();
        EXPECT_EQ(RunWith({"in", "out"}), 0);
        EXPECT_EQ(Fake.Lines, Case.Lines);
        EXPECT_FALSE(Fake.OutputExists);
        EXPECT_EQ(Fake.OpenHandles, 0);
    }
}

TEST_F(DriverTest, ADeviceAsOutputIsNeverDeleted) {
    Fake.Input = SampleText();
    // With no disk space the first write fails. Because the output is not a regular file, it is
    // kept.
    Fake.DiskSpace = 0;
    Fake.OutputIsRegular = false;
    EXPECT_EQ(RunWith({"in", "out"}), 0);
    EXPECT_EQ(Fake.Lines,
              (std::vector<std::string>{"", "Ran out of space on disk writing output file."}));
    EXPECT_TRUE(Fake.OutputExists);
    EXPECT_EQ(Fake.OpenHandles, 0);
}

// Without buffers the run ends with status 203 and the message on the error stream. The output
// keeps exactly what it held before, so "old contents" has not been truncated.
TEST_F(DriverTest, MissingBuffersEndWithStatus203AndLeaveTheOutput) {
    // A new output stays empty; an existing one has not been emptied yet.
    for (const std::string Before : {"", "old contents"}) {
        Fake = FakeSystem();
        Fake.Input = "a\tb\r\n";
        Fake.NoMemory = true;
        Fake.OutputExists = !Before.empty();
        Fake.Output = Before;
        EXPECT_EQ(RunWith({"in", "out"}), 203);
        EXPECT_EQ(Fake.Lines, std::vector<std::string>{""});
        EXPECT_EQ(Fake.ErrorLines, std::vector<std::string>{"Not enough memory for the buffers."});
        EXPECT_TRUE(Fake.OutputExists);
        EXPECT_EQ(Fake.Output, Before);
    }
}

TEST_F(DriverTest, AFilterWithoutBuffersFailsAndRemovesOnlyTheOutputItCreated) {
    for (const std::string Before : {"", "old contents"}) {
        Fake = FakeSystem();
        Fake.Input = "a\tb\r\n";
        Fake.NoMemory = true;
        Fake.OutputExists = !Before.empty();
        Fake.Output = Before;
        // With /S:8 the same shortage gives status 1. The output is removed only when this run
        // created it, which is why OutputExists must equal !Before.empty().
        EXPECT_EQ(RunWith({"/S:8", "in", "out"}), 1);
        EXPECT_EQ(Fake.ErrorLines, std::vector<std::string>{"Not enough memory for the buffers."});
        EXPECT_EQ(Fake.OutputExists, !Before.empty());
        EXPECT_EQ(Fake.Output, Before);
        EXPECT_EQ(Fake.OpenHandles, 0);
    }
}

TEST_F(DriverTest, AbortRunCanRunTwice) {
    RunFiles Files = {&FakePlatform, -1, -1, nullptr, nullptr, false, false, false};
    Fake.Input = "x";
    ASSERT_TRUE(OpenFiles(Files, std::vector<const char*>{"in", "out"}));
    ASSERT_TRUE(FakePlatform.EmptyOutput(Files.OutFile));
    // The first AbortRun deletes the emptied output and closes the handles.
    AbortRun(Files);
    EXPECT_FALSE(Fake.OutputExists);
    Fake.OutputExists = true; // somebody else makes a file of that name
    // A second AbortRun must not delete a file that appeared after the first one.
    AbortRun(Files);
    EXPECT_TRUE(Fake.OutputExists);
    EXPECT_EQ(Fake.OpenHandles, 0);
}

// Count is the summary line that must be printed, and Replacements is compared with the fake's
// count of replacements.
struct InPlaceCase {
    const char* Name;
    std::string Input;
    void (*Arrange)();
    std::string Left; // the original afterwards
    std::vector<std::string> ErrorLines;
    std::string Count;
    int Replacements;
};

TEST_F(DriverTest, InPlaceWritesOnlyWhatChangesAndKeepsTheOriginalAfterAFailure) {
    const std::string Tabbed = SampleText();
    const std::string Expanded = ExpandOracle(Tabbed, MakeTable({0, 8})).Output;
    // Lines without a tab, then the first tab well beyond the first block.
    std::string Plain;
    // More than 600000 bytes without a tab put the first change well past the first block.
    while (Plain.size() < 600000) {
        Plain += "no tab here\r\n";
    }
    const std::string Late = Plain + Tabbed;
    const std::string LateExpanded = ExpandOracle(Late, MakeTable({0, 8})).Output;
    const std::vector<InPlaceCase> Cases = {
        {"converted", Tabbed, [] {}, Expanded, {}, "1 file converted, 0 unchanged, 0 skipped, 0 failed.", 1},
        {"the first difference late",
         Late,
         [] {},
         LateExpanded,
         {},
         "1 file converted, 0 unchanged, 0 skipped, 0 failed.",
         1},
        {"unchanged", Plain, [] {}, Plain, {}, "0 files converted, 1 unchanged, 0 skipped, 0 failed.", 0},
        {"no new file",
         Tabbed,
         [] { Fake.CreateError = EACCES; },
         Tabbed,
         {"f: Unable to create a new file beside it. (Permission denied)"},
         "0 files converted, 0 unchanged, 0 skipped, 1 failed.",
         0},
        {"a read error",
         Tabbed,
         [] { Fake.FailReadAt = IoBlockSize; },
         Tabbed,
         {"f: Error reading input file. (Input/output error)"},
         "0 files converted, 0 unchanged, 0 skipped, 1 failed.",
         1},
        {"a full disk",
         Tabbed,
         [] { Fake.DiskSpace = 40000; },
         Tabbed,
         {"f: Ran out of space on disk writing output file. (No space left on device)"},
         "0 files converted, 0 unchanged, 0 skipped, 1 failed.",
         1},
        {"a quota found out by close",
         Tabbed,
         [] { Fake.ReplaceError = EDQUOT; },
         Tabbed,
         {"f: Ran out of space on disk writing output file. (Disk quota exceeded)"},
         "0 files converted, 0 unchanged, 0 skipped, 1 failed.",
         1},
        {"the rename refused",
         Tabbed,
         [] { Fake.ReplaceError = EBUSY; },
         Tabbed,
         {"f: Unable to replace it with the converted file. (Device or resource busy)"},
         "0 files converted, 0 unchanged, 0 skipped, 1 failed.",
         1},
    };
    for (const InPlaceCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Fake = FakeSystem();
        Fake.Input = Case.Input;
        Case.Arrange();
        // The run returns 1 when the case expects an error line and 0 otherwise.
        EXPECT_EQ(RunWith({"/R", "f"}), Case.ErrorLines.empty() ? 0 : 1);
        // EXPECT_TRUE prints only the expression on failure, not two strings of several hundred
        // kilobytes.
        EXPECT_TRUE(Fake.Input == Case.Left);
        EXPECT_EQ(Fake.ErrorLines, Case.ErrorLines);
        EXPECT_EQ(Fake.Lines, std::vector<std::string>{Case.Count});
        EXPECT_EQ(Fake.Replacements, Case.Replacements);
        // No file beside the original is left behind in any case, whether the file was converted,
        // left unchanged or failed.
        EXPECT_FALSE(Fake.OutputExists);
        EXPECT_EQ(Fake.OpenHandles, 0);
    }
}

} // namespace
