// SPDX-License-Identifier: MIT
#include "driver/TreeCommands.h"

#include <charconv>
#include <cstdlib>

#include "driver/EditorConfigRules.h"
#include "driver/TreeCommandsJobs.h"
#include "platform/Locale.h"

namespace {

// At most 24 lines of at most 79 columns.
constexpr std::string_view TreeHelpLines[] = {
    "Usage: tabconv check [OPTION]... [PATH]...   report what fix would change",
    "       tabconv fix [OPTION]... [PATH]...     convert in place, as /R does",
    "Each PATH is a file or a folder (default .). In a git work tree a folder",
    "yields the files git shows (tracked, and untracked unless ignored); elsewhere",
    "every file below. Binary files, links found in folders, .tsv and patches are",
    "skipped; Makefile recipes and shell here-documents keep their leading tabs.",
    "  --spaces        indent with spaces: tabs in the indentation are expanded",
    "  --tabs          indent with tabs: spaces in the indentation are contracted",
    "                  (without either, each file's rule from .editorconfig)",
    "  -t, --tab-width=N  columns between tab stops, 1 to 255 (default 8)",
    "  --whole-line    convert blanks anywhere in a line, not only the indentation",
    "  --format=github check: GitHub Actions annotations instead of FILE:LINE:COL:",
    "  --format=json   check: the findings as a JSON array of objects",
    "  --diff          check: a unified diff of what fix would do (for git apply)",
    "  -v, --verbose   say why each file that is left alone was skipped",
    "A line feed ends a line; in a UTF-8 locale columns are display widths.",
    "check: status 0 nothing would change, 1 something would, 2 bad command line",
    "or unreadable file. fix: 'N files converted, M unchanged, K skipped, F",
    "failed.', status 1 when a file failed.",
    "Examples:",
    "  tabconv check --spaces -t 4 src            in CI: fails on a tab indent",
    "  tabconv check --spaces --diff . | git apply    the same as fix, via a diff",
    "  tabconv fix --tabs .                       the whole tree, tabs to indent",
    "  tabconv fix .                              each file by its .editorconfig",
};
// Breaks the build if a help line is added past that count; the widths of the lines are not
// checked.
static_assert(std::size(TreeHelpLines) <= 24);

enum class Direction : uint8_t { None, Spaces, Tabs };

struct TreeCommandLine {
    TreeSettings Settings;
    Direction Rule;
    int TabWidth; // 0 when not given
    bool Help;
    // Why the command line cannot be run, in three pieces.
    std::string_view Error[3];
};

// Always returns false, so a caller can return its result directly; the three pieces are printed
// one after another, such as "unrecognized option '", the argument, "'".
bool Refuse(TreeCommandLine& Line, std::string_view Text, std::string_view Argument = {},
            std::string_view End = {}) {
    Line.Error[0] = Text;
    Line.Error[1] = Argument;
    Line.Error[2] = End;
    return false;
}

// The whole text must be the number: from_chars stops at the first non-digit, so "4x" leaves ptr
// short of End and fails. "0", "256", "-3", an empty text or one that overflows int fail too.
// Width may still hold parsed digits on failure, but the caller then refuses the line.
bool ReadWidth(std::string_view Text, int& Width) {
    const char* End = Text.data() + Text.size();
    const auto Result = std::from_chars(Text.data(), End, Width);
    return Result.ec == std::errc() && Result.ptr == End && Width >= 1 && Width <= 255;
}

// Reads the options; the paths are the arguments that are not options,
// gathered into Paths. False with Line.Error set for a bad command line.
bool ParseTreeCommand(std::span<const char* const> Args, TreeCommandLine& Line, const char** Paths,
                      size_t& PathCount) {
    // Args[1] is the command, so Args needs at least two entries; options start at index 2, and
    // only "fix" sets the first setting.
    const std::string_view Command = Args[1];
    Line.Settings = {Command == "fix", false, false, ReportStyle::Lines, LocaleIsUtf8()};
    Line.Rule = Direction::None;
    Line.TabWidth = 0;
    Line.Help = false;
    bool Options = true;
    for (size_t Index = 2; Index < Args.size(); ++Index) {
        const std::string_view Arg = Args[Index];
        // A lone "-", anything not starting with '-', and every argument after "--" is a path.
        // Paths has a slot for each argument, so PathCount cannot pass it.
        if (!Options || Arg.size() < 2 || Arg[0] != '-') {
            Paths[PathCount++] = Args[Index];
            continue;
        }
        std::string_view Value;
        bool HasValue = false;
        if (Arg == "--") {
            Options = false;
        } else if (Arg == "--help" || Arg == "-h") {
            Line.Help = true;
        } else if (Arg == "--spaces" || Arg == "--tabs") {
            const Direction Wanted = Arg == "--spaces" ? Direction::Spaces : Direction::Tabs;
            if (Line.Rule != Direction::None && Line.Rule != Wanted) {
                return Refuse(Line, "--spaces and --tabs exclude each other");
            }
            Line.Rule = Wanted;
        } else if (Arg == "--whole-line") {
            Line.Settings.WholeLine = true;
        } else if (Arg == "-v" || Arg == "--verbose") {
            Line.Settings.Verbose = true;
        } else if (Arg == "--diff" && !Line.Settings.Fix) {
            Line.Settings.Style = ReportStyle::Diff;
        } else if (Arg.starts_with("--format=") && !Line.Settings.Fix) {
            // 9 and 12 below are the lengths of "--format=" and "--tab-width=", so Value is what
            // follows the equals sign; "-t4" gives Value "4" the same way.
            Value = TextSlice(Arg, 9);
            if (Value != "github" && Value != "json" && Value != "text") {
                return Refuse(Line, "--format takes text, github or json");
            }
            Line.Settings.Style = Value == "github" ? ReportStyle::Github
                                  : Value == "json" ? ReportStyle::Json
                                                    : ReportStyle::Lines;
        } else if (Arg == "-t" || Arg == "--tab-width") {
            // "-t" as the last argument has no number to take. Otherwise the next argument is
            // taken as the width, and Index skips it: "-t 4 src" gives width 4 and path "src".
            if (Index + 1 == Args.size()) {
                return Refuse(Line, Arg, " needs a number");
            }
            Value = Args[++Index];
            HasValue = true;
        } else if (Arg.starts_with("--tab-width=")) {
            Value = TextSlice(Arg, 12);
            HasValue = true;
        } else if (Arg.starts_with("-t")) {
            Value = TextSlice(Arg, 2);
            HasValue = true;
        } else {
            return Refuse(Line, "unrecognized option '", Arg, "'");
        }
        // A later valid width replaces an earlier one; any invalid one refuses the whole line.
        if (HasValue && !ReadWidth(Value, Line.TabWidth)) {
            return Refuse(Line, "tab width must be 1 to 255: '", Value, "'");
        }
    }
    return true;
}

// The rule of the command line, the same for every file.
void RuleFromCommandLine(void* Context, std::string_view, FileRule& Rule, GrowingText&,
                         GrowingText&) {
    // Context points at the FileRule built in RunWithPaths, which outlives RunTreeJobs; the path
    // and both texts are ignored.
    Rule = *static_cast<const FileRule*>(Context);
}

// "N files converted, M unchanged, K skipped, F failed." on standard output;
// "1 file converted, ..." for one file.
void WriteCounts(const Platform& Sys, const TreeCounts& Counts) {
    // Each number takes at most 20 digits of the 24 given to to_chars. With the words (18, 12, 10
    // and 8 bytes), the line stays under 128 bytes of the 160.
    const uint64_t Numbers[] = {Counts.Converted, Counts.Unchanged, Counts.Skipped, Counts.Failed};
    const std::string_view Words[] = {Counts.Converted == 1 ? " file converted, " : " files converted, ",
                                      " unchanged, ", " skipped, ", " failed."};
    char Line[160];
    size_t Size = 0;
    for (size_t Index = 0; Index < 4; ++Index) {
        // Size is set rather than added to, because to_chars returns an end pointer and the
        // subtraction counts from the start of Line.
        Size = static_cast<size_t>(
            std::to_chars(Line + Size, Line + Size + 24, Numbers[Index]).ptr - Line);
        Words[Index].copy(Line + Size, Words[Index].size());
        Size += Words[Index].size();
    }
    const std::string_view Text(Line, Size);
    Sys.WriteLine({&Text, 1});
}

// The run, once there is room for the paths.
int RunWithPaths(const Platform& Sys, std::span<const char* const> Args, const char** Paths) {
    TreeCommandLine Line = {};
    size_t PathCount = 0;
    if (!ParseTreeCommand(Args, Line, Paths, PathCount)) {
        // Printed as, for example, "tabconv fix: unrecognized option '--diff'", then a hint naming
        // the same command; status 2 is the help's "bad command line".
        const std::string_view Pieces[] = {"tabconv ",    Args[1],       ": ",
                                           Line.Error[0], Line.Error[1], Line.Error[2]};
        Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
        const std::string_view Hint[] = {"Try 'tabconv ", Args[1], " --help'."};
        Sys.WriteErrorLine(std::span<const std::string_view>(Hint));
        return 2;
    }
    // Help is honoured only after a successful parse, so --help beside a bad option still fails
    // with status 2.
    if (Line.Help) {
        for (const std::string_view Text : TreeHelpLines) {
            Sys.WriteLine({&Text, 1});
        }
        return 0;
    }
    // Without paths the current folder is the only one walked.
    static const char* const Here[] = {"."};
    const std::span<const char* const> Given = PathCount == 0
                                                   ? std::span<const char* const>(Here)
                                                   : std::span<const char* const>(Paths, PathCount);
    // The command line's rule for every file; without --spaces or --tabs,
    // each file's own from .editorconfig (a -t given still wins there).
    FileRule Given0 = {true, Line.Rule == Direction::Tabs,
                             static_cast<uint8_t>(Line.TabWidth == 0 ? 8 : Line.TabWidth)};
    EditorConfigRules FromEditorConfig;
    FromEditorConfig.CommandLineWidth = Line.TabWidth;
    // Both contexts live in this frame, and RunTreeJobs returns before it ends; FromEditorConfig
    // is used only when neither --spaces nor --tabs was given.
    const RuleSource Rules = Line.Rule != Direction::None
                                 ? RuleSource{RuleFromCommandLine, &Given0}
                                 : RuleSource{RuleFromEditorConfig, &FromEditorConfig};
    // Every count starts at zero and both flags false before the jobs fill them.
    TreeCounts Counts = {0, 0, 0, 0, 0, false, false};
    // False means the buffers could not be had; then no summary is printed and the status is 2.
    if (!RunTreeJobs(Sys, Line.Settings, Rules, Given, Counts)) {
        const std::string_view Text = "Not enough memory for the buffers.";
        Sys.WriteErrorLine({&Text, 1});
        return 2;
    }
    if (Counts.NoRule != 0 && !Line.Settings.Verbose) {
        // Said once rather than for every file (-v does that).
        char Digits[24];
        // 24 digits hold any uint64_t, at most 20.
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Counts.NoRule).ptr;
        const std::string_view Pieces[] = {
            "tabconv ",
            Args[1],
            ": no indentation rule in .editorconfig for ",
            {Digits, static_cast<size_t>(End - Digits)},
            Counts.NoRule == 1 ? " file" : " files",
            ", left alone (-v says why; --spaces or --tabs gives one)."};
        Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
    }
    // For fix, the status ignores how many files changed: 0 even when files were converted, 1 only
    // when one failed. A failed report write is not checked on this path.
    if (Line.Settings.Fix) {
        WriteCounts(Sys, Counts);
        return Counts.Failed == 0 ? 0 : 1;
    }
    // For check, a report that could not be written gives 2 before the counts are looked at.
    if (Counts.OutputFailed) {
        const std::string_view Text = "Error writing the report.";
        Sys.WriteErrorLine({&Text, 1});
        return 2;
    }
    // 2 when a file failed, else 1 when something would change, else 0. For example, 3 would
    // change and 1 failed gives 2.
    return Counts.Failed != 0 ? 2 : Counts.Converted != 0 ? 1 : 0;
}

} // namespace

int RunTreeCommand(const Platform& Sys, std::span<const char* const> Args) {
    // Paths can come only from Args[2] on, so one slot per argument is more than enough. The
    // entries point into Args and are not owned.
    auto** Paths = static_cast<const char**>(std::calloc(Args.size(), sizeof(const char*)));
    if (Paths == nullptr) {
        const std::string_view Text = "Not enough memory for the buffers.";
        Sys.WriteErrorLine({&Text, 1});
        return 2;
    }
    const int Status = RunWithPaths(Sys, Args, Paths);
    // Freed only after the run, since Given may span Paths until RunWithPaths returns.
    std::free(Paths);
    return Status;
}
