// SPDX-License-Identifier: MIT
#include "driver/CommandLine.h"

#include <algorithm>

namespace {

// Compares the whole argument exactly and with case, so each accepted spelling, upper and lower,
// has to be listed.
bool IsOneOf(std::string_view Arg, std::initializer_list<std::string_view> Forms) {
    return std::find(Forms.begin(), Forms.end(), Arg) != Forms.end();
}

// Takes Arg as a switch into Line, or returns false when it is a file name.
bool TakeSwitch(std::string_view Arg, CommandLine& Line, CommandError& Error) {
    // Every test matches the complete argument, so "/TT", "-T" or "/x" falls through to the final
    // false and is taken as a file name.
    if (IsOneOf(Arg, {"/T", "/t"})) {
        Line.Contract = true;
    } else if (IsOneOf(Arg, {"/R", "/r"})) {
        Line.Form = CommandForm::InPlace;
    } else if (IsOneOf(Arg, {"/U", "/u"})) {
        Line.UnixLines = true;
    } else if (IsOneOf(Arg, {"/L", "/l"})) {
        Line.LeadingOnly = true;
    } else if (IsOneOf(Arg, {"/W", "/w"})) {
        Line.Width = true;
    } else if (Arg.starts_with("/S:") || Arg.starts_with("/s:")) {
        // Only the first error found is kept; a second /S: still replaces the earlier list, so the
        // last one given is the one held.
        if (Line.HasStopList && Error == CommandError::None) {
            Error = CommandError::StopsGivenTwice;
        }
        Line.HasStopList = true;
        // Not substr, which may throw: the program carries no exception
        // support.
        Line.StopList = Arg;
        // Drops the three bytes "/S:", so "/S:4,8" leaves "4,8" and a bare "/S:" leaves an empty
        // list.
        Line.StopList.remove_prefix(3);
    } else {
        return false;
    }
    return true;
}

} // namespace

CommandError ParseCommandLine(std::span<const char* const> Args, CommandLine& Line) {
    // Clears every field so nothing from an earlier parse survives; Form starts as Filter and is
    // changed below.
    Line = {CommandForm::Filter, false, false, false, false, false, {}, {}};
    // Help and version count only as the sole argument; in "tabconv -h x" the -h is a file name.
    if (Args.size() == 2) {
        const std::string_view Only = Args[1];
        if (IsOneOf(Only, {"--help", "-h", "/?"})) {
            Line.Form = CommandForm::Help;
            return CommandError::None;
        }
        if (IsOneOf(Only, {"--version", "-V"})) {
            Line.Form = CommandForm::Version;
            return CommandError::None;
        }
    }
    CommandError Error = CommandError::None;
    size_t First = 1;
    // Switches end at the first argument that is not one; everything from there on is a name, even
    // text that looks like a switch.
    while (First < Args.size() && TakeSwitch(Args[First], Line, Error)) {
        ++First;
    }
    Line.Names = Args.subspan(First);
    const size_t NameCount = Line.Names.size();

    if (Line.Form == CommandForm::InPlace) {
        // A line feed ends a line in every form but the classic one.
        Line.UnixLines = true;
        if (Error != CommandError::None) {
            return Error;
        }
        if (NameCount == 0) {
            return CommandError::MissingInPlaceFiles;
        }
        const bool Standard = std::any_of(Line.Names.begin(), Line.Names.end(),
                                          [](const char* Name) { return Name == StandardName; });
        return Standard ? CommandError::StandardInPlace : CommandError::None;
    }

    // Classic means no switch at all or exactly one switch that set Contract: "tabconv /T a b"
    // gives First 2 and Classic, "tabconv /U a b" gives Filter.
    const bool LoneContract = First == 1 || (First == 2 && Line.Contract);
    // Only INPUT and OUTPUT are checked for "-"; a "-" among the stops does not leave the classic
    // form.
    const bool Standard = (NameCount > 0 && Line.Names[0] == StandardName) ||
                          (NameCount > 1 && Line.Names[1] == StandardName);
    if (LoneContract && !Standard) {
        Line.Form = CommandForm::Classic;
        return CommandError::None;
    }
    Line.UnixLines = true;
    if (Error != CommandError::None) {
        return Error;
    }
    if (NameCount < 2) {
        return CommandError::MissingFiles;
    }
    // Stops after the two files together with /S: is reported as the same error as a second /S:.
    if (Line.HasStopList && NameCount > 2) {
        return CommandError::StopsGivenTwice;
    }
    return CommandError::None;
}

bool IsSwitch(std::string_view Arg) {
    CommandLine Scratch = {};
    CommandError Ignored = CommandError::None;
    // Runs the parser's own test on a throwaway record, so it accepts exactly the forms
    // ParseCommandLine does.
    return TakeSwitch(Arg, Scratch, Ignored);
}

uint8_t ModeOf(const CommandLine& Line) {
    return static_cast<uint8_t>(
        (Line.Contract ? ModeContract : 0) | (Line.UnixLines ? ModeUnixLines : 0) |
        (Line.LeadingOnly ? ModeLeadingOnly : 0) | (Line.Width ? ModeWidth : 0));
}

std::string_view CommandErrorText(CommandError Error) {
    switch (Error) {
    case CommandError::MissingFiles:
        return "Must specify an input file and an output file.";
    case CommandError::MissingInPlaceFiles:
        return "Must specify at least one file to convert in place.";
    case CommandError::StandardInPlace:
        return "Standard input (-) cannot be converted in place.";
    case CommandError::StopsGivenTwice:
        return "Tab stops given twice.";
    default:
        return {};
    }
}

void GatherStops(const CommandLine& Line, StopTexts& Stops) {
    Stops.Count = 0;
    if (Line.HasStopList) {
        std::string_view Rest = Line.StopList;
        while (Stops.Count < std::size(Stops.Texts)) {
            const size_t Comma = Rest.find(',');
            // Splitting "4,,8" gives three texts with an empty middle one, and a trailing comma
            // gives an empty last text; texts past the array's size are never taken.
            Stops.Texts[Stops.Count++] = Rest.substr(0, Comma);
            if (Comma == std::string_view::npos) {
                break;
            }
            Rest.remove_prefix(Comma + 1);
        }
        return;
    }
    if (Line.Form == CommandForm::InPlace) {
        return;
    }
    // Starts at 2 to skip INPUT and OUTPUT; in /R every name is a file, so none are stops.
    for (size_t Name = 2; Name < Line.Names.size() && Stops.Count < std::size(Stops.Texts);
         ++Name) {
        Stops.Texts[Stops.Count++] = Line.Names[Name];
    }
}
