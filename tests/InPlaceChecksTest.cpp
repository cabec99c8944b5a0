// SPDX-License-Identifier: MIT
// What /R looks at before it converts: binary files are left alone, and an
// argument that names no file but was meant as a switch or a tab stop
// refuses the whole command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct BinaryCase {
    const char* Name;
    std::string Bytes; // each with a tab that a conversion would expand
};

// The starts of files that are not text, each with tabs and line ends.
std::vector<BinaryCase> BinaryCases() {
    return {
        {"image.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\t\t\n"s},
        {"program", "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\t\t\n"s},
        {"archive.gz", "\x1f\x8b\x08\0\0\0\0\0\0\x03\t\n"s},
        {"wide.txt", "\xff\xfe" "a\0\t\0b\0\n\0"s},
        {"wide-be.txt", "\xfe\xff\0a\0\t\0b\0\n"s},
        {"wider.txt", "\xff\xfe\0\0" "a\0\0\0\t\0\0\0"s},
        {"late-nul.txt", std::string(8000, 'x') + "\t" + std::string(100, 'y') + "\0\n"s},
    };
}

time_t ModifiedAt(const fs::path& Path) {
    struct stat Info = {};
    stat(Path.c_str(), &Info);
    return Info.st_mtime;
}

TEST_F(ProgramTest, InPlaceLeavesBinaryFilesAlone) {
    const std::vector<BinaryCase> Cases = BinaryCases();
    std::vector<std::string> Args = {"/R", "text.txt"};
    std::string Err;
    for (const BinaryCase& Case : Cases) {
        WriteFile(Dir / Case.Name, Case.Bytes);
        fs::last_write_time(Dir / Case.Name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        Args.push_back(Case.Name);
        Err += std::string(Case.Name) + ": Binary file; skipped.\n";
    }
    // A NUL past the first 8 KiB does not make a file binary.
    const std::string LateNul = std::string(9000, 'x') + "\n\t" + "\0\n"s;
    WriteFile(Dir / "text.txt", LateNul);
    const time_t Before = ModifiedAt(Dir / Cases[0].Name);
    const ProgramResult Result = Run(Args);
    EXPECT_EQ(Result.Err, Err);
    EXPECT_EQ(Result.Out, "1 file converted, 0 unchanged, " + std::to_string(Cases.size()) +
                              " skipped, 0 failed.\n");
    EXPECT_EQ(Result.Status, 0);
    for (const BinaryCase& Case : Cases) {
        EXPECT_EQ(ReadFile(Dir / Case.Name), Case.Bytes) << Case.Name;
        EXPECT_EQ(ModifiedAt(Dir / Case.Name), Before) << Case.Name;
    }
    EXPECT_EQ(ReadFile(Dir / "text.txt"), std::string(9000, 'x') + "\n        " + "\0\n"s);

    // A skipped file is no failure, but another file's failure still is.
    const ProgramResult Failing = Run({"/R", "image.png", "missing.txt"});
    EXPECT_EQ(Failing.Out, "0 files converted, 0 unchanged, 1 skipped, 1 failed.\n");
    EXPECT_EQ(Failing.Status, 1);

    // The two-file forms convert what they are given.
    const ProgramResult Filter = RunWithInput({"-", "-"}, Cases[0].Bytes);
    EXPECT_EQ(Filter.Status, 0);
    EXPECT_NE(Filter.Out, Cases[0].Bytes);
}

struct MistypedCase {
    std::vector<std::string> Args;
    std::string Err;
};

TEST_F(ProgramTest, InPlaceRefusesASwitchOrAStopThatNamesNoFile) {
    const std::string Tabbed = "a\tb\n";
    const std::string Hint = "(with /R, give tab stops as /S:LIST)";
    const std::vector<MistypedCase> Cases = {
        {{"/R", "/U", "/N", "main.c"}, "Invalid switch: /N\n"},
        {{"/R", "/U", "/nx", "main.c"}, "Invalid switch: /nx\n"},
        {{"/R", "main.c", "/U"}, "Switches go before the file names: /U\n"},
        {{"/R", "main.c", "/s:4"}, "Switches go before the file names: /s:4\n"},
        {{"/R", "main.c", "/X:4"}, "Invalid switch: /X:4\n"},
        {{"/R", "/U", "main.c", "5"}, "5: File not found. " + Hint + "\n"},
        {{"/R", "main.c", "$9", "/T"},
         "$9: File not found. " + Hint + "\nSwitches go before the file names: /T\n"},
    };
    for (const MistypedCase& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Args));
        WriteFile(Dir / "main.c", Tabbed);
        const ProgramResult Result = Run(Case.Args);
        EXPECT_EQ(Result.Out, "");
        EXPECT_EQ(Result.Err, Case.Err);
        EXPECT_EQ(Result.Status, 2);
        EXPECT_EQ(ReadFile(Dir / "main.c"), Tabbed);
    }
    // Names of that shape that lead to files are files, and a name that
    // looks like neither is a missing file as ever.
    WriteFile(Dir / "5", Tabbed);
    const ProgramResult Result = Run({"/R", "main.c", "5", "/nonexistent-folder/x", "/tmpx"});
    EXPECT_EQ(Result.Out, "2 files converted, 0 unchanged, 0 skipped, 2 failed.\n");
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(ReadFile(Dir / "5"), "a       b\n");
}

} // namespace
