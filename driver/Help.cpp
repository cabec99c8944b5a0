// SPDX-License-Identifier: MIT
#include "driver/Help.h"

#include <string_view>

#ifndef TABCONV_VERSION
#error "TABCONV_VERSION comes from project(... VERSION ...) in CMakeLists.txt"
#endif

namespace {

// At most 24 lines of at most 79 columns, so that it fits a terminal.
constexpr std::string_view HelpLines[] = {
    "Usage: tabconv [/T] INPUT OUTPUT [STOP...]     expand tabs; /T: spaces to tabs",
    "       tabconv [SWITCH...] INPUT OUTPUT [STOP...]",
    "       tabconv [SWITCH...] /R FILE...   tabconv --help|-h|'/?'|--version|-V",
    "       tabconv expand|unexpand|check|fix|editorconfig [OPTION]... [FILE]...",
    "Switches, before the first file name, in any order, in either case:",
    "  /T       contract runs of spaces that end on a tab stop into tabs",
    "  /U       a line feed ends a line too: the default in all but the classic form",
    "  /L       convert only the blanks that indent a line",
    "  /W       columns by UTF-8 display width: wide characters 2, combining marks 0",
    "  /S:LIST  tab stops, commas between: /S:5,11 (/R takes stops only this way)",
    "  /R       convert FILEs in place; binaries and files written to meanwhile kept",
    "INPUT or OUTPUT - is standard input or output; a file named - is ./-",
    "STOP: a 1-based column, rising, each at most 255 after the one before; $ for",
    "hexadecimal. Stops go on at the last distance: 5 gives 4-wide tabs, like",
    "expand -t 4. Without stops: every 8 columns (9, 17, 25, ...).",
    "Messages: the classic form (at most /T) writes them on standard output after",
    "a blank line; others say only failures, on standard error; /R counts on stdout.",
    "Exit status: classic form 0 whatever the ending (read the messages), 203 out",
    "of memory, 255 on Ctrl-C; other forms 0 success, 1 failure, 2 bad command line.",
    "Examples:",
    "  tabconv in.txt out.txt 5                        classic: 4-wide tabs",
    "  git show HEAD:main.c | tabconv /U /W - - | less  a pipe, LF ends, UTF-8",
    "  find . -name '*.c' -print0 | xargs -0 tabconv /R /S:5",
    "  tabconv check --spaces . || tabconv fix --spaces .   a tree: tabconv check -h",
};
// The build fails if a 25th line is added; the 79-column limit is not checked.
static_assert(std::size(HelpLines) <= 24);

// Sys.WriteLine takes a span of pieces, so the single line is passed as a span of one piece.
void WriteOutLine(const Platform& Sys, std::string_view Line) {
    Sys.WriteLine({&Line, 1});
}

} // namespace

void WriteHelp(const Platform& Sys) {
    // The lines go out in array order, each one as its own line.
    for (const std::string_view Line : HelpLines) {
        WriteOutLine(Sys, Line);
    }
}

void WriteVersion(const Platform& Sys) {
    // TABCONV_VERSION must be a string literal, because it is joined to "tabconv " by literal
    // concatenation. The #error above stops the build when it is not defined.
    WriteOutLine(Sys, "tabconv " TABCONV_VERSION);
    WriteOutLine(Sys, "Free software under the MIT licence; there is NO WARRANTY.");
}
