// SPDX-License-Identifier: MIT
// The command lines of `expand` and `unexpand`, read as GNU's option parser
// reads them: options and file names in any order (unless POSIXLY_CORRECT
// is set, when the first file name ends the options), "--" ending the
// options, a long option given by any prefix that tells it apart, short
// options grouped behind one "-", and the old forms -N (expand: one list
// per option; unexpand: the digits and commas of every such option joined
// into one list, read after the others). Help and version end the reading
// at once; a bad option, a bad list of stops, or stops that do not fit
// together are told on standard error, after which the command ends with
// status 1.
//
//   GnuOptions Options = {};
//   switch (ReadGnuOptions(Sys, GnuCommand::Expand, Args, Options)) { ... }
//   FreeGnuOptions(Options);
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/Platform.h"
#include "tabstops/GnuTabStops.h"

enum class GnuCommand : uint8_t { Expand, Unexpand };

struct GnuOptions {
    GnuCommand Command;
    bool Utf8;      // the locale's characters are UTF-8 (for quoting)
    bool Initial;   // expand -i: only the tabs in a line's indentation
    bool All;       // unexpand -a, or -t: every run of blanks
    bool FirstOnly; // unexpand --first-only: only the indentation, whatever else
    GnuTabStops Stops;
    // The file names in the order given (none: standard input).
    const char** Files;
    size_t FileCount;
};

enum class GnuReading : uint8_t { Run, Help, Version, Failed };

// Reads Args, the arguments after the command's name. Failed once the reason
// has been written to standard error.
GnuReading ReadGnuOptions(const Platform& Sys, std::span<const char* const> Args,
                          GnuOptions& Options);

void FreeGnuOptions(GnuOptions& Options);

// The command's name, as its messages begin with it.
std::string_view CommandName(GnuCommand Command);

// Writes "NAME: " and the pieces as one line on standard error.
void SayGnuError(const Platform& Sys, GnuCommand Command, std::span<const std::string_view> Pieces);
