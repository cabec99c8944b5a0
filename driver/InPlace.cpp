// SPDX-License-Identifier: MIT
#include "driver/InPlace.h"

#include <cerrno>
#include <cstring>

#include "driver/BlockIo.h"
#include "driver/ConvertStream.h"
#include "platform/Reason.h"
#include "tree/TextFiles.h"

namespace {

// One file being converted. Until the conversion first differs from the
// original nothing is written: the converted bytes are compared with the
// original's, and Offset counts those found equal.
struct InPlaceFile {
    // Platform calls, reads at an offset and the choice of message all go through this pointer.
    const Platform* Sys;
    int Original;
    // While this is -1, PutInPlace compares instead of writing.
    int Replacement; // -1 until the first difference
    // This counts the converted bytes found equal to the original so far. It is also where the
    // next comparison reads from and how many bytes StartReplacement copies.
    uint64_t Offset;
    uint8_t* Compare; // IoBlockSize bytes for pieces of the original
    // This selects the "Unable to create" text in StreamFailureText instead of the general write
    // error.
    bool CreateFailed;
};

// Reads Count bytes of the original from Offset on, fewer at its end.
bool ReadOriginal(const InPlaceFile& File, uint32_t Count, uint64_t Offset, uint32_t& Got) {
    // The loop retries on EINTR and stops at end of file, so Got < Count only when the original
    // ends first. On failure it returns false and leaves errno from ReadAt.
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
    // Replacement is reset to -1 so the cleanup in ConvertFileInPlace does not discard or close a
    // file that was never created.
    if (!File.Sys->CreateReplacement(File.Replacement)) {
        File.Replacement = -1;
        File.CreateFailed = true;
        return StreamOutcome::WriteFailed;
    }
    // The matched prefix is copied through Compare in pieces of at most IoBlockSize bytes: an
    // Offset of two and a half blocks takes three passes.
    for (uint64_t Copied = 0; Copied < File.Offset;) {
        const uint64_t Left = File.Offset - Copied;
        const uint32_t Count = Left < IoBlockSize ? static_cast<uint32_t>(Left) : IoBlockSize;
        uint32_t Got = 0;
        if (!ReadOriginal(File, Count, Copied, Got)) {
            return StreamOutcome::ReadFailed;
        }
        if (Got != Count) {
            // A short read means the original shrank after those bytes were compared. errno 0
            // keeps a stale system reason out of the report.
            errno = 0; // the original has become shorter: no error of the system's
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
        // Each part is compared against the next stretch of Original, so the parts together must
        // match Original byte for byte in order.
        if (std::memcmp(Parts[Part].iov_base, Original, Parts[Part].iov_len) != 0) {
            return false;
        }
        Original += Parts[Part].iov_len;
    }
    return true;
}

StreamOutcome PutInPlace(void* Target, const iovec* Parts, int Count) {
    InPlaceFile& File = *static_cast<InPlaceFile*>(Target);
    // Compare holds IoBlockSize bytes, so one batch of parts must total no more than that.
    if (File.Replacement < 0) {
        uint32_t Size = 0;
        for (int Part = 0; Part < Count; ++Part) {
            Size += static_cast<uint32_t>(Parts[Part].iov_len);
        }
        uint32_t Got = 0;
        if (!ReadOriginal(File, Size, File.Offset, Got)) {
            return StreamOutcome::ReadFailed;
        }
        // If Got is less than Size, the original ended before the converted bytes did, which
        // counts as a difference. On a match, only Offset advances and nothing is written.
        if (Got == Size && SameBytes(Parts, Count, File.Compare)) {
            File.Offset += Size;
            return StreamOutcome::Completed;
        }
        // At the first difference, the replacement is created and filled with the Offset matched
        // bytes. This batch is then written after them, still unchanged in Parts even though
        // Compare was reused.
        const StreamOutcome Started = StartReplacement(File);
        if (Started != StreamOutcome::Completed) {
            return Started;
        }
    }
    // Once the replacement exists, every later batch is written straight to it without comparing.
    return OutcomeOfWrite(WriteParts(*File.Sys, File.Replacement, Parts, Count));
}

constexpr std::string_view DiskFullText = "Ran out of space on disk writing output file.";

std::string_view OpenFailureText(OpenOutcome Outcome) {
    switch (Outcome) {
    case OpenOutcome::FileNotFound:
        return "File not found.";
    case OpenOutcome::PathNotFound:
        return "Invalid file spec.";
    case OpenOutcome::NotRegular:
        return "Not a regular file; skipped.";
    default:
        // Any other open outcome falls back to the general message.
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
        return DiskFullText;
    default:
        // Outcomes not listed, LineTooLong among them, get the long-line text.
        return "Error: Input line exceeds 32767 bytes.  Input is probably not a text file.";
    }
}

} // namespace

bool ObtainInPlaceBuffers(const Platform& Sys, InPlaceBuffers& Buffers) {
    // Zeroing first means a partial failure leaves null in whatever was not obtained when the
    // release runs. After a failure none of the three stays held.
    Buffers = {};
    Buffers.State.InBuffer = Sys.ObtainBuffer(IoBlockSize);
    Buffers.State.OutBuffer = Sys.ObtainBuffer(IoBlockSize);
    Buffers.Compare = Sys.ObtainBuffer(IoBlockSize);
    if (Buffers.State.InBuffer == nullptr || Buffers.State.OutBuffer == nullptr ||
        Buffers.Compare == nullptr) {
        ReleaseInPlaceBuffers(Sys, Buffers);
        return false;
    }
    return true;
}

void ReleaseInPlaceBuffers(const Platform& Sys, InPlaceBuffers& Buffers) {
    Sys.ReleaseBuffer(Buffers.State.InBuffer, IoBlockSize);
    Sys.ReleaseBuffer(Buffers.State.OutBuffer, IoBlockSize);
    Sys.ReleaseBuffer(Buffers.Compare, IoBlockSize);
    // The pointers are nulled so nothing points at released memory.
    Buffers.State.InBuffer = nullptr;
    Buffers.State.OutBuffer = nullptr;
    Buffers.Compare = nullptr;
}

void ReportFileLine(const Platform& Sys, const char* Name, std::string_view Reason, int Error) {
    char Room[ReasonRoom];
    // DescribeReason writes into Room, which must outlive the write below.
    const std::string_view Pieces[] = {Name, ": ", Reason, DescribeReason(Error, Room)};
    Sys.WriteErrorLine(std::span<const std::string_view>(Pieces));
}

InPlaceResult ConvertFileInPlace(const Platform& Sys, const char* Name, const InPlaceJob& Job,
                                 InPlaceBuffers& Buffers) {
    // Both descriptors start at -1 and Offset at 0. Compare is borrowed from Buffers, not owned.
    InPlaceFile File = {&Sys, -1, -1, 0, Buffers.Compare, false};
    const OpenOutcome Opened = Sys.OpenOriginal(Name, File.Original);
    if (Opened != OpenOutcome::Opened) {
        // NotRegular has no failing system call behind it, so there is no errno to report.
        const int Error = Opened == OpenOutcome::NotRegular ? 0 : errno;
        return {InPlaceEnding::Failed, OpenFailureText(Opened), Error};
    }
    // A binary file is left alone, whatever the conversion would make of it.
    uint32_t Probed = 0;
    // The probe reads by offset from 0 into Compare. A file shorter than BinaryProbeBytes is
    // judged on what it has.
    if (!ReadOriginal(File, BinaryProbeBytes, 0, Probed)) {
        const int Error = errno;
        Sys.CloseOriginal(File.Original);
        return {InPlaceEnding::Failed, StreamFailureText(StreamOutcome::ReadFailed, File), Error};
    }
    if (LooksBinary({File.Compare, Probed})) {
        Sys.CloseOriginal(File.Original);
        return {InPlaceEnding::Skipped, "Binary file; skipped.", 0};
    }
    const StreamOutput Output = {PutInPlace, &File, true};
    StreamOutcome Outcome =
        ConvertStream(Sys, File.Original, Output, Buffers.State, *Job.Table, Job.Mode, nullptr);
    // The output matched a prefix of the original. A one-byte read at Offset tells whether the
    // original goes on: with 10 bytes matched 8, the replacement gets those 8 and takes the
    // original's place.
    if (Outcome == StreamOutcome::Completed && File.Replacement < 0) {
        // Every converted byte was the original's: unchanged, unless the
        // original goes on beyond them.
        uint32_t Got = 0;
        if (!ReadOriginal(File, 1, File.Offset, Got)) {
            Outcome = StreamOutcome::ReadFailed;
        } else if (Got == 0) {
            Sys.CloseOriginal(File.Original);
            return {InPlaceEnding::Unchanged, {}, 0};
        } else {
            Outcome = StartReplacement(File);
        }
    }
    if (Outcome != StreamOutcome::Completed) {
        // errno is read before the cleanup calls below can change it. A long line has no system
        // error.
        const int Error = Outcome == StreamOutcome::LineTooLong ? 0 : errno;
        // Only a replacement that was created is discarded and closed.
        if (File.Replacement >= 0) {
            Sys.DiscardOutput();
            Sys.CloseOutput(File.Replacement);
        }
        Sys.CloseOriginal(File.Original);
        return {InPlaceEnding::Failed, StreamFailureText(Outcome, File), Error};
    }
    const ReplaceOutcome Replaced = Sys.ReplaceOriginal(File.Original, File.Replacement);
    // errno is captured before CloseOriginal can overwrite it.
    const int Error = errno;
    Sys.CloseOriginal(File.Original);
    switch (Replaced) {
    case ReplaceOutcome::Replaced:
        return {InPlaceEnding::Converted, {}, 0};
    case ReplaceOutcome::OriginalChanged:
        // A file written to during the conversion is kept as it is, and this ending carries no
        // system error.
        return {InPlaceEnding::Failed, "Changed while being converted; left as it is.", 0};
    case ReplaceOutcome::WriteFailed:
        return {InPlaceEnding::Failed,
                IsDiskFull(Error) ? DiskFullText : "Error writing output file.", Error};
    default:
        // Any other failure to put the replacement in place reports the disk-full text when errno
        // says so.
        return {InPlaceEnding::Failed,
                IsDiskFull(Error) ? DiskFullText : "Unable to replace it with the converted file.",
                Error};
    }
}
