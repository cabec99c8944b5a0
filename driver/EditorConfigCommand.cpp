// SPDX-License-Identifier: MIT
// The `editorconfig` command (see EditorConfigCommand.h).
#include "driver/EditorConfigCommand.h"

#include <string>
#include <string_view>
#include <vector>

#include "editorconfig/Resolve.h"

#ifndef TABCONV_VERSION
#error "TABCONV_VERSION comes from project(... VERSION ...) in CMakeLists.txt"
#endif

namespace {

// Written one entry per line to standard output by --help, in this order.
constexpr std::string_view HelpLines[] = {
    "Usage: tabconv editorconfig [-f NAME] [-b VERSION] FILE...",
    "Prints the EditorConfig properties of each FILE as key=value lines, under a",
    "[FILE] line each when there are several files.",
    "  -f NAME     read files called NAME instead of .editorconfig",
    "  -b VERSION  behave as that version of the EditorConfig format (e.g. 0.8.0)",
    "  -h, --help  this help;  -v, --version  the version",
    "Problems in .editorconfig files are reported on standard error as",
    "FILE:LINE: MESSAGE; the rest of each file still applies.",
    "Exit status: 0 success, 1 a FILE could not be resolved, 2 bad command line.",
};

// Every message of this command goes to standard error as one line of Text followed by Argument,
// so standard output carries only headers and key=value lines.
void Say(const Platform& Sys, std::string_view Text, std::string_view Argument = {}) {
    const std::string_view Pieces[] = {Text, Argument};
    Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
}

// One Cache serves every FILE of the run and carries the -f name and -b version into each
// resolution.
struct Request {
    EditorConfigCache Cache;
    std::vector<const char*> Files;
    bool Help = false;
    bool Version = false;
};

// Reads the command line into Into, or says why not and returns false.
bool ReadArguments(const Platform& Sys, std::span<const char* const> Args, Request& Into) {
    // Cleared by "--": every later word is a FILE, even one that starts with '-'.
    bool Options = true;
    for (size_t At = 0; At < Args.size(); ++At) {
        const std::string_view Word = Args[At];
        // A word shorter than two bytes is a FILE, so "-" alone is taken as a file name and not as
        // an option.
        if (!Options || Word.size() < 2 || Word[0] != '-') {
            Into.Files.push_back(Args[At]);
        } else if (Word == "--") {
            Options = false;
        } else if (Word == "-h" || Word == "--help") {
            Into.Help = true;
        } else if (Word == "-v" || Word == "--version") {
            Into.Version = true;
        } else if ((Word == "-f" || Word == "-b") && At + 1 == Args.size()) {
            Say(Sys, "tabconv editorconfig: a value must follow ", Word);
            return false;
        } else if (Word == "-f") {
            const std::string_view Name = Args[++At];
            // The name must be one plain file name: empty, ".", ".." and anything holding a slash
            // are refused.
            if (Name.empty() || Name == "." || Name == ".." ||
                Name.find('/') != std::string_view::npos) {
                Say(Sys, "tabconv editorconfig: -f takes a file name without a slash: ", Name);
                return false;
            }
            Into.Cache.FileName = Name;
        } else if (Word == "-b") {
            // ++At consumes the value word, so after a failure Args[At] is the text that would not
            // parse.
            if (!ParseEditorConfigVersion(Args[++At], Into.Cache.Version)) {
                Say(Sys, "tabconv editorconfig: not a version (X.Y.Z): ", Args[At]);
                return false;
            }
        } else {
            Say(Sys, "tabconv editorconfig: unknown option ", Word);
            return false;
        }
    }
    // --help or --version alone needs no FILE; otherwise at least one is required.
    if (!Into.Help && !Into.Version && Into.Files.empty()) {
        Say(Sys, "tabconv editorconfig: no FILE given (see tabconv editorconfig --help)");
        return false;
    }
    return true;
}

// Clearing after printing means each problem appears once, right after the FILE whose resolution
// found it, even though the Cache lives for the whole run.
void ReportProblems(const Platform& Sys, EditorConfigCache& Cache) {
    for (const EditorConfigProblem& Problem : Cache.Problems) {
        const std::string Line = DescribeProblem(Problem);
        Say(Sys, Line);
    }
    Cache.Problems.clear();
}

} // namespace

// A bad command line gives 2 before anything is written; when both --help and --version are given,
// help wins.
int RunEditorConfigCommand(const Platform& Sys, std::span<const char* const> Args) {
    Request Run;
    if (!ReadArguments(Sys, Args, Run)) {
        return 2;
    }
    if (Run.Help) {
        for (const std::string_view Line : HelpLines) {
            Sys.WriteLine({&Line, 1});
        }
        return 0;
    }
    if (Run.Version) {
        const EditorConfigVersion Newest = NewestEditorConfigVersion;
        // The format version comes from NewestEditorConfigVersion as three numbers joined by dots;
        // with a newest version of 1.2.3 the line would end in "Version 1.2.3".
        const std::string Line = "EditorConfig tabconv core v" TABCONV_VERSION
                                 " - EditorConfig format Version " +
                                 std::to_string(Newest.Major) + "." + std::to_string(Newest.Minor) +
                                 "." + std::to_string(Newest.Patch);
        const std::string_view Text = Line;
        Sys.WriteLine({&Text, 1});
        return 0;
    }
    int Status = 0;
    ResolvedProperties Properties;
    for (const char* File : Run.Files) {
        // The [FILE] header appears only when there are several files, and it comes before any
        // problems or failure message for that file.
        if (Run.Files.size() > 1) {
            const std::string_view Header[] = {"[", File, "]"};
            Sys.WriteLine(std::span<const std::string_view>(Header));
        }
        const bool Resolved = ResolveEditorConfig(Run.Cache, File, Properties);
        // Problems are reported even when resolution fails, and before the failure message.
        ReportProblems(Sys, Run.Cache);
        if (!Resolved) {
            Say(Sys, "tabconv editorconfig: cannot find the folder of ", File);
            // One unresolved FILE sets status 1, but the remaining files are still processed.
            Status = 1;
            continue;
        }
        for (const EditorConfigPair& Pair : Properties.Pairs) {
            const std::string_view Line[] = {Pair.Key, "=", Pair.Value};
            Sys.WriteLine(std::span<const std::string_view>(Line));
        }
    }
    return Status;
}
