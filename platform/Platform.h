// SPDX-License-Identifier: MIT
// The operating-system services the driver uses. The driver reaches them only
// through a Platform record, so that tests can stand in for any of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>

enum class OpenOutcome : uint8_t {
    Opened,
    FileNotFound, // the name's folder exists, the file does not
    PathNotFound, // a folder of the name is missing, or the name is malformed
    OtherFailure,
    SameAsInput, // the output name leads to the input file, device or FIFO itself
    NotRegular,  // a file to convert in place that is a folder, device, FIFO or socket
};

// How replacing an original with its converted form ended.
enum class ReplaceOutcome : uint8_t {
    Replaced,
    WriteFailed,     // closing the new file reported a failed write
    OriginalChanged, // the original's size or modification time changed meanwhile
    RenameFailed,
};

// A service that fails leaves errno telling why, as the system said it, so
// that a message can give the reason (see Reason.h); an outcome that is a
// decision of the program's own (SameAsInput, NotRegular, OriginalChanged)
// has no such reason.
struct Platform {
    // Opens an existing file for reading only. A folder is refused. A FIFO is
    // opened without waiting for its writer (see AwaitInput).
    OpenOutcome (*OpenInput)(const char* Name, int& Handle);
    // Opens the output for writing without emptying it, creating it if it is
    // missing. A regular file, block device or FIFO that is the open input is
    // refused (SameAsInput) and left untouched.
    OpenOutcome (*OpenOutput)(const char* Name, int InputHandle, int& Handle);
    // Waits until the input can be read: a FIFO whose writer has not come yet
    // would read as empty. False when waiting fails.
    bool (*AwaitInput)(int Handle);
    // Empties the output (a regular file). From now on DiscardOutput removes
    // it; before, it removes only a file that OpenOutput created.
    bool (*EmptyOutput)(int Handle);
    // One read as read(2) does it, and one write of the Count parts one after
    // another as writev(2) does it: the bytes moved, or -1 with errno set.
    ssize_t (*Read)(int Handle, uint8_t* Buffer, size_t Count);
    ssize_t (*Write)(int Handle, const iovec* Parts, int Count);
    // The size of Handle when it is a regular file; false for anything else
    // (a pipe, a terminal, a device, a socket).
    bool (*RegularFileSize)(int Handle, uint64_t& Size);
    // Whether the output is the very file that standard output writes to, so
    // that messages written there would land in the data.
    bool (*SharesStandardOutput)(int Handle);
    void (*CloseInput)(int Handle);
    // Closes the output. Some file systems report a failed write only here;
    // then the result is false with errno set, the output is still to be
    // discarded, and closing it again finishes the job.
    bool (*CloseOutput)(int Handle);
    // Removes what the run left in its output, if anything (see EmptyOutput):
    // a regular file is emptied through its handle, then its name is removed
    // if it still leads to that very file. Devices, pipes and sockets are left
    // alone. Running it again does nothing.
    void (*DiscardOutput)();
    // A buffer of Size bytes that starts on a page, or nullptr. Only the
    // pages that are used take memory.
    uint8_t* (*ObtainBuffer)(size_t Size);
    // Gives back a buffer of Size bytes from ObtainBuffer; nullptr is ignored.
    void (*ReleaseBuffer)(uint8_t* Buffer, size_t Size);
    // One line, made of Pieces, on standard output or standard error; the
    // line end is added. Nothing is allocated.
    void (*WriteLine)(std::span<const std::string_view> Pieces);
    void (*WriteErrorLine)(std::span<const std::string_view> Pieces);

    // Standard input and output as the run's files (named "-"). A folder as
    // standard input is refused; standard output is refused (SameAsInput)
    // when it is the input itself, and it is never emptied or removed.
    OpenOutcome (*UseStandardInput)(int& Handle);
    OpenOutcome (*UseStandardOutput)(int InputHandle, int& Handle);
    // From now on a user break (SIGINT) ends the process by the signal, as
    // SIGTERM does, rather than with status 255.
    void (*EndBreaksBySignal)();
    // Ends the process as a closed pipe ends a Unix filter, by SIGPIPE and
    // without a word; returns only when the caller started the program with
    // SIGPIPE ignored, and then expects the failed write to be reported.
    void (*EndByBrokenPipe)();

    // Conversion in place, one file at a time. OpenOriginal opens the regular
    // file that Name leads to once symbolic links are followed, or tells why
    // not (NotRegular for a folder, device, FIFO or socket, without opening
    // it).
    OpenOutcome (*OpenOriginal)(const char* Name, int& Handle);
    // One pread(2) from the original.
    ssize_t (*ReadAt)(int Handle, uint8_t* Buffer, size_t Count, uint64_t Offset);
    // Creates the file that is to replace the open original: new, in the
    // same folder, with the original's permission bits, and its owner and
    // group where the process may set them. Until ReplaceOriginal it is the
    // run's output, which DiscardOutput and CloseOutput remove after a
    // failure, and an interruption too. False with errno set.
    bool (*CreateReplacement)(int& Handle);
    // Closes the replacement and renames it over the open original, after
    // which nothing removes it; but when the original's size or modification
    // time is no longer what it was when opened, someone wrote to it meanwhile,
    // and it is kept. Unless Replaced, the replacement is removed already,
    // and errno is set for WriteFailed and RenameFailed.
    ReplaceOutcome (*ReplaceOriginal)(int Original, int Replacement);
    // Closes the original.
    void (*CloseOriginal)(int Handle);
    // Whether Name leads to anything, even a symbolic link that leads nowhere.
    bool (*NameExists)(const char* Name);
};

// The real services of a POSIX system.
extern const Platform PosixPlatform;

// Sets up the process: standard input, output and error that are closed are
// opened on /dev/null, so that no file of the run takes their numbers; a
// user break (SIGINT), SIGTERM and SIGHUP remove the
// partial output first (see Interruption.h); a file-size limit shows up as a
// write error (EFBIG) and a closed pipe as EPIPE instead of killing the
// process (see Platform::EndByBrokenPipe). False when a closed standard
// handle cannot be opened on /dev/null: the run must not go on.
bool PreparePosixProcess();
