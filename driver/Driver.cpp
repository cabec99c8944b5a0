// SPDX-License-Identifier: MIT
#include "driver/Driver.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "engines/ConversionState.h"
#include "engines/Dispatch.h"
#include "tabstops/TabStopTable.h"

namespace {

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

bool IsDiskFull(int Error) {
    return Error == ENOSPC || Error == EDQUOT || Error == EFBIG;
}

// Reports the refused stop and removes the output if the run created it; an
// existing file has not been emptied yet and stays as it was.
void ReportStopError(RunFiles& Files, const TabStopError& Error) {
    char Digits[2][12];
    StopErrorLine Line;
    DescribeStopError(Error, Digits, Line);
    Say(Files, std::span<const std::string_view>(Line.Pieces, Line.Count));
    AbortRun(Files);
}

// Waits for the input, then empties the output: from here on the run writes.
bool StartWriting(RunFiles& Files) {
    if (!Files.Sys->AwaitInput(Files.InFile)) {
        Say(Files, "Error reading input file.");
        AbortRun(Files);
        return false;
    }
    if (!Files.Sys->EmptyOutput(Files.OutFile)) {
        Say(Files, "Unable to open output file: ", Files.OutName);
        AbortRun(Files);
        return false;
    }
    return true;
}

// Closes both files at the normal end. Closing the input cannot lose
// anything; closing the output may report a write that failed after all.
bool CloseFiles(RunFiles& Files) {
    Files.Sys->CloseInput(Files.InFile);
    Files.InFile = -1;
    if (!Files.Sys->CloseOutput(Files.OutFile)) {
        const bool DiskFull = IsDiskFull(errno);
        Say(Files, DiskFull ? "Ran out of space on disk writing output file."
                            : "Error writing output file.");
        AbortRun(Files);
        return false;
    }
    Files.OutFile = -1;
    return true;
}

} // namespace

bool OpenFiles(RunFiles& Files, std::span<const char* const> Args, unsigned FirstFileArg) {
    const size_t ArgCount = Args.size() - 1;
    if (FirstFileArg + 1 > ArgCount) {
        Say(Files, "Must specify an input file and an output file.");
        return false;
    }
    const char* InName = Args[FirstFileArg];
    const char* OutName = Args[FirstFileArg + 1];
    switch (Files.Sys->OpenInput(InName, Files.InFile)) {
    case OpenOutcome::Opened:
        break;
    case OpenOutcome::FileNotFound:
        Say(Files, "Input file not found: ", InName);
        return false;
    case OpenOutcome::PathNotFound:
        Say(Files, "Invalid input file spec: ", InName);
        return false;
    default:
        Say(Files, "Unable to open input file: ", InName);
        return false;
    }
    switch (Files.Sys->OpenOutput(OutName, Files.InFile, Files.OutFile)) {
    case OpenOutcome::Opened:
        Files.OutName = OutName;
        Files.MessagesToErrors = Files.Sys->SharesStandardOutput(Files.OutFile);
        return true;
    case OpenOutcome::SameAsInput:
        Say(Files, "Output file is the same as the input file: ", OutName);
        return false;
    case OpenOutcome::FileNotFound:
    case OpenOutcome::PathNotFound:
        Say(Files, "Invalid output file spec: ", OutName);
        return false;
    default:
        Say(Files, "Unable to open output file: ", OutName);
        return false;
    }
}

bool ReadBlock(RunFiles& Files, uint8_t* Buffer, uint16_t Count, uint16_t& BytesRead) {
    // Pipes and terminals hand over less than was asked long before their
    // end, so the block is only short when a read finds the end.
    size_t Got = 0;
    while (Got < Count) {
        const ssize_t Done = Files.Sys->Read(Files.InFile, Buffer + Got, Count - Got);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            BytesRead = static_cast<uint16_t>(Got);
            Say(Files, "Error reading input file.");
            AbortRun(Files);
            return false;
        }
        if (Done == 0) {
            break;
        }
        Got += static_cast<size_t>(Done);
    }
    BytesRead = static_cast<uint16_t>(Got);
    return true;
}

bool WriteBlock(RunFiles& Files, const uint8_t* Buffer, uint16_t Count, uint16_t& BytesWritten) {
    bool Ok = true;
    size_t Put = 0;
    while (Put < Count) {
        const ssize_t Done = Files.Sys->Write(Files.OutFile, Buffer + Put, Count - Put);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            if (!IsDiskFull(errno)) {
                Say(Files, "Error writing output file.");
                AbortRun(Files);
                Ok = false;
            }
            break;
        }
        if (Done == 0) {
            break;
        }
        Put += static_cast<size_t>(Done);
    }
    BytesWritten = static_cast<uint16_t>(Put);
    if (BytesWritten != Count) {
        Say(Files, "Ran out of space on disk writing output file.");
        AbortRun(Files);
        Ok = false;
    }
    return Ok;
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
    RunFiles Files = {&Sys, -1, -1, nullptr, false, false};

    const bool ContractMode =
        Args.size() > 1 && (std::strcmp(Args[1], "/T") == 0 || std::strcmp(Args[1], "/t") == 0);
    const unsigned FirstFileArg = ContractMode ? 2 : 1;
    const unsigned FirstStopArg = ContractMode ? 4 : 3;

    if (!OpenFiles(Files, Args, FirstFileArg)) {
        return 0;
    }
    StartMessages(Files);
    TabStopTable Table;
    // More stops than the table holds are refused whatever they say, so a
    // few more than that need to be looked at.
    std::string_view StopTexts[MaxStops + 1];
    size_t StopCount = 0;
    for (size_t Arg = FirstStopArg; Arg < Args.size() && StopCount < std::size(StopTexts); ++Arg) {
        StopTexts[StopCount++] = Args[Arg];
    }
    TabStopError Error;
    if (!BuildTabStops(Table, {StopTexts, StopCount}, Error)) {
        ReportStopError(Files, Error);
        return 0;
    }

    ConversionState State = {};
    State.InBuffer = Sys.ObtainBuffer(BlockSize);
    State.OutBuffer = Sys.ObtainBuffer(BlockSize);
    if (State.InBuffer == nullptr || State.OutBuffer == nullptr) {
        Sys.ReleaseBuffer(State.InBuffer);
        Sys.ReleaseBuffer(State.OutBuffer);
        // The output has not been emptied yet: it stays as it was, or empty
        // if the run created it.
        const std::string_view Line = "Not enough memory for the buffers.";
        Sys.WriteErrorLine({&Line, 1});
        return 203;
    }
    if (!StartWriting(Files)) {
        Sys.ReleaseBuffer(State.InBuffer);
        Sys.ReleaseBuffer(State.OutBuffer);
        return 0;
    }

    State.OutSize = BlockSize;
    State.Table = &Table;
    State.Mode = ContractMode ? ModeContract : 0;
    const EngineCall Engine = BestEngine(State.Mode);
    uint16_t BytesRead = 0;
    uint16_t BytesWritten = 0;
    bool Ok = true;
    do {
        State.InPos = 0;
        Ok = ReadBlock(Files, State.InBuffer, BlockSize, BytesRead);
        if (!Ok) {
            break;
        }
        State.BytesRead = BytesRead;
        State.MoreInput = State.BytesRead == BlockSize;
        while (Ok && State.InPos != State.BytesRead) {
            if (!Engine(State)) {
                ReportLineTooLong(Files);
                Ok = false;
            } else if (State.OutPos == BlockSize) {
                Ok = WriteBlock(Files, State.OutBuffer, BlockSize, BytesWritten);
                State.OutPos = 0;
            }
        }
    } while (Ok && State.MoreInput);

    if (Ok && State.OutPos != 0) {
        Ok = WriteBlock(Files, State.OutBuffer, State.OutPos, BytesWritten);
    }
    // Spaces still held back when the input ends.
    while (Ok && ContractMode && State.ContractPending != 0) {
        const uint16_t Now = State.ContractPending <= BlockSize ? State.ContractPending : BlockSize;
        State.ContractPending = static_cast<uint16_t>(State.ContractPending - Now);
        std::memset(State.OutBuffer, ' ', Now);
        Ok = WriteBlock(Files, State.OutBuffer, Now, BytesWritten);
    }
    if (Ok && CloseFiles(Files)) {
        Say(Files,
            ContractMode ? "Contraction of spaces to tabs completed." : "Tab expansion completed.");
    }
    Sys.ReleaseBuffer(State.InBuffer);
    Sys.ReleaseBuffer(State.OutBuffer);
    return 0;
}
