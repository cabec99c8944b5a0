// SPDX-License-Identifier: MIT
// tabconv check and tabconv fix taking each file's rule from .editorconfig:
// nested files and root = true, each style, no matching section, unset and
// unknown styles, widths, a Makefile section, a malformed .editorconfig,
// and the command line winning; then check --format=json read back by a
// JSON parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> RuleTree = {
    {".editorconfig", "root = true\n"
                      "[*]\nindent_style = space\nindent_size = 4\n"
                      "[*.go]\nindent_style = tab\n"
                      "[{Makefile,*.mk}]\nindent_style = tab\n"
                      "[*.txt]\nindent_style = unset\n"
                      "[*.wide]\ntab_width = 300\n"
                      "[*.odd]\nindent_style = sideways\n"},
    // Nearer: tabs for C, four columns a stop, through indent_size = tab.
    {"lib/.editorconfig", "[*.c]\nindent_style = tab\nindent_size = tab\ntab_width = 4\n"
                          "[*.h]\nindent_size = 2\n"},
    // A root of its own, with two lines that cannot be read.
    {"vendor/.editorconfig", "root = true\n[*.py]\nindent_style = space\nindent_size = 4\n"
                             "this line is broken\n[unclosed\nindent_style = tab\n"},
    {"a.c", "\tx\n        y\n"},
    {"main.go", "\tx\n        y\n"},
    {"Makefile", "all:\n\techo\n"},
    {"notes.txt", "\tx\n"},
    {"x.wide", "\tx\n"},
    {"y.odd", "\tx\n"},
    {"lib/b.c", "    x\n\ty\n"},
    {"lib/b.h", "\tx\n"},
    {"vendor/v.py", "\tx\n"},
    {"vendor/v.c", "\tx\n"},
};

const std::string Problems =
    "vendor/.editorconfig:5: neither a section header, a comment nor a key = value pair\n"
    "vendor/.editorconfig:6: a section header without its closing ']'\n";

class EditorConfigRulesTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        for (const auto& [Name, Bytes] : RuleTree) {
            fs::create_directories((Dir / Name).parent_path());
            WriteFile(Dir / Name, Bytes);
        }
    }
};

TEST_F(EditorConfigRulesTest, CheckFollowsEachFilesRule) {
    const std::string Findings = "a.c:1:1: tab in indentation (spaces expected)\n"
                                 "lib/b.c:1:1: spaces in indentation (tabs expected)\n"
                                 "lib/b.h:1:1: tab in indentation (spaces expected)\n"
                                 "main.go:2:1: spaces in indentation (tabs expected)\n"
                                 "vendor/v.py:1:1: tab in indentation (spaces expected)\n";
    const ProgramResult Check = Run({"check"});
    EXPECT_EQ(Check.Out, Findings);
    EXPECT_EQ(Check.Err, Problems + "tabconv check: no indentation rule in .editorconfig for 5 "
                                    "files, left alone (-v says why; --spaces or --tabs gives "
                                    "one).\n");
    EXPECT_EQ(Check.Status, 1);

    const ProgramResult Verbose = Run({"check", "-v"});
    EXPECT_EQ(Verbose.Out, Findings);
    EXPECT_EQ(Verbose.Err,
              "Makefile: A Makefile: a leading tab starts a recipe; skipped when indenting by "
              "tabs.\n"
              "notes.txt: indent_style is unset in .editorconfig; skipped.\n" +
                  Problems +
                  "vendor/.editorconfig: No indent_style in .editorconfig; skipped.\n"
                  "vendor/v.c: No indent_style in .editorconfig; skipped.\n"
                  "x.wide: A tab width of '300' in .editorconfig, not 1 to 255 (-t gives one); "
                  "skipped.\n"
                  "y.odd: indent_style = sideways in .editorconfig is neither tab nor space; "
                  "skipped.\n");
}

TEST_F(EditorConfigRulesTest, FixConvertsEachFileByItsRule) {
    const ProgramResult Fix = Run({"fix"});
    EXPECT_EQ(Fix.Out, "5 files converted, 2 unchanged, 6 skipped, 0 failed.\n");
    EXPECT_EQ(Fix.Status, 0);
    const std::map<std::string, std::string> After = {
        {"a.c", "    x\n        y\n"},    {"main.go", "\tx\n\t\ty\n"},
        {"lib/b.c", "\tx\n\ty\n"},         {"lib/b.h", "  x\n"},
        {"vendor/v.py", "    x\n"},        {"vendor/v.c", "\tx\n"},
        {"Makefile", "all:\n\techo\n"},    {"notes.txt", "\tx\n"},
        {"x.wide", "\tx\n"},               {"y.odd", "\tx\n"},
    };
    for (const auto& [Name, Bytes] : After) {
        EXPECT_EQ(ReadFile(Dir / Name), Bytes) << Name;
    }
    // Nothing is left to do; the malformed lines are still reported, and
    // they alone do not fail the check.
    const ProgramResult Again = Run({"check"});
    EXPECT_EQ(Again.Out, "");
    EXPECT_EQ(Again.Err.substr(0, Problems.size()), Problems);
    EXPECT_EQ(Again.Status, 0);
}

// --spaces, --tabs and -t on the command line win over .editorconfig for
// every file, which is then not read at all.
TEST_F(EditorConfigRulesTest, CommandLineWins) {
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
        std::string Err;
    };
    const Case Cases[] = {
        {{"check", "--spaces", "-t", "2", "lib/b.c", "notes.txt", "y.odd"},
         "lib/b.c:2:1: tab in indentation (spaces expected)\n"
         "notes.txt:1:1: tab in indentation (spaces expected)\n"
         "y.odd:1:1: tab in indentation (spaces expected)\n",
         ""},
        {{"check", "--tabs", "a.c", "vendor/v.c"}, "a.c:2:1: spaces in indentation (tabs expected)\n",
         ""},
        // -t alone: the style from .editorconfig, the width from -t.
        {{"check", "-t", "2", "lib/b.c", "x.wide"},
         "lib/b.c:1:1: spaces in indentation (tabs expected)\n"
         "x.wide:1:1: tab in indentation (spaces expected)\n",
         ""},
    };
    for (const Case& One : Cases) {
        SCOPED_TRACE(testing::PrintToString(One.Args));
        const ProgramResult Result = Run(One.Args);
        EXPECT_EQ(Result.Out, One.Out);
        EXPECT_EQ(Result.Err, One.Err);
        EXPECT_EQ(Result.Status, 1);
    }
    EXPECT_EQ(Run({"fix", "-t", "2", "main.go", "x.wide"}).Status, 0);
    EXPECT_EQ(ReadFile(Dir / "main.go"), "\tx\n\t\t\t\ty\n");
    EXPECT_EQ(ReadFile(Dir / "x.wide"), "  x\n");
}

bool HavePython() {
    return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

// The findings as JSON, read back by Python's parser: every field, and file
// names that are not UTF-8 or hold quotes, backslashes and control bytes
// given back byte for byte through surrogateescape.
TEST_F(ProgramTest, CheckFormatJsonReadsBack) {
    if (!HavePython()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string Odd = std::string("odd\xff\xc3(\"\\\x01") + "\xc3\xa9.c";
    WriteFile(Dir / "plain.c", "\tx\n  y\n");
    WriteFile(Dir / Odd, "\tx\n");
    WriteFile(Dir / ".editorconfig", "root = true\n[plain.c]\nindent_style = tab\ntab_width = 2\n");
    const ProgramResult Json = Run({"check", "--format=json", "--spaces"});
    EXPECT_EQ(Json.Status, 1);
    WriteFile(Dir / "out.json", Json.Out);
    const ProgramResult EditorConfig = Run({"check", "--format=json", "plain.c"});
    WriteFile(Dir / "plain.json", EditorConfig.Out);
    const std::string Script =
        "import json, os, sys\n"
        "d = json.load(open('out.json'))\n"
        "names = [f['file'].encode('utf-8', 'surrogateescape') for f in d]\n"
        "assert all(os.path.exists(n) for n in names), names\n"
        "odd = [f for f in d if f['file'] not in ('plain.c',)]\n"
        "assert [(f['line'], f['column'], f['message'], f['rule'], f['tab_width']) for f in odd]"
        " == [(1, 1, 'tab in indentation (spaces expected)', 'spaces', 8)], odd\n"
        "assert len(d) == 2, d\n"
        "p = json.load(open('plain.json'))\n"
        "assert p == [{'file': 'plain.c', 'line': 2, 'column': 1, 'message':"
        " 'spaces in indentation (tabs expected)', 'rule': 'tabs', 'tab_width': 2}], p\n";
    WriteFile(Dir / "read.py", Script);
    const std::string Line = "cd '" + Dir.string() + "' && python3 read.py";
    EXPECT_EQ(std::system(Line.c_str()), 0) << Json.Out << EditorConfig.Out;
    // Nothing found: an empty array.
    const ProgramResult None = Run({"check", "--format=json", "--tabs", "plain.c"});
    EXPECT_EQ(None.Out, "[]\n");
    EXPECT_EQ(None.Status, 0);
}

} // namespace

namespace {

// An .editorconfig is read up to its first MiB, whatever size it says it
// has: the lines before the limit still apply, and the cut is reported.
TEST_F(ProgramTest, LargeEditorConfigIsReadUpToItsFirstMiB) {
    std::string Text = "root = true\n[*]\nindent_style = tab\n";
    const std::string Comment = "# " + std::string(77, 'x') + "\n";
    while (Text.size() < 1024 * 1024 + 100) {
        Text += Comment;
    }
    WriteFile(Dir / ".editorconfig", Text + "[*]\nindent_style = space\n");
    WriteFile(Dir / "a.c", "        x\n");
    const ProgramResult Check = Run({"check", "a.c"});
    EXPECT_EQ(Check.Out, "a.c:1:1: spaces in indentation (tabs expected)\n");
    EXPECT_EQ(Check.Err, ".editorconfig: larger than 1 MiB; only its first lines are read\n");
    // Just under the limit, all of it counts.
    WriteFile(Dir / ".editorconfig",
              Text.substr(0, 1024 * 1024 - 64) + "\n[*]\nindent_style = space\n");
    EXPECT_EQ(Run({"check", "a.c"}).Out, "");
}

} // namespace
