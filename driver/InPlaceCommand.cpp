// SPDX-License-Identifier: MIT
#include "driver/InPlaceCommand.h"

#include <charconv>
#include <string_view>

#include "driver/InPlace.h"
#include "tabstops/TabStopTable.h"

namespace {

void SayError(const Platform& Sys, std::string_view Text) {
    Sys.WriteErrorLine({&Text, 1});
}

// How many files ended each way, by InPlaceEnding.
constexpr size_t Endings = 4;

// "N files converted, M unchanged, K skipped, F failed." on standard output;
// "1 file converted, ..." for one file.
void ReportCounts(const Platform& Sys, const uint64_t (&Counts)[Endings]) {
    char Digits[Endings][24];
    std::string_view Numbers[Endings];
    for (size_t I = 0; I < Endings; ++I) {
        const auto End = std::to_chars(Digits[I], Digits[I] + sizeof Digits[I], Counts[I]).ptr;
        Numbers[I] = {Digits[I], static_cast<size_t>(End - Digits[I])};
    }
    const std::string_view Converted = Counts[0] == 1 ? " file converted, " : " files converted, ";
    const std::string_view Pieces[] = {Numbers[0], Converted,    Numbers[1], " unchanged, ",
                                       Numbers[2], " skipped, ", Numbers[3], " failed."};
    Sys.WriteLine(std::span<const std::string_view>(Pieces));
}

// Whether Name has the shape of a switch: "/" and one or two letters, or
// "/", a letter, ":" and anything.
bool LooksLikeSwitch(std::string_view Name) {
    const auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
    if (Name.size() < 2 || Name[0] != '/' || !IsLetter(Name[1])) {
        return false;
    }
    if (Name.size() >= 3 && Name[2] == ':') {
        return true;
    }
    return Name.size() == 2 || (Name.size() == 3 && IsLetter(Name[2]));
}

bool LooksLikeStop(std::string_view Name) {
    int32_t Value = 0;
    return ConvertNumber(Name, Value) && Value >= 1 && Value <= MaxColumn;
}

// Reports every name that leads to no file and was surely meant as
// something else: a switch (typed after the file names, or not one at all),
// or a tab stop typed as in the classic form. True when there was one: then
// the command line is refused whole, before any file is converted with
// switches or stops other than those meant.
bool ReportMistypedNames(const Platform& Sys, std::span<const char* const> Names) {
    bool Found = false;
    for (const char* Name : Names) {
        const bool Switch = LooksLikeSwitch(Name);
        if ((!Switch && !LooksLikeStop(Name)) || Sys.NameExists(Name)) {
            continue;
        }
        Found = true;
        if (!Switch) {
            ReportFileLine(Sys, Name, "File not found. (with /R, give tab stops as /S:LIST)");
        } else if (IsSwitch(Name)) {
            const std::string_view Pieces[] = {"Switches go before the file names: ", Name};
            Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
        } else {
            const std::string_view Pieces[] = {"Invalid switch: ", Name};
            Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
        }
    }
    return Found;
}

} // namespace

int ConvertInPlace(const Platform& Sys, const CommandLine& Line, CommandError Error) {
    if (Error != CommandError::None) {
        SayError(Sys, CommandErrorText(Error));
        return 2;
    }
    StopTexts Stops;
    GatherStops(Line, Stops);
    TabStopTable Table;
    TabStopError StopError;
    if (!BuildTabStops(Table, {Stops.Texts, Stops.Count}, StopError)) {
        char Digits[2][12];
        StopErrorLine ErrorLine;
        DescribeStopError(StopError, Digits, ErrorLine);
        Sys.WriteErrorLine({ErrorLine.Pieces, ErrorLine.Count});
        return 2;
    }
    if (ReportMistypedNames(Sys, Line.Names)) {
        return 2;
    }
    InPlaceBuffers Buffers;
    if (!ObtainInPlaceBuffers(Sys, Buffers)) {
        SayError(Sys, "Not enough memory for the buffers.");
        return 1;
    }
    const InPlaceJob Job = {&Table, ModeOf(Line)};
    uint64_t Counts[Endings] = {};
    for (const char* Name : Line.Names) {
        const InPlaceResult Result = ConvertFileInPlace(Sys, Name, Job, Buffers);
        if (!Result.Reason.empty()) {
            ReportFileLine(Sys, Name, Result.Reason, Result.Error);
        }
        ++Counts[static_cast<size_t>(Result.Ending)];
    }
    ReleaseInPlaceBuffers(Sys, Buffers);
    ReportCounts(Sys, Counts);
    return Counts[static_cast<size_t>(InPlaceEnding::Failed)] == 0 ? 0 : 1;
}
