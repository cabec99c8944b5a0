// SPDX-License-Identifier: MIT
// tabconv check and tabconv fix on a small tree in a git repository: what
// check reports, that its diff is what fix does, and what fix leaves alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/ProgramHarness.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command line made of fixed text and test folders' names.
int Shell(const fs::path& Folder, const std::string& Command) {
    const std::string Line = "cd '" + Folder.string() + "' && { " + Command + "; } >/dev/null 2>&1";
    const int Status = std::system(Line.c_str());
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

bool HaveGit() {
    return std::system("git --version >/dev/null 2>&1") == 0;
}

const std::string Png =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06", 24) + "\n\tnot text\n";
const std::string Elf = std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                    16) +
                        "\n\tdata\n";
const std::string Utf16 = std::string("\xff\xfe\t\0x\0\n\0", 8);
const std::string Makefile =
    "all: prog\n\tcc -o prog prog.c\n\t\tstrip prog\nclean:\n\trm -f prog\n";
const std::string Script =
    "#!/bin/sh\nif true; then\n\tcat <<-EOF\n\t\tkept\n\tEOF\n\tcat <<'END'\n"
    "\tkept too\nEND\n\techo done\nfi\n";

// The tree every test starts from: text files of both styles, files that
// are not text, a Makefile, a script with here-documents, an ignored file
// and a symbolic link to a folder.
const std::map<std::string, std::string> TreeFiles = {
    {"tabs.c", "int main(void)\n{\n\treturn 0;\n}\n"},
    {"spaces.c", "int main(void)\n{\n        return 0;\n}\n"},
    {"mixed.py", "def f():\n    if x:\n    \treturn 1\n"},
    {"image.png", Png},
    {"program", Elf},
    {"wide.txt", Utf16},
    {"Makefile", Makefile},
    {"build.sh", Script},
    {"ignored.c", "\tint ignored;\n"},
    {".gitignore", "ignored.c\n"},
    {"sub/deep.c", "x\n\ty\n"},
};

class TreeCommandsTest : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (!HaveGit()) {
            GTEST_SKIP() << "git is not installed";
        }
        ASSERT_EQ(Shell(Dir, "git init -q ."), 0);
        MakeTree(Dir);
        ASSERT_EQ(
            Shell(Dir, "git add -A && git -c user.name=t -c user.email=t@invalid commit -qm tree"),
            0);
    }
    static void MakeTree(const fs::path& Root) {
        fs::create_directories(Root / "sub");
        for (const auto& [Name, Bytes] : TreeFiles) {
            WriteFile(Root / Name, Bytes);
        }
        fs::create_directory_symlink("sub", Root / "linked");
    }
};

TEST_F(TreeCommandsTest, CheckReportsEachLineInPathOrder) {
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
        int Status;
    };
    const Case Cases[] = {
        {{"check", "--spaces"},
         "build.sh:3:1: tab in indentation (spaces expected)\n"
         "build.sh:6:1: tab in indentation (spaces expected)\n"
         "build.sh:9:1: tab in indentation (spaces expected)\n"
         "mixed.py:3:5: tab in indentation (spaces expected)\n"
         "sub/deep.c:2:1: tab in indentation (spaces expected)\n"
         "tabs.c:3:1: tab in indentation (spaces expected)\n",
         1},
        // Four spaces reach no stop of 8: that line stays.
        {{"check", "--tabs"},
         "mixed.py:3:1: spaces in indentation (tabs expected)\n"
         "spaces.c:3:1: spaces in indentation (tabs expected)\n",
         1},
        {{"check", "--spaces", "--format=github", "tabs.c", "spaces.c"},
         "::error file=tabs.c,line=3,col=1::tab in indentation (spaces expected)\n",
         1},
        {{"check", "--spaces", "spaces.c", "Makefile", "image.png"}, "", 0},
        // Without a rule every file is left alone (and that is said once).
        {{"check"}, "", 0},
        // A file named is taken even when git ignores it.
        {{"check", "--spaces", "ignored.c"},
         "ignored.c:1:1: tab in indentation (spaces expected)\n",
         1},
        {{"check", "-t", "4", "--tabs", "spaces.c"},
         "spaces.c:3:1: spaces in indentation (tabs expected)\n",
         1},
    };
    for (const Case& One : Cases) {
        SCOPED_TRACE(testing::PrintToString(One.Args));
        const ProgramResult Result = Run(One.Args);
        EXPECT_EQ(Result.Out, One.Out);
        EXPECT_EQ(Result.Err, One.Args.size() > 1
                                  ? ""
                                  : "tabconv check: no indentation rule in .editorconfig for 7 "
                                    "files, left alone (-v says why; --spaces or --tabs gives "
                                    "one).\n");
        EXPECT_EQ(Result.Status, One.Status);
    }
}

TEST_F(TreeCommandsTest, VerboseSaysWhyEachFileWasSkipped) {
    const ProgramResult Result = Run({"check", "--tabs", "-v"});
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Err,
              "Makefile: A Makefile: a leading tab starts a recipe; skipped when indenting by tabs.\n"
              "image.png: Binary file; skipped.\n"
              "linked: A symbolic link; skipped.\n"
              "program: Binary file; skipped.\n"
              "wide.txt: Binary file; skipped.\n");
    EXPECT_NE(
        Run({"check", "-v"}).Err.find("tabs.c: No indent_style in .editorconfig; skipped.\n"),
        std::string::npos);
}

// The diff that check prints, applied by git to a copy of the tree, gives
// exactly what fix makes of the tree; fix leaves binaries, Makefile recipes,
// here-documents and ignored files byte for byte, and keeps modes.
TEST_F(TreeCommandsTest, DiffAppliedByGitIsWhatFixDoes) {
    for (const char* Rule : {"--spaces", "--tabs"}) {
        SCOPED_TRACE(Rule);
        const fs::path Copy = Dir / ".." / (Dir.filename().string() + "-copy");
        fs::remove_all(Copy);
        ASSERT_EQ(Shell(Dir, "cp -a . '" + Copy.string() + "'"), 0);
        ASSERT_EQ(chmod((Dir / "tabs.c").c_str(), 0751), 0);
        const ProgramResult Diff = Run({"check", Rule, "--diff"});
        EXPECT_EQ(Diff.Status, 1);
        WriteFile(Copy / ".." / "fix.patch", Diff.Out);
        EXPECT_EQ(Shell(Copy, "git apply ../fix.patch"), 0) << Diff.Out;

        const ProgramResult Fix = Run({"fix", Rule});
        EXPECT_EQ(Fix.Status, 0);
        EXPECT_EQ(Fix.Err, "");
        EXPECT_EQ(Fix.Out, std::string(Rule) == "--spaces"
                               ? "4 files converted, 3 unchanged, 4 skipped, 0 failed.\n"
                               : "2 files converted, 4 unchanged, 5 skipped, 0 failed.\n");
        EXPECT_EQ(Shell(Dir, "diff -r -x .git . '" + Copy.string() + "'"), 0);
        for (const char* Name : {"image.png", "program", "wide.txt", "Makefile", "ignored.c"}) {
            EXPECT_EQ(ReadFile(Dir / Name), TreeFiles.at(Name)) << Name;
        }
        EXPECT_EQ(fs::status(Dir / "tabs.c").permissions(), static_cast<fs::perms>(0751));
        // A second run finds nothing to do.
        EXPECT_EQ(Run({"check", Rule}).Status, 0);
        fs::remove_all(Copy);
        fs::remove(Copy / ".." / "fix.patch");
        ASSERT_EQ(Shell(Dir, "git checkout -q -- . && chmod 644 tabs.c"), 0);
    }
    EXPECT_EQ(Run({"fix", "--spaces", "build.sh"}).Status, 0);
    EXPECT_EQ(ReadFile(Dir / "build.sh"),
              "#!/bin/sh\nif true; then\n        cat <<-EOF\n\t\tkept\n\tEOF\n        cat <<'END'\n"
              "\tkept too\nEND\n        echo done\nfi\n");
}

TEST_F(TreeCommandsTest, DiffNamesAndLastLinesReadBackByGit) {
    WriteFile(Dir / "odd name\t.c", "a\n\tb");
    WriteFile(Dir / "long.c", "1\n\t2\n3\n4\n5\n6\n7\n8\n9\n\t10\n11\n12\n13\n14\n\t15\n");
    const fs::path Copy = Dir / ".." / (Dir.filename().string() + "-copy");
    ASSERT_EQ(Shell(Dir, "cp -a . '" + Copy.string() + "'"), 0);
    const ProgramResult Diff = Run({"check", "--spaces", "--diff", "odd name\t.c", "long.c"});
    WriteFile(Copy / "fix.patch", Diff.Out);
    EXPECT_EQ(Shell(Copy, "git apply fix.patch"), 0) << Diff.Out;
    EXPECT_EQ(ReadFile(Copy / "odd name\t.c"), "a\n        b");
    EXPECT_EQ(Run({"fix", "--spaces", "long.c"}).Status, 0);
    EXPECT_EQ(ReadFile(Copy / "long.c"), ReadFile(Dir / "long.c"));
    fs::remove_all(Copy);
}

TEST_F(TreeCommandsTest, BadCommandLinesChangeNothing) {
    for (const std::vector<std::string>& Args :
         std::vector<std::vector<std::string>>{{"check", "--spaces", "--tabs"},
                                               {"fix", "-t", "0", "--spaces"},
                                               {"fix", "--spaces", "--tab-width=256"},
                                               {"check", "--format=xml"},
                                               {"fix", "--diff", "--spaces"},
                                               {"check", "--bogus"},
                                               {"check", "-t"}}) {
        SCOPED_TRACE(testing::PrintToString(Args));
        const ProgramResult Result = Run(Args);
        EXPECT_EQ(Result.Status, 2);
        EXPECT_EQ(Result.Out, "");
        EXPECT_NE(Result.Err.find("Try 'tabconv "), std::string::npos);
    }
    EXPECT_EQ(ReadFile(Dir / "tabs.c"), TreeFiles.at("tabs.c"));
    const ProgramResult Missing = Run({"check", "--spaces", "no-such-file"});
    EXPECT_EQ(Missing.Status, 2);
    EXPECT_EQ(Missing.Err, "no-such-file: No such file or folder.\n");
}

// Outside a git work tree a folder is walked: every file, in the order of
// the paths' bytes, never into .git, never through a link.
TEST_F(ProgramTest, TreeOutsideGitIsWalkedInPathOrder) {
    for (const char* Name : {"a.b", "a/b", "a-b", ".git/x", ".hg/x", "z/.svn/x"}) {
        fs::create_directories((Dir / Name).parent_path());
        WriteFile(Dir / Name, "\tx\n");
    }
    fs::create_directory_symlink("a", Dir / "0link");
    const ProgramResult Result = Run({"check", "--spaces", "."});
    EXPECT_EQ(Result.Out, "a-b:1:1: tab in indentation (spaces expected)\n"
                          "a.b:1:1: tab in indentation (spaces expected)\n"
                          "a/b:1:1: tab in indentation (spaces expected)\n");
    EXPECT_EQ(Result.Status, 1);
}

// An unreadable file: check ends with status 2, fix counts it as failed
// and converts the rest. Root reads anything, so then the program runs as
// another user.
TEST_F(ProgramTest, UnreadableFileIsAnError) {
    WriteFile(Dir / "a.c", "\tx\n");
    WriteFile(Dir / "secret.c", "\tx\n");
    ASSERT_EQ(chmod((Dir / "secret.c").c_str(), 0), 0);
    RunOptions Options;
    if (geteuid() == 0) {
        ASSERT_EQ(chmod(Dir.c_str(), 0777), 0);
        ASSERT_EQ(chmod((Dir / "a.c").c_str(), 0666), 0);
        Options.User = 65534;
        if (Run({"--version"}, Options).Status != 0) {
            GTEST_SKIP() << "the program is not reachable by an unprivileged user from here";
        }
    }
    const ProgramResult Check = Run({"check", "--spaces"}, Options);
    EXPECT_EQ(Check.Status, 2);
    EXPECT_EQ(Check.Out, "a.c:1:1: tab in indentation (spaces expected)\n");
    EXPECT_EQ(Check.Err, "secret.c: Unable to open the file. (Permission denied)\n");
    const ProgramResult Fix = Run({"fix", "--spaces"}, Options);
    EXPECT_EQ(Fix.Status, 1);
    EXPECT_EQ(Fix.Out, "1 file converted, 0 unchanged, 0 skipped, 1 failed.\n");
    EXPECT_EQ(ReadFile(Dir / "a.c"), "        x\n");
}

} // namespace

namespace {

// The project's pre-commit hooks, run by Debian's pre-commit, offline: a
// repository holding the hooks file as it stands, tried on a work tree.
TEST_F(ProgramTest, PreCommitRunsTheHooks) {
    if (std::system("pre-commit --version >/dev/null 2>&1") != 0 || !HaveGit()) {
        GTEST_SKIP() << "pre-commit or git is not installed";
    }
    const fs::path Hooks = Dir / "hooks";
    const fs::path Work = Dir / "work";
    fs::create_directories(Hooks);
    fs::create_directories(Work);
    fs::copy_file(fs::path(TABCONV_SOURCE_DIR) / ".pre-commit-hooks.yaml",
                  Hooks / ".pre-commit-hooks.yaml");
    const std::string Commit = "git -c user.name=t -c user.email=t@invalid commit -qm c";
    ASSERT_EQ(Shell(Hooks, "git init -q . && git add -A && " + Commit), 0);
    WriteFile(Work / "tabs.c", "int main(void)\n{\n\treturn 0;\n}\n");
    WriteFile(Work / "image.png", Png);
    ASSERT_EQ(Shell(Work, "git init -q . && git add -A"), 0);
    const std::string Rev = [&] {
        Shell(Hooks, "git rev-parse HEAD > ../rev");
        std::string Text = ReadFile(Dir / "rev");
        return Text.substr(0, Text.find('\n'));
    }();
    const std::string Env = "export PATH='" + fs::path(TABCONV_BINARY).parent_path().string() +
                            "':\"$PATH\" PRE_COMMIT_HOME='" + (Dir / "cache").string() + "' && ";
    // Without a rule the hook passes and changes nothing.
    EXPECT_EQ(Shell(Work, Env + "pre-commit try-repo ../hooks tabconv-check --all-files"), 0);
    auto Configure = [&](const char* Id) {
        WriteFile(Work / ".pre-commit-config.yaml",
                  "repos:\n- repo: " + Hooks.string() + "\n  rev: " + Rev +
                      "\n  hooks:\n  - id: " + Id + "\n    args: [--spaces]\n");
    };
    Configure("tabconv-check");
    EXPECT_EQ(Shell(Work, Env + "pre-commit run --all-files > ../said"), 1);
    EXPECT_NE(ReadFile(Dir / "said").find("tabs.c:3:1: tab in indentation (spaces expected)"),
              std::string::npos)
        << ReadFile(Dir / "said");
    Configure("tabconv-fix");
    // pre-commit fails a hook that changed files.
    EXPECT_EQ(Shell(Work, Env + "pre-commit run --all-files"), 1);
    EXPECT_EQ(ReadFile(Work / "tabs.c"), "int main(void)\n{\n        return 0;\n}\n");
    EXPECT_EQ(ReadFile(Work / "image.png"), Png);
    EXPECT_EQ(Shell(Work, Env + "pre-commit run --all-files"), 0);
}

} // namespace

namespace {

// A file too large to be held converted in memory is converted again as it
// is written; a line too long to convert leaves its file alone; CR LF text
// converts as it stands.
TEST_F(ProgramTest, LargeFilesLongLinesAndCarriageReturns) {
    std::string Large;
    std::string Expanded;
    for (int Line = 0; Large.size() < 9 * 1024 * 1024; ++Line) {
        const std::string Text = "line " + std::to_string(Line) + "\tend\n";
        Large += (Line % 2 == 0 ? "\t" : "  \t") + Text;
        Expanded += "        " + Text;
    }
    WriteFile(Dir / "large.txt", Large);
    WriteFile(Dir / "long.txt", "\tshort\n" + std::string(40000, 'x') + "\n");
    WriteFile(Dir / "crlf.txt", "a\r\n\tb\r\n");
    const ProgramResult Check = Run({"check", "--spaces", "crlf.txt", "long.txt"});
    EXPECT_EQ(Check.Out, "crlf.txt:2:1: tab in indentation (spaces expected)\n");
    EXPECT_EQ(Check.Err, "long.txt: A line longer than 32767 columns; skipped.\n");
    EXPECT_EQ(Check.Status, 1);
    const ProgramResult Fix = Run({"fix", "--spaces", "."});
    EXPECT_EQ(Fix.Out, "2 files converted, 0 unchanged, 1 skipped, 0 failed.\n");
    EXPECT_EQ(Fix.Status, 0);
    EXPECT_TRUE(ReadFile(Dir / "large.txt") == Expanded);
    EXPECT_EQ(ReadFile(Dir / "crlf.txt"), "a\r\n        b\r\n");
    EXPECT_EQ(ReadFile(Dir / "long.txt"), "\tshort\n" + std::string(40000, 'x') + "\n");
}

} // namespace

namespace {

// A tracked file deleted from the work tree is passed over in silence, and
// a folder named "./sub/" shows its files as "sub/...".
TEST_F(TreeCommandsTest, DeletedFilesAndFolderNames) {
    fs::remove(Dir / "tabs.c");
    const ProgramResult Result = Run({"check", "--spaces", ".", "./sub/"});
    EXPECT_EQ(Result.Out, "build.sh:3:1: tab in indentation (spaces expected)\n"
                          "build.sh:6:1: tab in indentation (spaces expected)\n"
                          "build.sh:9:1: tab in indentation (spaces expected)\n"
                          "mixed.py:3:5: tab in indentation (spaces expected)\n"
                          "sub/deep.c:2:1: tab in indentation (spaces expected)\n"
                          "sub/deep.c:2:1: tab in indentation (spaces expected)\n");
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Result.Status, 1);
}

} // namespace

namespace {

// Each kind of file whose blanks are syntax, by name or by its #! line:
// what check finds in it, and why it is skipped when it is.
TEST_F(ProgramTest, FilesWhoseBlanksAreSyntax) {
    struct Case {
        std::string Name;
        std::string Bytes;
        std::string Rule;
        std::string Out;
        std::string Err; // with -v
    };
    const std::string Recipe = "all:\n\tcc x.c \\\n\t\t-o x\n  \tX = 1\n";
    const std::string HereDocument = "cat <<-EOF\n\tkept\n\tEOF\n\tconverted\n";
    const Case Cases[] = {
        {"Makefile.am", Recipe, "--spaces",
         "Makefile.am:4:3: tab in indentation (spaces expected)\n", ""},
        {"debian/rules", Recipe, "--tabs", "",
         "debian/rules: A Makefile: a leading tab starts a recipe; skipped when indenting by tabs.\n"},
        {"rules.mk", "        x\n", "--tabs", "",
         "rules.mk: A Makefile: a leading tab starts a recipe; skipped when indenting by tabs.\n"},
        {"run", "#!/usr/bin/env bash\n" + HereDocument, "--spaces",
         "run:5:1: tab in indentation (spaces expected)\n", ""},
        {"Dockerfile", "RUN <<EOF\n\tkept\nEOF\n\tconverted\n", "--spaces",
         "Dockerfile:4:1: tab in indentation (spaces expected)\n", ""},
        {"quoted.sh", "echo '\n\tkept in a string\n'\n\tconverted\n", "--spaces",
         "quoted.sh:4:1: tab in indentation (spaces expected)\n", ""},
        {"plain", HereDocument, "--spaces",
         "plain:2:1: tab in indentation (spaces expected)\n"
         "plain:3:1: tab in indentation (spaces expected)\n"
         "plain:4:1: tab in indentation (spaces expected)\n",
         ""},
        {"data.tsv", "a\tb\n\tc\n", "--spaces", "",
         "data.tsv: Tab-separated values: tabs are data; skipped.\n"},
        {"fix.patch", " \tcontext\n", "--spaces", "",
         "fix.patch: A patch: blanks are data; skipped.\n"},
        {"ci.yml", "a:\n        b: 1\n", "--tabs", "",
         "ci.yml: YAML: tabs may not indent; skipped when indenting by tabs.\n"},
        {"ci.yaml", "a:\n\tb: 1\n", "--spaces",
         "ci.yaml:2:1: tab in indentation (spaces expected)\n", ""},
    };
    for (const Case& One : Cases) {
        SCOPED_TRACE(One.Name);
        fs::create_directories((Dir / One.Name).parent_path());
        WriteFile(Dir / One.Name, One.Bytes);
        const ProgramResult Result = Run({"check", "-v", One.Rule, One.Name});
        EXPECT_EQ(Result.Out, One.Out);
        EXPECT_EQ(Result.Err, One.Err);
        EXPECT_EQ(Result.Status, One.Out.empty() ? 0 : 1);
    }
}

} // namespace
