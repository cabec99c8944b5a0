// SPDX-License-Identifier: MIT
#include "driver/GnuHelp.h"

#include <span>
#include <string_view>

#ifndef TABCONV_VERSION
#error "TABCONV_VERSION comes from project(... VERSION ...) in CMakeLists.txt"
#endif

namespace {

// The help of expand, one entry per written line; an empty entry gives a blank line, and no entry
// carries a line feed of its own.
constexpr std::string_view ExpandHelp[] = {
    "Usage: expand [OPTION]... [FILE]...",
    "Write each FILE to standard output with its tabs turned into spaces.",
    "No FILE, or a FILE of -, is standard input; the files run on as one text.",
    "",
    "  -t, --tabs=N      a tab stop every N columns (8 if not given)",
    "  -t, --tabs=LIST   tab stops at these columns, counted from 0, separated by",
    "                    commas or blanks; a tab past the last one becomes a",
    "                    space, unless the last entry is /N (then every multiple",
    "                    of N) or +N (then every N columns from the last stop)",
    "  -N[,M]...         the same as -t N[,M]...",
    "  -i, --initial     only the tabs before a line's first other character",
    "      --help        show this help and end",
    "      --version     show the version and end",
    "",
    "In a UTF-8 locale columns are display widths (wide characters take 2).",
    "tabconv's expand: `tabconv expand ...`, or a link named expand.",
};
// The help of unexpand, which WriteGnuHelp gives for any command other than Expand.
constexpr std::string_view UnexpandHelp[] = {
    "Usage: unexpand [OPTION]... [FILE]...",
    "Write each FILE to standard output with runs of blanks that reach a tab",
    "stop turned into tabs; by default only the blanks that begin a line.",
    "No FILE, or a FILE of -, is standard input; the files run on as one text.",
    "",
    "  -a, --all         every run of blanks, also after other characters (a",
    "                    single space before a stop stays a space there)",
    "      --first-only  only the blanks that begin a line, even with -a or -t",
    "  -t, --tabs=N      a tab stop every N columns (8 if not given); implies -a",
    "  -t, --tabs=LIST   tab stops at these columns, counted from 0, separated by",
    "                    commas or blanks; nothing is converted past the last",
    "                    one, unless it is /N (every multiple of N) or +N (every",
    "                    N columns from the last stop); implies -a",
    "  -N[,M]...         tab stops as with -t, without implying -a",
    "      --help        show this help and end",
    "      --version     show the version and end",
    "",
    "In a UTF-8 locale columns are display widths, and blanks such as U+3000",
    "count as blanks. tabconv's unexpand: `tabconv unexpand ...`, or a link",
    "named unexpand.",
};

// Writes each entry through its own WriteLine call, in order, so every entry stands on a line of
// its own.
void WriteLines(const Platform& Sys, std::span<const std::string_view> Lines) {
    for (const std::string_view Line : Lines) {
        // A one-piece span over the loop's local copy of the entry; the copy lives until the call
        // returns, which is all the span needs.
        Sys.WriteLine({&Line, 1});
    }
}

} // namespace

// Writes the whole help text of the command; the reading of options stops once it is written.
void WriteGnuHelp(const Platform& Sys, GnuCommand Command) {
    // Both arrays are fixed at compile time, so the span needs no copy and no memory is taken.
    WriteLines(Sys, Command == GnuCommand::Expand ? std::span<const std::string_view>(ExpandHelp)
                                                  : std::span<const std::string_view>(UnexpandHelp));
}

// Writes the version text: the command's name and version on one line, then the licence line.
void WriteGnuVersion(const Platform& Sys, GnuCommand Command) {
    // TABCONV_VERSION must be a string literal: it joins the name by adjacent-literal
    // concatenation at compile time, and the #error above stops any build without it.
    const std::string_view Lines[] = {
        Command == GnuCommand::Expand ? "expand (tabconv) " TABCONV_VERSION
                                      : "unexpand (tabconv) " TABCONV_VERSION,
        "Free software under the MIT licence; there is NO WARRANTY."};
    // Two lines, in the order of the array: the name and version first, then the licence.
    WriteLines(Sys, Lines);
}
