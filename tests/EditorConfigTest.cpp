// SPDX-License-Identifier: MIT
// `tabconv editorconfig` through the real program: which properties a tree
// of .editorconfig files gives its files, and what happens with broken and
// hostile ones. Then a table of globs against the matcher itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editorconfig/Glob.h"
#include "editorconfig/Resolve.h"
#include "tests/ProgramHarness.h"

namespace {

class EditorConfigTest : public ProgramTest {
  protected:
    void Write(const std::string& Name, const std::string& Text) {
        const std::filesystem::path Path = Dir / Name;
        std::filesystem::create_directories(Path.parent_path());
        WriteFile(Path, Text);
    }
    // What `tabconv editorconfig ARGS` prints; standard error must be empty.
    std::string Properties(const std::vector<std::string>& Args) {
        std::vector<std::string> Words = {"editorconfig"};
        Words.insert(Words.end(), Args.begin(), Args.end());
        const ProgramResult Result = Run(Words, Guarded());
        EXPECT_EQ(Result.Status, 0) << Result.Err;
        EXPECT_EQ(Result.Err, "");
        return Result.Out;
    }
    // A program that hangs is ended rather than the whole test run.
    static RunOptions Guarded() {
        RunOptions Options;
        Options.Seconds = 120;
        return Options;
    }
};

// A project: the top is root, a subfolder adds to it, and a vendored folder
// below it is root again and sees nothing from above.
TEST_F(EditorConfigTest, NearerFilesAndLaterSectionsWinUpToTheRoot) {
    Write(".editorconfig", "root = true\n"
                           "[*]\nindent_style = space\nindent_size = 4\n"
                           "[{Makefile,*.mk}]\nindent_style = tab\n"
                           "[*.go]\nindent_style = tab\nindent_size = tab\ntab_width = 3\n"
                           "[docs/**.md]\nindent_size = 2\n");
    Write("src/.editorconfig", "[*.c]\nindent_size = 8\n[*.c]\nTAB_WIDTH = 2\n");
    Write("src/vendor/.editorconfig", "root = TRUE\n[lib/*.c]\ncharset = UTF-8\n");
    const struct {
        std::string File;
        std::string Expected;
    } Cases[] = {
        {"a.txt", "indent_style=space\nindent_size=4\ntab_width=4\n"},
        {"Makefile", "indent_style=tab\nindent_size=4\ntab_width=4\n"},
        {"build/rules.mk", "indent_style=tab\nindent_size=4\ntab_width=4\n"},
        // indent_size = tab means the tab width.
        {"cmd/main.go", "indent_style=tab\nindent_size=3\ntab_width=3\n"},
        {"docs/guide/intro.md", "indent_style=space\nindent_size=2\ntab_width=2\n"},
        {"src/x.c", "indent_style=space\nindent_size=8\ntab_width=2\n"},
        {"src/vendor/lib/y.c", "charset=utf-8\n"},
        // A glob with a slash is anchored at its file's folder.
        {"src/vendor/other/lib/y.c", ""},
        {"src/vendor/README", ""},
    };
    for (const auto& Case : Cases) {
        EXPECT_EQ(Properties({Case.File}), Case.Expected) << Case.File;
    }
}

TEST_F(EditorConfigTest, AFileNoSectionMatchesHasNoProperties) {
    Write(".editorconfig", "root = true\n[*.py]\nindent_style = space\n");
    EXPECT_EQ(Properties({"setup.cfg"}), "");
    EXPECT_EQ(Properties({"deep/er/setup.py"}), "indent_style=space\n");
}

TEST_F(EditorConfigTest, SeveralFilesGetAHeaderEachAndTheOptionsApply) {
    Write("rules.ini", "root = true\n[*]\nindent_style = tab\n[a.*]\nKey = Value\n");
    const std::string Expected = "[a.c]\nindent_style=tab\nkey=Value\nindent_size=tab\n"
                                 "[sub/../b.c]\nindent_style=tab\nindent_size=tab\n";
    EXPECT_EQ(Properties({"-f", "rules.ini", "a.c", "sub/../b.c"}), Expected);
    // Before version 0.9.0 indent_style = tab gave indent_size no default.
    EXPECT_EQ(Properties({"-f", "rules.ini", "-b", "0.8.0", "b.c"}), "indent_style=tab\n");
    // A relative name starts from the working folder.
    std::filesystem::create_directories(Dir / "sub");
    const ProgramResult FromBelow =
        RunProgramIn(Dir / "sub", {"editorconfig", "-f", "rules.ini", "../a.c"}, Guarded());
    EXPECT_EQ(FromBelow.Out, "indent_style=tab\nkey=Value\nindent_size=tab\n");
}

TEST_F(EditorConfigTest, UnsetIsReportedAsSuchAndOverridesWhatIsAbove) {
    Write(".editorconfig", "root = true\n[*]\nindent_style = space\nindent_size = 2\n");
    Write("gen/.editorconfig", "[*]\nindent_style = unset\nindent_size = UNSET\n");
    EXPECT_EQ(Properties({"gen/x.c"}), "indent_style=unset\nindent_size=unset\ntab_width=unset\n");
}

// A broken .editorconfig: every bad line is reported with its file and
// line, and everything else in the file still applies, as a tool that reads
// ignore files does. One typo in a shared file must not switch a whole
// project's settings off, nor stop a run over thousands of files; the
// reports on standard error say what to mend.
TEST_F(EditorConfigTest, BrokenLinesAreReportedAndTheRestStillApplies) {
    Write(".editorconfig", "root = true\n"              // 1
                           "[*]\n"                      // 2
                           "indent_style = tab\n"       // 3
                           "this line is no pair\n"     // 4
                           "= no key\n"                 // 5
                           "[*.c\n"                     // 6
                           "indent_size = 99\n"         // 7: under a broken header
                           "[*.c]\n"                    // 8
                           "tab_width = 5\n"            // 9
                           + std::string("k") + std::string(1100, 'x') + "=v\n" // 10
                           + "[*.c]\n");                // 11
    const ProgramResult Result = Run({"editorconfig", "a.c"}, Guarded());
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "indent_style=tab\ntab_width=5\nindent_size=5\n");
    const std::string File = (Dir / ".editorconfig").string();
    for (const std::string Line : {":4: ", ":5: ", ":6: ", ":10: "}) {
        EXPECT_NE(Result.Err.find(File + Line), std::string::npos) << Line << "\n" << Result.Err;
    }
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 4) << Result.Err;
}

// A project's root file ends the search: a broken file further up (say in
// the home folder) is neither applied nor reported.
TEST_F(EditorConfigTest, FilesAboveARootFileAreNotRead) {
    Write(".editorconfig", "[*]\nindent_style = tab\nnot a pair\n");
    Write("project/.editorconfig", "root = true\n[*.c]\nindent_size = 2\n");
    EXPECT_EQ(Properties({"project/src/a.c"}), "indent_size=2\ntab_width=2\n");
}

TEST_F(EditorConfigTest, AnEditorConfigThatIsNotAFileIsReportedAndSkipped) {
    Write(".editorconfig", "root = true\n[*]\nindent_style = space\n");
    std::filesystem::create_directories(Dir / "odd" / ".editorconfig");
    const ProgramResult Result = Run({"editorconfig", "odd/a.c"}, Guarded());
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out, "indent_style=space\n");
    EXPECT_NE(Result.Err.find((Dir / "odd" / ".editorconfig").string() + ": is not a regular file"),
              std::string::npos)
        << Result.Err;
}

// Globs that take a backtracking matcher exponential time or a recursive
// compiler deep into its stack: each must simply finish.
TEST_F(EditorConfigTest, HostileGlobsFinish) {
    const std::string Long(4000, 'a');
    std::string Config = "root = true\n";
    Config += "[" + std::string(60, '*') + "b]\nstars = yes\n";
    std::string Pattern;
    for (int Part = 0; Part < 30; ++Part) {
        Pattern += "*a";
    }
    Config += "[" + Pattern + "b]\nstars_and_letters = yes\n";
    Config += "[" + std::string(2000, '{') + "a" + std::string(2000, '}') + "]\nbraces = yes\n";
    std::string Alternatives;
    for (int Part = 0; Part < 400; ++Part) {
        Alternatives += "{a,**,*a*}";
    }
    Config += "[" + Alternatives + "]\nalternatives = yes\n";
    Config += "[" + Long + "]\nlong = yes\n";
    Write(".editorconfig", Config);
    EXPECT_EQ(Properties({Long}), "alternatives=yes\nlong=yes\n");
    EXPECT_EQ(Properties({Long + "b"}), "stars=yes\nstars_and_letters=yes\nalternatives=yes\n");
}

// Every file is matched against every glob above it, so the globs of one
// file are limited in all; what lies past the limit is reported and left out.
TEST_F(EditorConfigTest, GlobsTooLongInAllAreReported) {
    const std::string Name(4000, 'n');
    std::string Config = "root = true\n";
    for (int Section = 1; Section <= 10; ++Section) {
        Config += "[" + Name + "]\nsection" + std::to_string(Section) + " = yes\n";
    }
    Write(".editorconfig", Config);
    const ProgramResult Result = Run({"editorconfig", Name}, Guarded());
    EXPECT_EQ(Result.Status, 0);
    std::string Expected;
    for (int Section = 1; Section <= 8; ++Section) {
        Expected += "section" + std::to_string(Section) + "=yes\n";
    }
    EXPECT_EQ(Result.Out, Expected);
    EXPECT_EQ(Result.Err, (Dir / ".editorconfig").string() +
                              ":18: the globs up to here are too long in all; this section and "
                              "those after it are ignored\n");
}

TEST_F(EditorConfigTest, BadCommandLinesEndWithStatus2) {
    for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
             {"editorconfig"},
             {"editorconfig", "-f"},
             {"editorconfig", "-f", "a/b", "x.c"},
             {"editorconfig", "-b", "zero", "x.c"},
             {"editorconfig", "--frobnicate", "x.c"},
         }) {
        const ProgramResult Result = Run(Args);
        EXPECT_EQ(Result.Status, 2) << Args.back();
        EXPECT_EQ(Result.Out, "");
        EXPECT_NE(Result.Err, "");
    }
    const ProgramResult Help = Run({"editorconfig", "--help"});
    EXPECT_EQ(Help.Status, 0);
    EXPECT_EQ(Help.Out.rfind("Usage: tabconv editorconfig", 0), 0u) << Help.Out;
}

// What check and fix ask of the resolver: the indentation rule of each file,
// with every folder's .editorconfig read once however many files it has.
TEST_F(EditorConfigTest, GivesEachFileItsIndentRuleReadingEachFolderOnce) {
    Write(".editorconfig", "root = true\n"
                           "[*]\nindent_style = space\nindent_size = 2\n"
                           "[*.go]\nindent_style = Tab\ntab_width = 4\n"
                           "[*.txt]\nindent_style = unset\n"
                           "[*.odd]\nindent_style = tabs\nindent_size = 0\n"
                           "[*.mk]\nindent_style = tab\n");
    Write("sub/.editorconfig", "[*.c]\nindent_size = 8\n");
    const struct {
        std::string File;
        IndentStyle Style;
        uint32_t TabWidth;
    } Cases[] = {
        {"a.c", IndentStyle::Space, 2},      {"sub/a.c", IndentStyle::Space, 8},
        {"sub/b.c", IndentStyle::Space, 8},  {"sub/deeper/c.c", IndentStyle::Space, 8},
        {"x.go", IndentStyle::Tab, 4},       {"notes.txt", IndentStyle::Unset, 2},
        {"a.odd", IndentStyle::Unknown, 0},  {"rules.mk", IndentStyle::Tab, 2},
    };
    EditorConfigCache Cache;
    for (const auto& Case : Cases) {
        ResolvedProperties Properties;
        ASSERT_TRUE(ResolveEditorConfig(Cache, (Dir / Case.File).string(), Properties));
        const IndentRule Rule = IndentRuleOf(Properties);
        EXPECT_EQ(Rule.Style, Case.Style) << Case.File;
        EXPECT_EQ(Rule.TabWidth, Case.TabWidth) << Case.File;
    }
    EXPECT_EQ(Cache.Files.size(), 2u);
    EXPECT_TRUE(Cache.Problems.empty());
}

// The matcher, case by case (the behaviour of whole files is above).
TEST(EditorConfigGlob, MatchesAsTheFormatSays) {
    const struct {
        const char* Glob;
        const char* Path;
        bool Matches;
    } Cases[] = {
        {"*.c", "a.c", true},
        {"*.c", "src/deep/a.c", true},
        {"*.c", "a.h", false},
        {"*.c", "a.c.c", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*é", "café", true},
        {"*\xA9", "é", false},
        {"*", ".hidden", true},
        {"src/*.c", "src/a.c", true},
        {"src/*.c", "src/x/a.c", false},
        {"src/*.c", "lib/src/a.c", false},
        {"/src/*.c", "src/a.c", true},
        {"src/**.c", "src/x/y/a.c", true},
        {"**/x.c", "x.c", true},
        {"**/x.c", "a/b/x.c", true},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"?.c", "é.c", true},
        {"??.c", "é.c", false},
        {"*?.c", "é.c", true},
        {"[é-ë].c", "ê.c", true},
        {"[!a]", "b", true},
        {"[!a]", "a", false},
        {"x[!a]y", "x/y", false},
        {"[]]", "]", true},
        {"[a-]", "-", true},
        {"\\*.c", "*.c", true},
        {"\\*.c", "a.c", false},
        {"{-3..3}", "-3", true},
        {"{-3..3}", "0", true},
        {"{-3..3}", "-0", false},
        {"{-3..3}", "4", false},
        {"{+2..+5}", "5", true},
        {"{1..5}0", "10", true},
        {"f{0..99999999999999999999}", "f1", false},
        {"f{0..99999999999999999999}", "f{0..99999999999999999999}", true},
        {"{5..1}", "{5..1}", true},
        {"{a,b{c,d}}e", "bde", true},
        {"{a,b{c,d}}e", "be", false},
        {"{a}", "{a}", true},
        {"{a", "{a", true},
        {"a}", "a}", true},
        {"a\\", "a\\", true},
        {"[a", "[a", true},
        {"[a/]b", "[a/]b", true},
        {"dir/", "dir/x", false},
        {"", "x", false},
    };
    GlobScratch Scratch;
    for (const auto& Case : Cases) {
        CompiledGlob Glob;
        CompileGlob(Case.Glob, Glob);
        EXPECT_EQ(MatchGlob(Glob, Case.Path, Scratch), Case.Matches)
            << Case.Glob << " against " << Case.Path;
    }
}

} // namespace
