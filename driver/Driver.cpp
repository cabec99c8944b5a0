// SPDX-License-Identifier: MIT
#include "driver/Driver.h"

#include <cerrno>
#include <string_view>

#include "driver/CommandLine.h"
#include "driver/ConvertStream.h"
#include "driver/EditorConfigCommand.h"
#include "driver/GnuCommands.h"
#include "driver/Help.h"
#include "driver/InPlaceCommand.h"
#include "driver/TreeCommands.h"
#include "engines/ConversionState.h"
#include "platform/Reason.h"
#include "tabstops/TabStopTable.h"

namespace {

bool IsStandard(const char* Name) {
    return Name == StandardName;
}

// The blank line that starts every run's messages.
void StartMessages(RunFiles& Files) {
    if (!Files.MessagesStarted) {
        Files.MessagesStarted = true;
        (Files.MessagesToErrors ? Files.Sys->WriteErrorLine : Files.Sys->WriteLine)({});
    }
}

// One message line, written from its pieces without joining them.
void Say(RunFiles& Files, std::span<const std::string_view> Pieces) {
    StartMessages(Files);
    (Files.MessagesToErrors ? Files.Sys->WriteErrorLine : Files.Sys->WriteLine)(Pieces);
}

void Say(RunFiles& Files, std::string_view Text, std::string_view Argument = {}) {
    const std::string_view Pieces[] = {Text, Argument};
    Say(Files, Pieces);
}

// A message line about a file, ended by the system's reason for errno Error
// where the form gives reasons.
void SayWhy(RunFiles& Files, int Error, std::string_view Text, std::string_view Argument = {}) {
    char Room[ReasonRoom];
    const std::string_view Pieces[] = {Text, Argument,
                                       Files.GiveReasons ? DescribeReason(Error, Room) : ""};
    Say(Files, Pieces);
}

// Reports the refused stop; an output that is open has not been emptied yet,
// and AbortRun removes it only if the run created it.
void ReportStopError(RunFiles& Files, const TabStopError& Error) {
    char Digits[2][12];
    StopErrorLine Line;
    DescribeStopError(Error, Digits, Line);
    Say(Files, std::span<const std::string_view>(Line.Pieces, Line.Count));
    AbortRun(Files);
}

// Waits for the input, then empties the output: from here on the run writes.
// Standard input and output are taken as they are.
bool StartWriting(RunFiles& Files) {
    if (!IsStandard(Files.InName) && !Files.Sys->AwaitInput(Files.InFile)) {
        SayWhy(Files, errno, "Error reading input file.");
        AbortRun(Files);
        return false;
    }
    if (!IsStandard(Files.OutName) && !Files.Sys->EmptyOutput(Files.OutFile)) {
        SayWhy(Files, errno, "Unable to open output file: ", Files.OutName);
        AbortRun(Files);
        return false;
    }
    return true;
}

StreamOutcome PutToOutput(void* Target, const iovec* Parts, int Count) {
    const RunFiles& Files = *static_cast<const RunFiles*>(Target);
    return OutcomeOfWrite(WriteParts(*Files.Sys, Files.OutFile, Parts, Count));
}

// Error is the errno that ConvertStream left.
void ReportStreamFailure(RunFiles& Files, StreamOutcome Outcome, int Error) {
    switch (Outcome) {
    case StreamOutcome::ReadFailed:
        SayWhy(Files, Error, "Error reading input file.");
        break;
    case StreamOutcome::WriteFailed:
        SayWhy(Files, Error, "Error writing output file.");
        break;
    case StreamOutcome::DiskFull:
        SayWhy(Files, Error, "Ran out of space on disk writing output file.");
        break;
    default:
        ReportLineTooLong(Files);
        return;
    }
    AbortRun(Files);
}

// Closes both files at the normal end. Closing the input cannot lose
// anything; closing the output may report a write that failed after all.
bool CloseFiles(RunFiles& Files) {
    Files.Sys->CloseInput(Files.InFile);
    Files.InFile = -1;
    if (!Files.Sys->CloseOutput(Files.OutFile)) {
        const int Error = errno;
        SayWhy(Files, Error,
               IsDiskFull(Error) ? "Ran out of space on disk writing output file."
                                 : "Error writing output file.");
        AbortRun(Files);
        return false;
    }
    Files.OutFile = -1;
    return true;
}

// The two-file forms: classic, or a filter with switches or "-".
int ConvertFile(const Platform& Sys, const CommandLine& Line, CommandError Error) {
    const bool Filter = Line.Form == CommandForm::Filter;
    const int Failed = Filter ? 1 : 0;
    // A filter's messages are its failures alone, without the blank line
    // that starts the classic form's.
    RunFiles Files = {&Sys, -1, -1, nullptr, nullptr, Filter, Filter, Filter};
    StopTexts Stops;
    GatherStops(Line, Stops);
    TabStopTable Table;
    TabStopError StopError;
    // A filter's command line is checked whole before any file is touched.
    if (Filter) {
        if (Error != CommandError::None) {
            Say(Files, CommandErrorText(Error));
            return 2;
        }
        if (!BuildTabStops(Table, {Stops.Texts, Stops.Count}, StopError)) {
            ReportStopError(Files, StopError);
            return 2;
        }
    }
    if (!OpenFiles(Files, Line.Names)) {
        return Failed;
    }
    StartMessages(Files);
    if (!Filter && !BuildTabStops(Table, {Stops.Texts, Stops.Count}, StopError)) {
        ReportStopError(Files, StopError);
        return 0;
    }

    ConversionState State = {};
    State.InBuffer = Sys.ObtainBuffer(IoBlockSize);
    State.OutBuffer = Sys.ObtainBuffer(IoBlockSize);
    if (State.InBuffer == nullptr || State.OutBuffer == nullptr) {
        Sys.ReleaseBuffer(State.InBuffer, IoBlockSize);
        Sys.ReleaseBuffer(State.OutBuffer, IoBlockSize);
        // The output has not been emptied yet: it stays as it was, or, in
        // the classic form, empty if the run created it. A filter fails as
        // after any other failure and removes a file it created.
        const std::string_view Text = "Not enough memory for the buffers.";
        Sys.WriteErrorLine({&Text, 1});
        if (Filter) {
            AbortRun(Files);
            return 1;
        }
        return 203;
    }
    bool Completed = false;
    StreamFacts Facts = {false, false};
    if (StartWriting(Files)) {
        uint64_t Size = 0;
        const StreamOutput Output = {PutToOutput, &Files, Sys.RegularFileSize(Files.OutFile, Size)};
        const StreamOutcome Outcome = ConvertStream(Sys, Files.InFile, Output, State, Table,
                                                    ModeOf(Line), Filter ? nullptr : &Facts);
        const int StreamError = errno;
        if (Outcome == StreamOutcome::WriteFailed && StreamError == EPIPE && Filter &&
            IsStandard(Files.OutName)) {
            // Whoever reads standard output wants no more, as after
            // "| head": end as any filter ends then.
            Sys.EndByBrokenPipe();
        }
        if (Outcome != StreamOutcome::Completed) {
            ReportStreamFailure(Files, Outcome, StreamError);
        } else if (CloseFiles(Files)) {
            if (!Filter) {
                Say(Files, Line.Contract ? "Contraction of spaces to tabs completed."
                                         : "Tab expansion completed.");
            }
            Completed = true;
        }
    }
    Sys.ReleaseBuffer(State.InBuffer, IoBlockSize);
    Sys.ReleaseBuffer(State.OutBuffer, IoBlockSize);
    // The classic form ends with status 0 after a failure too: the hint
    // follows a completed run only.
    if (Completed && !Filter && Facts.SawLineFeed && !Facts.SawCarriageReturn) {
        const std::string_view Hint[] = {"Note: no carriage returns in ", Files.InName,
                                         "; with /U a line feed also ends a line."};
        Sys.WriteErrorLine(std::span<const std::string_view>(Hint));
    }
    return Completed ? 0 : Failed;
}

} // namespace

bool OpenFiles(RunFiles& Files, std::span<const char* const> Names) {
    if (Names.size() < 2) {
        Say(Files, "Must specify an input file and an output file.");
        return false;
    }
    const char* InName = Names[0];
    const char* OutName = Names[1];
    const OpenOutcome InOutcome = IsStandard(InName) ? Files.Sys->UseStandardInput(Files.InFile)
                                                     : Files.Sys->OpenInput(InName, Files.InFile);
    const int InError = errno;
    switch (InOutcome) {
    case OpenOutcome::Opened:
        Files.InName = InName;
        // Messages written to standard output would land in the input.
        Files.MessagesToErrors =
            Files.MessagesToErrors || Files.Sys->SharesStandardOutput(Files.InFile);
        break;
    case OpenOutcome::FileNotFound:
        SayWhy(Files, InError, "Input file not found: ", InName);
        return false;
    case OpenOutcome::PathNotFound:
        SayWhy(Files, InError, "Invalid input file spec: ", InName);
        return false;
    default:
        SayWhy(Files, InError, "Unable to open input file: ", InName);
        return false;
    }
    const OpenOutcome OutOutcome =
        IsStandard(OutName) ? Files.Sys->UseStandardOutput(Files.InFile, Files.OutFile)
                            : Files.Sys->OpenOutput(OutName, Files.InFile, Files.OutFile);
    const int OutError = errno;
    switch (OutOutcome) {
    case OpenOutcome::Opened:
        Files.OutName = OutName;
        Files.MessagesToErrors =
            Files.MessagesToErrors || Files.Sys->SharesStandardOutput(Files.OutFile);
        return true;
    case OpenOutcome::SameAsInput:
        Say(Files, "Output file is the same as the input file: ", OutName);
        return false;
    case OpenOutcome::FileNotFound:
    case OpenOutcome::PathNotFound:
        SayWhy(Files, OutError, "Invalid output file spec: ", OutName);
        return false;
    default:
        SayWhy(Files, OutError, "Unable to open output file: ", OutName);
        return false;
    }
}

void AbortRun(RunFiles& Files) {
    if (Files.InFile >= 0) {
        Files.Sys->CloseInput(Files.InFile);
        Files.InFile = -1;
    }
    if (Files.OutFile >= 0) {
        Files.Sys->DiscardOutput();
        Files.Sys->CloseOutput(Files.OutFile);
        Files.OutFile = -1;
    }
}

void ReportLineTooLong(RunFiles& Files) {
    Say(Files, "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.");
    AbortRun(Files);
}

int RunProgram(const Platform& Sys, std::span<const char* const> Args) {
    GnuCommand Gnu;
    size_t GnuFirst = 0;
    if (SelectGnuCommand(Args, Gnu, GnuFirst)) {
        return RunGnuCommand(Sys, Gnu, Args.subspan(GnuFirst));
    }
    if (Args.size() > 1 && (std::string_view(Args[1]) == "check" || std::string_view(Args[1]) == "fix")) {
        Sys.EndBreaksBySignal();
        return RunTreeCommand(Sys, Args);
    }
    if (Args.size() > 1 && std::string_view(Args[1]) == "editorconfig") {
        return RunEditorConfigCommand(Sys, Args.subspan(2));
    }
    CommandLine Line;
    const CommandError Error = ParseCommandLine(Args, Line);
    switch (Line.Form) {
    case CommandForm::Help:
        WriteHelp(Sys);
        return 0;
    case CommandForm::Version:
        WriteVersion(Sys);
        return 0;
    case CommandForm::Classic:
        return ConvertFile(Sys, Line, Error);
    default:
        // Every other form is a Unix filter: a user break ends it by the
        // signal, so that a shell loop that runs it stops too.
        Sys.EndBreaksBySignal();
        return Line.Form == CommandForm::InPlace ? ConvertInPlace(Sys, Line, Error)
                                                 : ConvertFile(Sys, Line, Error);
    }
}
