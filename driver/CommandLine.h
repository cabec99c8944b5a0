// SPDX-License-Identifier: MIT
// The command line, read into a plain record before any file is touched.
//
//   tabconv [/T] INPUT OUTPUT [STOP...]          the classic form
//   tabconv [SWITCH...] INPUT OUTPUT [STOP...]   the same with switches or -
//   tabconv [SWITCH...] /R FILE...               conversion in place
//   tabconv --help | -h | /?                     help
//   tabconv --version | -V                       version
//
// Switches stand before the first file name, in any order, each exactly as
// written here in either case: /T, /R, /U, /L, /W and /S:LIST. Anything else is a
// file name, /x, -T, /TT and //T included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engines/ConversionState.h"
#include "tabstops/TabStopTable.h"

enum class CommandForm : uint8_t {
    // No switch but a lone /T first, and neither file is -: every ending
    // keeps the status 0 and the messages go to standard output.
    Classic,
    // Two files with switches or -: a Unix filter, messages on standard
    // error, status 0, 1 or 2.
    Filter,
    InPlace, // /R
    Help,
    Version,
};

// Why the command line cannot be run; the message of each is in
// CommandErrorText.
enum class CommandError : uint8_t {
    None,
    MissingFiles,        // fewer than two file names in a two-file form
    MissingInPlaceFiles, // /R without a file name
    StandardInPlace,     // - among the files of /R
    StopsGivenTwice,     // /S: and stops after the file names
};

struct CommandLine {
    CommandForm Form;
    bool Contract;             // /T
    // A line feed starts a line too: /U in the classic form, always in the
    // others (where /U is accepted and changes nothing).
    bool UnixLines;
    bool LeadingOnly;          // /L: only the blanks before a line's first other byte
    bool Width;                // /W: columns by UTF-8 display width
    bool HasStopList;          // /S: was given
    std::string_view StopList; // the text after /S:
    // The arguments after the switches: INPUT, OUTPUT and the stops in the
    // two-file forms, the files to convert in /R.
    std::span<const char* const> Names;
};

// Whether Arg is one of the switches, as it would be before the file names.
bool IsSwitch(std::string_view Arg);

// The engine's mode bits for the switches /T, /U, /L and /W.
uint8_t ModeOf(const CommandLine& Line);

// The standard input or output as a file name.
inline constexpr std::string_view StandardName = "-";

// Reads Args (Args[0] is the program's name) into Line. Returns the first
// reason why the line cannot be run, or None.
CommandError ParseCommandLine(std::span<const char* const> Args, CommandLine& Line);

std::string_view CommandErrorText(CommandError Error);

// The stops as typed: those of /S: split at the commas, or the arguments
// after the two file names. At most MaxStops + 1 are taken, one more than the
// table holds, since more are refused whatever they say.
struct StopTexts {
    std::string_view Texts[MaxStops + 1];
    size_t Count;
};
void GatherStops(const CommandLine& Line, StopTexts& Stops);
