// SPDX-License-Identifier: MIT
// A stand-in platform whose files are strings: reads and writes fail, come
// short or are interrupted on demand, and every write is recorded. The
// input (or the original in place) is handle 3, the output handle 4.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/BlockIo.h"
#include "driver/Driver.h"

// Every FakePlatform call reads and changes this state. A test sets the fields before RunWith and
// inspects them afterwards.
struct FakeSystem {
    std::string Input;
    size_t ReadPos = 0;
    size_t ReadPiece = IoBlockSize; // most bytes one read hands over
    // Read compares this with ReadPos, and ReadAt compares it with the offset asked for.
    size_t FailReadAt = SIZE_MAX;   // input offset from which reads fail with EIO
    bool InterruptEveryOther = false;
    // Shared by Read and Write and counted only while InterruptEveryOther is set: calls 1, 3, 5
    // and so on fail with EINTR.
    int Calls = 0;
    std::string Output;
    size_t WritePiece = IoBlockSize; // most bytes one write takes
    size_t DiskSpace = SIZE_MAX;     // bytes that fit before ENOSPC
    int WriteError = 0;              // errno of every write, 0 for none
    // Recorded before any interrupt or error, so failed attempts appear here too.
    std::vector<size_t> Writes;      // the bytes asked of each write, in order
    int CloseError = 0;              // errno of the output's first close, 0 for none
    bool InputIsRegular = true;
    bool OutputIsRegular = true;
    bool OutputExists = false;
    bool OutputArmed = false; // whether DiscardOutput removes the output
    // Raised by each open and lowered by each close. A close that fails with CloseError leaves it
    // raised.
    int OpenHandles = 0;
    bool NoMemory = false;
    int BuffersLeft = INT_MAX; // buffers that may still be obtained
    // In place: the original is Input, its replacement Output.
    int CreateError = 0;  // errno of creating the replacement, 0 for none
    int ReplaceError = 0; // errno of renaming it over the original, 0 for none
    int Replacements = 0; // replacements created
    std::vector<std::string> Lines;
    std::vector<std::string> ErrorLines;
};

// An inline variable, so every file that includes this header shares one Fake, and nothing here
// resets it between runs.
inline FakeSystem Fake;

inline bool Interrupt() {
    if (Fake.InterruptEveryOther && ++Fake.Calls % 2 == 1) {
        errno = EINTR;
        return true;
    }
    return false;
}

// Joins the pieces of one message into the single string that Lines or ErrorLines keeps.
inline std::string Joined(std::span<const std::string_view> Pieces) {
    std::string Line;
    for (const std::string_view Piece : Pieces) {
        Line += Piece;
    }
    return Line;
}

inline const Platform FakePlatform = {
    .OpenInput =
        [](const char*, int& Handle) {
            Handle = 3;
            ++Fake.OpenHandles;
            return OpenOutcome::Opened;
        },
    .OpenOutput =
        [](const char*, int, int& Handle) {
            Handle = 4;
            ++Fake.OpenHandles;
            // Armed only if the output did not exist before, so DiscardOutput removes only a file
            // this run created.
            Fake.OutputArmed = !Fake.OutputExists;
            Fake.OutputExists = true;
            return OpenOutcome::Opened;
        },
    .AwaitInput = [](int) { return true; },
    .EmptyOutput =
        [](int) {
            // Once the output has been emptied its old contents are gone, so a later discard may
            // remove it too.
            Fake.OutputArmed = true;
            Fake.Output.clear();
            return true;
        },
    .Read = [](int, uint8_t* Buffer, size_t Count) -> ssize_t {
        // The interrupt comes before any copying, so an EINTR read leaves ReadPos where it was.
        if (Interrupt()) {
            return -1;
        }
        // Checked against the start of the read, so a read may cross FailReadAt. With FailReadAt
        // 100 and ReadPiece 64, the reads get bytes 0 to 63 and 64 to 127, and the read at 128
        // fails.
        if (Fake.ReadPos >= Fake.FailReadAt) {
            errno = EIO;
            return -1;
        }
        // At the end of Input this is 0, which the caller sees as end of input.
        const size_t Size = std::min({Count, Fake.ReadPiece, Fake.Input.size() - Fake.ReadPos});
        std::copy_n(Fake.Input.begin() + static_cast<long>(Fake.ReadPos), Size, Buffer);
        Fake.ReadPos += Size;
        return static_cast<ssize_t>(Size);
    },
    .Write = [](int, const iovec* Parts, int Count) -> ssize_t {
        size_t Asked = 0;
        for (int Part = 0; Part < Count; ++Part) {
            Asked += Parts[Part].iov_len;
        }
        Fake.Writes.push_back(Asked);
        if (Interrupt()) {
            return -1;
        }
        if (Fake.WriteError != 0) {
            errno = Fake.WriteError;
            return -1;
        }
        // ENOSPC comes only when the disk is full. Otherwise the write is short: with DiskSpace
        // 10, 8 bytes written and 5 asked, it takes 2.
        if (Fake.Output.size() >= Fake.DiskSpace) {
            errno = ENOSPC;
            return -1;
        }
        size_t Room = std::min(Fake.WritePiece, Fake.DiskSpace - Fake.Output.size());
        size_t Size = 0;
        // Fills the parts in order and may stop in the middle of one, as a short writev does.
        for (int Part = 0; Part < Count && Room > 0; ++Part) {
            const auto* Bytes = static_cast<const uint8_t*>(Parts[Part].iov_base);
            const size_t Now = std::min(Parts[Part].iov_len, Room);
            Fake.Output.append(Bytes, Bytes + Now);
            Size += Now;
            Room -= Now;
        }
        return static_cast<ssize_t>(Size);
    },
    .RegularFileSize =
        [](int Handle, uint64_t& Size) {
            // Size is always the input's length, whichever handle is asked. Handle 3 answers for
            // the input, any other handle for the output.
            Size = Fake.Input.size();
            return Handle == 3 ? Fake.InputIsRegular : Fake.OutputIsRegular;
        },
    .SharesStandardOutput = [](int) { return false; },
    .CloseInput = [](int) { --Fake.OpenHandles; },
    .CloseOutput =
        [](int) {
            if (Fake.CloseError != 0) {
                // exchange clears the error, so only the first close fails, and that close changes
                // no other state.
                errno = std::exchange(Fake.CloseError, 0);
                return false;
            }
            --Fake.OpenHandles;
            Fake.OutputArmed = false;
            return true;
        },
    .DiscardOutput =
        [] {
            // Removes only an armed regular output, and always disarms it, so a second call does
            // nothing.
            if (Fake.OutputArmed && Fake.OutputIsRegular) {
                Fake.OutputExists = false;
                Fake.Output.clear();
            }
            Fake.OutputArmed = false;
        },
    .ObtainBuffer = [](size_t Size) -> uint8_t* {
        // Buffers come from new[] and are given back by ReleaseBuffer with delete[].
        if (Fake.NoMemory || Fake.BuffersLeft == 0) {
            return nullptr;
        }
        --Fake.BuffersLeft;
        return new uint8_t[Size];
    },
    .ReleaseBuffer = [](uint8_t* Buffer, size_t) { delete[] Buffer; },
    .WriteLine =
        [](std::span<const std::string_view> Pieces) { Fake.Lines.push_back(Joined(Pieces)); },
    .WriteErrorLine =
        [](std::span<const std::string_view> Pieces) { Fake.ErrorLines.push_back(Joined(Pieces)); },
    .UseStandardInput = [](int&) { return OpenOutcome::OtherFailure; },
    .UseStandardOutput = [](int, int&) { return OpenOutcome::OtherFailure; },
    .EndBreaksBySignal = [] {},
    .EndByBrokenPipe = [] {},
    .OpenOriginal =
        [](const char*, int& Handle) {
            Handle = 3;
            ++Fake.OpenHandles;
            return OpenOutcome::Opened;
        },
    .ReadAt = [](int, uint8_t* Buffer, size_t Count, uint64_t Offset) -> ssize_t {
        // Positioned reads move neither ReadPos nor Calls and are never interrupted. An offset at
        // or past the end reads 0 bytes.
        if (Offset >= Fake.FailReadAt) {
            errno = EIO;
            return -1;
        }
        const size_t Size =
            Offset < Fake.Input.size() ? std::min<size_t>(Count, Fake.Input.size() - Offset) : 0;
        std::copy_n(Fake.Input.begin() + static_cast<long>(Offset), Size, Buffer);
        return static_cast<ssize_t>(Size);
    },
    .CreateReplacement =
        [](int& Handle) {
            // The error is not cleared, so every creation fails while CreateError is set.
            if (Fake.CreateError != 0) {
                errno = Fake.CreateError;
                return false;
            }
            Handle = 4;
            ++Fake.OpenHandles;
            ++Fake.Replacements;
            // The replacement starts empty and armed, so a discard before ReplaceOriginal removes
            // it.
            Fake.Output.clear();
            Fake.OutputExists = true;
            Fake.OutputArmed = true;
            return true;
        },
    .ReplaceOriginal =
        [](int, int) {
            // The handle is closed and the output disarmed before the error check, so a failed
            // rename still counts as a close and leaves Input as it was.
            --Fake.OpenHandles;
            Fake.OutputArmed = false;
            Fake.OutputExists = false;
            if (Fake.ReplaceError != 0) {
                errno = Fake.ReplaceError;
                return ReplaceOutcome::RenameFailed;
            }
            Fake.Input = Fake.Output;
            return ReplaceOutcome::Replaced;
        },
    .CloseOriginal = [](int) { --Fake.OpenHandles; },
    .NameExists = [](const char*) { return true; },
};

// Puts the program name in front as argv[0] before handing the arguments to RunProgram.
inline int RunWith(std::vector<const char*> Args) {
    Args.insert(Args.begin(), "tabconv");
    return RunProgram(FakePlatform, Args);
}
