// SPDX-License-Identifier: MIT
// `tabconv expand` and `tabconv unexpand` through the real binary, against
// the GNU programs installed from Debian's coreutils run side by side as
// peers (with LC_ALL=C, under the name expand or unexpand so that their
// messages start as ours do), and on their own in a UTF-8 locale.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ProgramHarness.h"

namespace {

// Everything one run leaves behind. The defaulted equality compares all three fields, so EXPECT_EQ
// on two outcomes fails when any of output, messages or status differ.
struct Outcome {
    std::string Out;
    std::string Err;
    // Exit code of the child, or 1000 plus the signal number when a signal ended it, or -1 when
    // the pipes could not be made.
    int Status;
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome in a failure message, with both texts escaped so tabs, backspaces
// and stray bytes stay visible.
std::ostream& operator<<(std::ostream& Stream, const Outcome& Result) {
    return Stream << "status " << Result.Status << ", stdout " << testing::PrintToString(Result.Out)
                  << ", stderr " << testing::PrintToString(Result.Err);
}

// Runs Program as Name with Args in Folder, Input on standard input, and the
// locale Locale (LC_ALL).
Outcome RunAs(const std::string& Program, const std::string& Name,
              const std::vector<std::string>& Args, const std::string& Input,
              const std::filesystem::path& Folder, const std::string& Locale = "C") {
    // The child's argv[0] is Name, not the path of Program. This is what lets a peer run under the
    // name expand and lets our binary be called tabconv.
    std::vector<std::string> Strings = {Name};
    Strings.insert(Strings.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& Arg : Strings) {
        // These pointers into Strings stay valid because Strings is not resized after this loop.
        Argv.push_back(Arg.data());
    }
    Argv.push_back(nullptr);
    // The child gets only these two variables, so nothing else in the caller's environment, such
    // as LANG or other LC_ settings, can change what either program prints.
    std::vector<std::string> EnvStrings = {"LC_ALL=" + Locale, "PATH=/usr/bin:/bin"};
    std::vector<char*> Env;
    for (std::string& Entry : EnvStrings) {
        Env.push_back(Entry.data());
    }
    Env.push_back(nullptr);
    // When the child exits before reading all its input, the writer's next write would raise
    // SIGPIPE and kill the whole test process. Ignored, that write fails instead and the writer
    // loop stops.
    signal(SIGPIPE, SIG_IGN);
    int In[2];
    int Out[2];
    int Err[2];
    // Close-on-exec keeps the original pipe ends out of the executed program. The copies dup2
    // makes on 0, 1 and 2 do not carry the flag, so they survive execve.
    if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0 || pipe2(Err, O_CLOEXEC) != 0) {
        return {"", "pipe failed", -1};
    }
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(In[0], STDIN_FILENO);
        dup2(Out[1], STDOUT_FILENO);
        dup2(Err[1], STDERR_FILENO);
        // A failed chdir (126) and a failed execve (127) end the child with two different
        // statuses, and the test's comparison shows them.
        if (chdir(Folder.c_str()) != 0) {
            _exit(126);
        }
        execve(Program.c_str(), Argv.data(), Env.data());
        _exit(127);
    }
    // The parent drops the ends it does not use. A pipe's read end only reaches end of file once
    // every write end is closed, so leaving Out[1] or Err[1] open here would keep the reads below
    // waiting forever.
    close(In[0]);
    close(Out[1]);
    close(Err[1]);
    // Input is written on its own thread. A child that fills its output pipe before it has read
    // all its input would otherwise block against a parent still writing. The loop resumes after
    // partial writes and gives up on the first error.
    std::thread Writer([&] {
        for (size_t Put = 0; Put < Input.size();) {
            const ssize_t Done = write(In[1], Input.data() + Put, Input.size() - Put);
            if (Done <= 0) {
                break;
            }
            Put += static_cast<size_t>(Done);
        }
        // Closing the write end is what shows the child the end of its standard input.
        close(In[1]);
    });
    std::string ErrText;
    // Standard error is drained at the same time as standard output, so a child that writes much
    // to one pipe never blocks while the parent reads the other.
    std::thread ErrReader([&] { ErrText = ReadAll(Err[0]); });
    Outcome Result;
    Result.Out = ReadAll(Out[0]);
    ErrReader.join();
    Writer.join();
    Result.Err = ErrText;
    close(Out[0]);
    close(Err[0]);
    int Status = 0;
    // The child is reaped only after both pipes are drained and the writer has finished.
    waitpid(Child, &Status, 0);
    // For example, a child killed by signal 11 gives 1011, which can never equal a normal exit
    // code.
    Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 1000 + WTERMSIG(Status);
    return Result;
}

// A peer counts as present only when /usr/bin holds an executable file of that name.
bool HavePeer(const std::string& Command) {
    return access(("/usr/bin/" + Command).c_str(), X_OK) == 0;
}

class GnuTest : public ProgramTest {
  protected:
    // Ours puts the subcommand before the arguments and runs our binary under the name tabconv.
    // Peer runs the program of that name from /usr/bin, always in the C locale. Both run in the
    // test's folder Dir.
    Outcome Ours(const std::string& Command, const std::vector<std::string>& Args,
                 const std::string& Input = {}, const std::string& Locale = "C") {
        std::vector<std::string> All = {Command};
        All.insert(All.end(), Args.begin(), Args.end());
        return RunAs(TABCONV_BINARY, "tabconv", All, Input, Dir, Locale);
    }
    Outcome Peer(const std::string& Command, const std::vector<std::string>& Args,
                 const std::string& Input = {}) {
        return RunAs("/usr/bin/" + Command, Command, Args, Input, Dir);
    }
};

// An if statement, not a block, so it has to stand at the start of a test body.
#define SKIP_WITHOUT_PEERS()                                                                       \
    if (!HavePeer("expand") || !HavePeer("unexpand")) {                                            \
        GTEST_SKIP() << "GNU expand and unexpand are not installed in /usr/bin (coreutils)";      \
    }

// Holds tabs after spaces, spaces after a tab, backspaces, a carriage return before a tab, runs of
// blanks only and a last line with no newline, which are the cases where column counting differs.
const std::string Sample = "\tint a;\n  \t b\tc\n        eight\n    four  x   y\n"
                           "ab\b\tc\r\td\n\b\b\tz\n  \n\t \t\n last";

// Each argument list runs through both programs on Sample, and the whole Outcome must match. The
// lists include well-formed and malformed stop lists, numbers past 64 bits, unknown or abbreviated
// long options, stray values and file operands.
TEST_F(GnuTest, OptionsAndTheirErrorsAsThePeers) {
    SKIP_WITHOUT_PEERS();
    // Lists that both commands are given.
    const std::vector<std::vector<std::string>> Both = {
        {},
        {"-t", "4"},
        {"-t4"},
        {"--tabs=4"},
        {"--tab=4"},
        {"--ta", "4"},
        {"--t=3", "--tabs=5"},
        {"-t", "2,5,9"},
        {"-t", "2 5  9"},
        {"-t", "2\t5"},
        {"-t", "2,/5"},
        {"-t", "2,+5"},
        {"-t", "/3"},
        {"-t", "+3"},
        {"-t", "3,/0"},
        {"-t", "3,/0,7"},
        {"-t", "2,//5"},
        {"-t", "2,/+5"},
        {"-t", "2", "-t", "5"},
        {"-t", "2,/5", "-t", "9"},
        {"-t", ""},
        {"-t", ","},
        {"-t", "0"},
        {"-t", "5,0"},
        {"-t", "3,2"},
        {"-t", "5", "-t", "5"},
        {"-t", "a"},
        {"-t", "5 x,7"},
        {"-t", "x'y\\z\x01\xff"},
        {"-t", "2/5"},
        {"-t", "5+3"},
        {"-t", "/5,7"},
        {"-t", "3,+5,7"},
        {"-t", "2,+5,/3"},
        {"-t", "+5", "-t", "/3"},
        {"-t", "99999999999999999999"},
        {"-t", "99999999999999999999x"},
        {"-t", "18446744073709551616,5"},
        {"-t", "2/ 95"},
        {"-t", "2/13 2,"},
        {"-t", "6+/,0,"},
        {"-t"},
        {"--tabs"},
        {"-x"},
        {"-,"},
        {"--foo"},
        {"--foo=bar"},
        {"---x"},
        {"--=3"},
        {"--help=3"},
        {"--version=x"},
        {"-t", "0", "--foo"},
        {"-t", "x", "--help"},
        {"--", "-t"},
        {"-", "-t", "3"},
        {"nonexistent", "-t", "3"},
        {"-t", "1,+18446744073709551615"},
    };
    // Options of expand, including -i, the digit form of stops, and -a, which belongs to unexpand
    // and so tests how expand answers a foreign option.
    const std::vector<std::vector<std::string>> ExpandOnly = {
        {"-i"},   {"--initial"}, {"--i"},   {"-it4"},       {"-4"},      {"-4,8"},
        {"-4,"},  {"-48"},       {"-4", "-8"}, {"-1", "-2", "-3"}, {"-3x"}, {"-4i"},
        {"-a"},   {"--all"},     {"-1", "-t", "/5", "-3"},
    };
    // Options of unexpand: -a, --first-only, abbreviations, the digit form mixed with -t, and
    // expand's -i as a foreign option.
    const std::vector<std::vector<std::string>> UnexpandOnly = {
        {"-a"},          {"--all"},         {"--al"},           {"--first-only"},
        {"--f"},         {"-t", "4", "--first-only"}, {"--first-only", "-a"}, {"-4"},
        {"-4,8"},        {"-4", "-8"},      {"-4a8"},           {"-4", "-t", "8"},
        {"-t", "4", "-8"}, {"-,"},          {"-,2,", "-t", "378"}, {"-3x"},
        {"-i"},          {"--initial"},     {"--a=1"},          {"--first=2"},
        {"-t", "4,8,/4"}, {"-t", "2,4"},
    };
    // Runs the peer first and then ours on the same input. The failure message names the command
    // and its arguments.
    const auto Check = [&](const std::string& Command, const std::vector<std::string>& Args) {
        const Outcome Expected = Peer(Command, Args, Sample);
        const Outcome Got = Ours(Command, Args, Sample);
        EXPECT_EQ(Got, Expected) << Command << " " << testing::PrintToString(Args);
    };
    // Iterating as const std::string turns each literal into a string for the Peer and Ours calls.
    for (const std::string Command : {"expand", "unexpand"}) {
        for (const auto& Args : Both) {
            Check(Command, Args);
        }
    }
    for (const auto& Args : ExpandOnly) {
        Check("expand", Args);
    }
    for (const auto& Args : UnexpandOnly) {
        Check("unexpand", Args);
    }
}

// Help and version are our own words; what they do to the run is GNU's.
TEST_F(GnuTest, HelpAndVersionEndTheRunAsThePeers) {
    // Only the status, whether anything went to stdout, and stderr are compared, since the help
    // and version texts are our own.
    SKIP_WITHOUT_PEERS();
    for (const std::string Command : {"expand", "unexpand"}) {
        for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
                 {"--help"}, {"--h"}, {"--version"}, {"--v"}, {"--help", "-t", "x"},
                 {"-t", "0", "--help"}, {"--foo", "--help"}, {"--version", "--foo"}}) {
            const Outcome Expected = Peer(Command, Args, "a\tb\n");
            const Outcome Got = Ours(Command, Args, "a\tb\n");
            EXPECT_EQ(Got.Status, Expected.Status) << testing::PrintToString(Args);
            EXPECT_EQ(Got.Out.empty(), Expected.Out.empty()) << testing::PrintToString(Args);
            EXPECT_EQ(Got.Err, Expected.Err) << testing::PrintToString(Args);
        }
    }
    // The text itself is checked only for its usage line and for the version string.
    EXPECT_NE(Ours("expand", {"--help"}).Out.find("Usage: expand"), std::string::npos);
    EXPECT_NE(Ours("unexpand", {"--version"}).Out.find("unexpand (tabconv) " TABCONV_VERSION),
              std::string::npos);
}

// Random texts of tabs, spaces, backspaces, CRs, LFs and letters with random
// stops and switches, many lines to a run; the first line that differs is
// shown.
TEST_F(GnuTest, RandomTextsAsThePeers) {
    SKIP_WITHOUT_PEERS();
    // A fixed seed makes every run draw the same rounds, so a failure can be repeated.
    std::mt19937 Random(20);
    const auto Pick = [&](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(Random);
    };
    // Each line draws from one alphabet. Most of these are mostly blanks, so runs of tabs and
    // spaces are common.
    const std::vector<std::string> Alphabets = {
        "\t \b\r\nab", "  \t\ta\n", "   \tab\b", " \t\ba", "abcdefghijklmnopqrstuvwxyz  \tABC \b"};
    for (int Round = 0; Round < 120; ++Round) {
        const std::string Command = Pick(0, 1) == 0 ? "expand" : "unexpand";
        std::vector<std::string> Args;
        // Seven rounds in ten get a stop list. Each stop adds 1 to Range to the last, so the list
        // always rises. For example, with Range 6, picks of 2 and 3 give "2,5".
        if (Pick(0, 9) < 7) {
            std::string List;
            int Stop = 0;
            const int Range = Pick(0, 1) == 0 ? 6 : 60;
            for (int Count = Pick(0, 4); Count > 0; --Count) {
                Stop += Pick(1, Range);
                List += (List.empty() ? "" : ",") + std::to_string(Stop);
            }
            // Four times in ten a /N or +N follows the list, or stands alone as "/4" when the list
            // is empty.
            if (Pick(0, 9) < 4) {
                List += std::string(List.empty() ? "" : ",") + (Pick(0, 1) == 0 ? "/" : "+") +
                        std::to_string(Pick(1, 9));
            }
            // Zero stops and no suffix leave an empty list, and then the default stops are used
            // with no -t at all.
            if (!List.empty()) {
                Args = {"-t", List};
            }
        }
        if (Command == "expand" && Pick(0, 9) < 3) {
            Args.push_back("-i");
        }
        if (Command == "unexpand" && Pick(0, 1) == 0) {
            Args.push_back("-a");
        }
        if (Command == "unexpand" && Pick(0, 9) < 2) {
            Args.push_back("--first-only");
        }
        std::vector<std::string> Lines;
        std::string Text;
        for (int Line = 0; Line < 200; ++Line) {
            const std::string& Alphabet = Alphabets[static_cast<size_t>(Pick(0, 4))];
            std::string One;
            // The inner Pick chooses whether a line may be up to 30 or up to 200 characters long.
            for (int Length = Pick(0, Pick(0, 1) == 0 ? 30 : 200); Length > 0; --Length) {
                One += Alphabet[static_cast<size_t>(Pick(0, static_cast<int>(Alphabet.size()) - 1))];
            }
            One += '\n';
            Lines.push_back(One);
            Text += One;
        }
        // The whole 200-line text is compared first. Only on a mismatch are the lines run one at a
        // time to find the first that differs.
        if (Ours(Command, Args, Text) == Peer(Command, Args, Text)) {
            continue;
        }
        // ASSERT_EQ ends the test at the first line that differs on its own.
        for (const std::string& Line : Lines) {
            const Outcome Expected = Peer(Command, Args, Line);
            const Outcome Got = Ours(Command, Args, Line);
            ASSERT_EQ(Got, Expected) << Command << " " << testing::PrintToString(Args) << " on "
                                     << testing::PrintToString(Line);
        }
        // Reached only when every line matches alone, so the difference depends on lines that come
        // before.
        FAIL() << Command << " " << testing::PrintToString(Args) << " differs on the whole text";
    }
}

// Random lists of stops, well formed or not, and random options.
TEST_F(GnuTest, RandomCommandLinesAsThePeers) {
    SKIP_WITHOUT_PEERS();
    // A fixed seed, as in the test above.
    std::mt19937 Random(7);
    const auto Pick = [&](int Low, int High) {
        return std::uniform_int_distribution<int>(Low, High)(Random);
    };
    const auto List = [&] {
        // Commas, slashes, plus signs, spaces and 9 appear twice, so lists hold these more often
        // than a single digit.
        const std::string Letters = "0123456789,,//++  x9";
        std::string Text;
        for (int Length = Pick(0, 8); Length > 0; --Length) {
            Text += Letters[static_cast<size_t>(Pick(0, static_cast<int>(Letters.size()) - 1))];
        }
        return Text;
    };
    const std::vector<std::string> Plain = {"-i", "-a", "--first-only", "--fi", "--in", "--al",
                                            "-ia", "-,", "-x", "--", "--x", "-", "missing"};
    for (int Round = 0; Round < 300; ++Round) {
        const std::string Command = Pick(0, 1) == 0 ? "expand" : "unexpand";
        std::vector<std::string> Args;
        for (int Count = Pick(0, 4); Count > 0; --Count) {
            // Cases 0 to 3 give a stop list in one of four spellings. Both 4 and 5 fall to the
            // default, so a plain option comes in a third of the draws.
            switch (Pick(0, 5)) {
            case 0:
                Args.insert(Args.end(), {"-t", List()});
                break;
            case 1:
                Args.push_back("-t" + List());
                break;
            case 2:
                Args.push_back("--tabs=" + List());
                break;
            case 3:
                // A dash, a digit and then the random list, so the digit form meets both good and
                // bad text after it.
                Args.push_back("-" + std::to_string(Pick(0, 9)) + List());
                break;
            default:
                Args.push_back(Plain[static_cast<size_t>(Pick(0, static_cast<int>(Plain.size()) - 1))]);
                break;
            }
        }
        ASSERT_EQ(Ours(Command, Args, Sample), Peer(Command, Args, Sample))
            << Command << " " << testing::PrintToString(Args);
    }
}

// The files run on as one text, a missing one and a folder among them told
// and passed over, with status 1 at the end.
TEST_F(GnuTest, SeveralFilesAsOneTextAsThePeers) {
    SKIP_WITHOUT_PEERS();
    // None of these contents but the last ends in a newline, so columns carry over from file to
    // file. For example, "ab" then "\tx" puts the tab at column 2.
    WriteFile(Dir / "one", "ab");
    WriteFile(Dir / "two", "\tx\n    y   ");
    WriteFile(Dir / "three", "     z\n");
    // A folder given as a file name has to be reported and passed over, as a missing name is.
    std::filesystem::create_directory(Dir / "folder");
    for (const std::string Command : {"expand", "unexpand"}) {
        // The lists cover a plain chain, files with a missing name and a folder mixed in, standard
        // input named twice, and names with a space, a quote and a newline, which test how each
        // message quotes them.
        for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
                 {"one", "two", "three"},
                 {"-a", "one", "missing", "two", "folder", "three"},
                 {"one", "-", "two", "-", "three"},
                 {"a b", "it's", "x\ny"}}) {
            EXPECT_EQ(Ours(Command, Args, "-\t-\n"), Peer(Command, Args, "-\t-\n"))
                << Command << " " << testing::PrintToString(Args);
        }
    }
}

TEST_F(GnuTest, LongLinesAsThePeers) {
    SKIP_WITHOUT_PEERS();
    std::string Line;
    // Each piece depends on I. For example, I = 0 gives a tab, I = 5 six spaces, I = 35 a tab
    // because the test for 7 comes first, and I = 1 "word ".
    for (int I = 0; I < 20000; ++I) {
        Line += (I % 7 == 0 ? "\t" : I % 5 == 0 ? "      " : "word ");
    }
    const std::string Text = Line + "\n" + Line;
    for (const std::string Command : {"expand", "unexpand"}) {
        for (const std::vector<std::string>& Args : std::vector<std::vector<std::string>>{
                 {}, {"-a"}, {"-t", "3,/7"}, {"-t", "100,20000,/9"}}) {
            // The -a list is run only through unexpand.
            if (Command == "expand" && !Args.empty() && Args[0] == "-a") {
                continue;
            }
            EXPECT_EQ(Ours(Command, Args, Text), Peer(Command, Args, Text))
                << Command << " " << testing::PrintToString(Args);
        }
    }
}

// A link named expand or unexpand runs that command, whatever the folder.
TEST_F(GnuTest, LinkNamesSelectTheCommands) {
    // Both links point at our binary, so only the name each is called by can choose the command.
    std::filesystem::create_symlink(TABCONV_BINARY, Dir / "expand");
    std::filesystem::create_symlink(TABCONV_BINARY, Dir / "unexpand");
    const std::string Text = "        a\tb  c\n";
    // argv[0] here is the full path of the link. Its last part, expand, has to select the command.
    EXPECT_EQ(RunAs((Dir / "expand").string(), (Dir / "expand").string(), {"-t", "4"}, Text, Dir),
              Ours("expand", {"-t", "4"}, Text));
    EXPECT_EQ(RunAs((Dir / "unexpand").string(), "unexpand", {"-a"}, Text, Dir),
              Ours("unexpand", {"-a"}, Text));
    // Called as ./unexpand, the error message still begins with unexpand, and a bad option ends
    // with status 1.
    const Outcome Bad = RunAs((Dir / "unexpand").string(), "./unexpand", {"-x"}, Text, Dir);
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_EQ(Bad.Err, "unexpand: invalid option -- 'x'\n"
                       "Try 'unexpand --help' for more information.\n");
    // Through any other name, a file named expand is the classic form's input.
    WriteFile(Dir / "in", "\tx\n");
    // Called as tabconv with two operands, the program reads ./in and writes out. The tab at
    // column 0 becomes eight spaces, up to the default stop at 8.
    const Outcome Classic = RunAs(TABCONV_BINARY, "tabconv", {"./in", "out"}, "", Dir);
    EXPECT_EQ(Classic.Status, 0);
    EXPECT_EQ(ReadFile(Dir / "out"), "        x\n");
}

// A line as long as the input takes no more memory than a short one, and
// the output of a pipe comes as the input does.
TEST_F(GnuTest, EndlessLineGoesOn) {
    // 3 MiB of NUL bytes on one unending line, with a tab at column 100. The next stop is 104, so
    // the tab becomes four spaces and the output is three bytes longer.
    std::string Zeros(3 << 20, '\0');
    Zeros[100] = '\t';
    const Outcome Result = Ours("expand", {}, Zeros);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Out.size(), Zeros.size() + 3);
}

TEST_F(GnuTest, ColumnPastTheLargestEndsTheRun) {
    // After a stop at 1, the increment 18446744073709551615 (2^64 − 1) leaves no next stop for the
    // tab at column 2. The "ab" already read is written, then the run ends with status 1.
    const Outcome Result = Ours("expand", {"-t", "1,+18446744073709551615"}, "ab\tc\n");
    EXPECT_EQ(Result, (Outcome{"ab", "expand: input line is too long\n", 1}));
}

bool HaveUtf8Locale() {
    // The locale of the test process is saved first and put back afterwards, so this check leaves
    // it unchanged.
    const std::string Before = setlocale(LC_CTYPE, nullptr);
    const bool Have = setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    setlocale(LC_CTYPE, Before.c_str());
    return Have;
}

// In a UTF-8 locale columns are display widths; GNU coreutils 9.1 as
// Debian 12 ships it still counts bytes there, so these are our own.
TEST_F(GnuTest, Utf8ColumnsAreDisplayWidths) {
    if (!HaveUtf8Locale()) {
        GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    }
    struct Case {
        std::vector<std::string> Args;
        std::string In;
        std::string Out;
    };
    const std::string Bom = "\xEF\xBB\xBF";
    const std::string Ideographic = "\xE3\x80\x80"; // U+3000, two columns
    // The first string of each Args is the subcommand. The outputs count wide characters as two
    // columns, combining marks and the byte order mark as none, and each bad byte as one.
    const std::vector<Case> Cases = {
        {{"expand"}, "a\xC3\xA9\tb\n", "a\xC3\xA9      b\n"},                // é: one column
        {{"expand"}, "\xE4\xB8\xAD\xE6\x96\x87\tx\n", "\xE4\xB8\xAD\xE6\x96\x87    x\n"}, // two each
        {{"expand"}, "e\xCC\x81\tx\n", "e\xCC\x81       x\n"},              // a combining mark: none
        {{"expand"}, "\xFF\xC3\tx\n", "\xFF\xC3      x\n"},                 // bad bytes: one each
        {{"expand"}, Bom + "\tb\n", Bom + "        b\n"},                    // the mark: none
        {{"expand", "-t", "4"}, "\xE4\xB8\xAD\t\xE4\xB8\xAD\xE4\xB8\xAD\tz\n",
         "\xE4\xB8\xAD  \xE4\xB8\xAD\xE4\xB8\xAD    z\n"},
        {{"unexpand"}, Ideographic + Ideographic + Ideographic + Ideographic + "b\n", "\tb\n"},
        {{"unexpand"}, Ideographic + "b\n", Ideographic + "b\n"},           // kept as it was
        {{"unexpand"}, "   " + Ideographic + Ideographic + "   x\n", "\t  x\n"},
        {{"unexpand", "-a"}, "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD  x\n",
         "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\tx\n"},
        {{"unexpand"}, Bom + "        x\n", Bom + "\tx\n"},
    };
    for (const Case& One : Cases) {
        // Splits off the subcommand so Ours can put it first itself.
        std::vector<std::string> Args(One.Args.begin() + 1, One.Args.end());
        const Outcome Result = Ours(One.Args[0], Args, One.In, "C.UTF-8");
        EXPECT_EQ(Result, (Outcome{One.Out, "", 0})) << testing::PrintToString(One.In);
    }
    // Each file's byte order mark, and in the C locale bytes again.
    WriteFile(Dir / "marked", Bom + "\tx\n");
    // The byte order mark of each file takes no column, so the second file's tab also expands from
    // column 0.
    EXPECT_EQ(Ours("expand", {"marked", "marked"}, "", "C.UTF-8").Out,
              Bom + "        x\n" + Bom + "        x\n");
    // In the C locale the two bytes of é count as two columns. The tab then starts at column 3 and
    // becomes five spaces, up to 8.
    EXPECT_EQ(Ours("expand", {}, "a\xC3\xA9\tb\n", "C").Out, "a\xC3\xA9     b\n");
    // Messages quote as the locale does.
    EXPECT_EQ(Ours("expand", {"-t", "\xC3\xA9"}, "", "C.UTF-8").Err,
              "expand: tab size contains invalid character(s): \xE2\x80\x98\xC3\xA9\xE2\x80\x99\n");
}

} // namespace
