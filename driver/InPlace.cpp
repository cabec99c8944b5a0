// SPDX-License-Identifier: MIT
#include "driver/InPlace.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "driver/BlockIo.h"
#include "driver/ConvertStream.h"
#include "engines/ConversionState.h"
#include "tabstops/TabStopTable.h"

namespace {

// One file being converted. Until the conversion first differs from the
// original nothing is written: the converted bytes are compared with the
// original's, and Offset counts those found equal.
struct InPlaceFile {
    const Platform* Sys;
    int Original;
    int Replacement; // -1 until the first difference
    uint64_t Offset;
    uint8_t* Compare; // IoBlockSize bytes for pieces of the original
    bool CreateFailed;
};

void SayError(const Platform& Sys, std::string_view Text) {
    Sys.WriteErrorLine({&Text, 1});
}

// Reads Count bytes of the original from Offset on, fewer at its end.
bool ReadOriginal(const InPlaceFile& File, uint32_t Count, uint64_t Offset, uint32_t& Got) {
    Got = 0;
    while (Got < Count) {
        const ssize_t Done =
            File.Sys->ReadAt(File.Original, File.Compare + Got, Count - Got, Offset + Got);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done < 0) {
            return false;
        }
        if (Done == 0) {
            break;
        }
        Got += static_cast<uint32_t>(Done);
    }
    return true;
}

// Creates the replacement and copies into it the first Offset bytes of the
// original, which the conversion kept as they were.
StreamOutcome StartReplacement(InPlaceFile& File) {
    if (!File.Sys->CreateReplacement(File.Replacement)) {
        File.Replacement = -1;
        File.CreateFailed = true;
        return StreamOutcome::WriteFailed;
    }
    for (uint64_t Copied = 0; Copied < File.Offset;) {
        const uint64_t Left = File.Offset - Copied;
        const uint32_t Count = Left < IoBlockSize ? static_cast<uint32_t>(Left) : IoBlockSize;
        uint32_t Got = 0;
        if (!ReadOriginal(File, Count, Copied, Got) || Got != Count) {
            return StreamOutcome::ReadFailed;
        }
        const StreamOutcome Outcome =
            OutcomeOfWrite(WriteBlock(*File.Sys, File.Replacement, File.Compare, Count));
        if (Outcome != StreamOutcome::Completed) {
            return Outcome;
        }
        Copied += Count;
    }
    return StreamOutcome::Completed;
}

// Whether the Count parts hold the bytes of Original, one after another.
bool SameBytes(const iovec* Parts, int Count, const uint8_t* Original) {
    for (int Part = 0; Part < Count; ++Part) {
        if (std::memcmp(Parts[Part].iov_base, Original, Parts[Part].iov_len) != 0) {
            return false;
        }
        Original += Parts[Part].iov_len;
    }
    return true;
}

StreamOutcome PutInPlace(void* Target, const iovec* Parts, int Count) {
    InPlaceFile& File = *static_cast<InPlaceFile*>(Target);
    if (File.Replacement < 0) {
        uint32_t Size = 0;
        for (int Part = 0; Part < Count; ++Part) {
            Size += static_cast<uint32_t>(Parts[Part].iov_len);
        }
        uint32_t Got = 0;
        if (!ReadOriginal(File, Size, File.Offset, Got)) {
            return StreamOutcome::ReadFailed;
        }
        if (Got == Size && SameBytes(Parts, Count, File.Compare)) {
            File.Offset += Size;
            return StreamOutcome::Completed;
        }
        const StreamOutcome Started = StartReplacement(File);
        if (Started != StreamOutcome::Completed) {
            return Started;
        }
    }
    return OutcomeOfWrite(WriteParts(*File.Sys, File.Replacement, Parts, Count));
}

// After a completed conversion: whether the original was all compared, or
// else, a replacement created from it and then the original replaced.
enum class Ending : uint8_t { Converted, Unchanged, Failed };

std::string_view OpenFailureText(OpenOutcome Outcome) {
    switch (Outcome) {
    case OpenOutcome::FileNotFound:
        return "File not found.";
    case OpenOutcome::PathNotFound:
        return "Invalid file spec.";
    case OpenOutcome::NotRegular:
        return "Not a regular file; skipped.";
    default:
        return "Unable to open file.";
    }
}

std::string_view StreamFailureText(StreamOutcome Outcome, const InPlaceFile& File) {
    switch (Outcome) {
    case StreamOutcome::ReadFailed:
        return "Error reading input file.";
    case StreamOutcome::WriteFailed:
        return File.CreateFailed ? "Unable to create a new file beside it."
                                 : "Error writing output file.";
    case StreamOutcome::DiskFull:
        return "Ran out of space on disk writing output file.";
    default:
        return "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";
    }
}

void ReportFile(const Platform& Sys, const char* Name, std::string_view Reason) {
    const std::string_view Pieces[] = {Name, ": ", Reason};
    Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
}

// Converts the file Name in place and tells how that ended; a failure is
// reported on standard error.
Ending ConvertOne(const Platform& Sys, const char* Name, ConversionState& State,
                  const TabStopTable& Table, uint8_t Mode, uint8_t* Compare) {
    InPlaceFile File = {&Sys, -1, -1, 0, Compare, false};
    const OpenOutcome Opened = Sys.OpenOriginal(Name, File.Original);
    if (Opened != OpenOutcome::Opened) {
        ReportFile(Sys, Name, OpenFailureText(Opened));
        return Ending::Failed;
    }
    const StreamOutput Output = {PutInPlace, &File, true};
    StreamOutcome Outcome = ConvertStream(Sys, File.Original, Output, State, Table, Mode, nullptr);
    if (Outcome == StreamOutcome::Completed && File.Replacement < 0) {
        // Every converted byte was the original's: unchanged, unless the
        // original goes on beyond them.
        uint32_t Got = 0;
        if (!ReadOriginal(File, 1, File.Offset, Got)) {
            Outcome = StreamOutcome::ReadFailed;
        } else if (Got == 0) {
            Sys.CloseOriginal(File.Original);
            return Ending::Unchanged;
        } else {
            Outcome = StartReplacement(File);
        }
    }
    if (Outcome != StreamOutcome::Completed) {
        if (File.Replacement >= 0) {
            Sys.DiscardOutput();
            Sys.CloseOutput(File.Replacement);
        }
        Sys.CloseOriginal(File.Original);
        ReportFile(Sys, Name, StreamFailureText(Outcome, File));
        return Ending::Failed;
    }
    const bool Replaced = Sys.ReplaceOriginal(File.Replacement);
    const int Error = errno;
    Sys.CloseOriginal(File.Original);
    if (!Replaced) {
        ReportFile(Sys, Name,
                   IsDiskFull(Error) ? "Ran out of space on disk writing output file."
                                     : "Unable to replace it with the converted file.");
        return Ending::Failed;
    }
    return Ending::Converted;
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
    ConversionState State = {};
    State.InBuffer = Sys.ObtainBuffer(IoBlockSize);
    State.OutBuffer = Sys.ObtainBuffer(IoBlockSize);
    uint8_t* Compare = Sys.ObtainBuffer(IoBlockSize);
    int Status = 1;
    if (State.InBuffer == nullptr || State.OutBuffer == nullptr || Compare == nullptr) {
        SayError(Sys, "Not enough memory for the buffers.");
    } else {
        uint64_t Counts[3] = {0, 0, 0};
        for (const char* Name : Line.Names) {
            ++Counts[static_cast<size_t>(
                ConvertOne(Sys, Name, State, Table, ModeOf(Line), Compare))];
        }
        ReportCounts(Sys, Counts);
        Status = Counts[static_cast<size_t>(Ending::Failed)] == 0 ? 0 : 1;
    }
    Sys.ReleaseBuffer(State.InBuffer, IoBlockSize);
    Sys.ReleaseBuffer(State.OutBuffer, IoBlockSize);
    Sys.ReleaseBuffer(Compare, IoBlockSize);
    return Status;
}
