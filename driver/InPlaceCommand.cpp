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

// "N files converted, M unchanged, K failed." on standard output.
void ReportCounts(const Platform& Sys, const uint64_t (&Counts)[3]) {
    char Digits[3][24];
    std::string_view Numbers[3];
    for (size_t I = 0; I < 3; ++I) {
        const auto End = std::to_chars(Digits[I], Digits[I] + sizeof Digits[I], Counts[I]).ptr;
        Numbers[I] = {Digits[I], static_cast<size_t>(End - Digits[I])};
    }
    const std::string_view Pieces[] = {Numbers[0],     " files converted, ", Numbers[1],
                                       " unchanged, ", Numbers[2],           " failed."};
    Sys.WriteLine(std::span<const std::string_view>(Pieces));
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
    InPlaceBuffers Buffers;
    if (!ObtainInPlaceBuffers(Sys, Buffers)) {
        SayError(Sys, "Not enough memory for the buffers.");
        return 1;
    }
    const InPlaceJob Job = {&Table, ModeOf(Line)};
    // Converted, unchanged, failed.
    uint64_t Counts[3] = {0, 0, 0};
    for (const char* Name : Line.Names) {
        const InPlaceResult Result = ConvertFileInPlace(Sys, Name, Job, Buffers);
        if (!Result.Reason.empty()) {
            ReportFileLine(Sys, Name, Result.Reason);
        }
        ++Counts[Result.Ending == InPlaceEnding::Converted ? 0
                 : Result.Ending == InPlaceEnding::Unchanged ? 1
                                                             : 2];
    }
    ReleaseInPlaceBuffers(Sys, Buffers);
    ReportCounts(Sys, Counts);
    return Counts[2] == 0 ? 0 : 1;
}
