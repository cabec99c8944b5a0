// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/InPlaceFile.h"
#include "platform/Interruption.h"
#include "platform/LocateFile.h"
#include "platform/OutputFile.h"
#include "platform/Platform.h"
#include "platform/SystemCalls.h"

namespace {

OpenOutcome OpenInput(const char* Name, int& Handle) {
    if (*Name == '\0') {
        errno = ENOENT;
        return OpenOutcome::PathNotFound;
    }
    // Opening a FIFO for reading waits for its writer, which never comes when
    // the FIFO is named as the output too; AwaitInput waits instead, once the
    // output has been looked at.
    struct stat Named;
    const bool Fifo = Kernel::StatusOf(Name, Named) == 0 && S_ISFIFO(Named.st_mode);
    Handle = Kernel::Open(Name, O_RDONLY | O_CLOEXEC | O_NOCTTY | (Fifo ? O_NONBLOCK : 0));
    if (Handle < 0) {
        return OpenFailure(Name, errno);
    }
    struct stat Info;
    const bool Known = Kernel::Status(Handle, Info) == 0;
    if (!Known || S_ISDIR(Info.st_mode)) {
        const int Error = Known ? EISDIR : errno;
        Kernel::Close(Handle);
        Handle = -1;
        errno = Error;
        return OpenOutcome::OtherFailure;
    }
    if (Fifo && !S_ISFIFO(Info.st_mode)) {
        Kernel::SetFileFlags(Handle, Kernel::FileFlags(Handle) & ~O_NONBLOCK);
    }
    return OpenOutcome::Opened;
}

bool AwaitInput(int Handle) {
    const int Flags = Kernel::FileFlags(Handle);
    if (Flags < 0) {
        return false;
    }
    if ((Flags & O_NONBLOCK) == 0) {
        return true;
    }
    // A FIFO opened before its writer came: poll() answers once there is
    // something to read or the writer has come and gone.
    pollfd Wait = {Handle, POLLIN, 0};
    while (Kernel::Poll(&Wait, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return Kernel::SetFileFlags(Handle, Flags & ~O_NONBLOCK) == 0;
}

// Waits until Handle is ready for Events: a standard input or output that
// its owner left non-blocking answers EAGAIN when it is not.
bool AwaitReady(int Handle, short Events) {
    pollfd Wait = {Handle, Events, 0};
    return Kernel::Poll(&Wait, 1, -1) >= 0 || errno == EINTR;
}

ssize_t Read(int Handle, uint8_t* Buffer, size_t Count) {
    ssize_t Done;
    while ((Done = Kernel::Read(Handle, Buffer, Count)) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(Handle, POLLIN)) {
    }
    return Done;
}

ssize_t Write(int Handle, const iovec* Parts, int Count) {
    ssize_t Done;
    while ((Done = Kernel::WriteParts(Handle, Parts, Count)) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK) && AwaitReady(Handle, POLLOUT)) {
    }
    return Done;
}

bool RegularFileSize(int Handle, uint64_t& Size) {
    struct stat Info;
    if (Kernel::Status(Handle, Info) != 0 || !S_ISREG(Info.st_mode)) {
        return false;
    }
    Size = static_cast<uint64_t>(Info.st_size);
    return true;
}

// Writing the data and the messages through two handles of one file or pipe
// mixes them. A character device (a terminal, /dev/null) keeps no place of
// its own to overwrite, so messages stay on standard output there.
bool SharesStandardOutput(int Handle) {
    struct stat Output;
    struct stat Standard;
    return Kernel::Status(Handle, Output) == 0 && Kernel::Status(STDOUT_FILENO, Standard) == 0 &&
           !S_ISCHR(Output.st_mode) && Output.st_dev == Standard.st_dev &&
           Output.st_ino == Standard.st_ino;
}

void CloseInput(int Handle) {
    Kernel::Close(Handle);
}

OpenOutcome UseStandardInput(int& Handle) {
    struct stat Info;
    if (Kernel::Status(STDIN_FILENO, Info) != 0) {
        return OpenOutcome::OtherFailure;
    }
    if (S_ISDIR(Info.st_mode)) {
        errno = EISDIR;
        return OpenOutcome::OtherFailure;
    }
    Handle = STDIN_FILENO;
    return OpenOutcome::Opened;
}

// Standard output is written where it stands (at its end, for a >>
// redirection); it is not the run's to empty or to remove.
OpenOutcome UseStandardOutput(int InputHandle, int& Handle) {
    struct stat Input;
    struct stat Output;
    if (Kernel::Status(STDOUT_FILENO, Output) != 0) {
        return OpenOutcome::OtherFailure;
    }
    if (Kernel::Status(InputHandle, Input) == 0 && IsSameFile(Input, Output)) {
        return OpenOutcome::SameAsInput;
    }
    Handle = STDOUT_FILENO;
    return OpenOutcome::Opened;
}

// Whether the caller started the program with SIGPIPE ignored.
bool BrokenPipeIgnored = false;

void EndByBrokenPipe() {
    if (!BrokenPipeIgnored) {
        Kernel::SetSignalHandler(SIGPIPE, SIG_DFL);
        Kernel::RaiseSignal(SIGPIPE);
    }
}

// Mapped rather than taken from the heap: it starts on a page, as the system
// copies whole pages fastest, and a page is only given memory when it is
// first used, so a small input costs no more than the pages it touches.
uint8_t* ObtainBuffer(size_t Size) {
    void* Buffer = Kernel::MapMemory(Size);
    return Buffer == MAP_FAILED ? nullptr : static_cast<uint8_t*>(Buffer);
}

void ReleaseBuffer(uint8_t* Buffer, size_t Size) {
    if (Buffer != nullptr) {
        Kernel::UnmapMemory(Buffer, Size);
    }
}

// Writes the pieces (at most 15) and the line end at once, unbuffered, so that
// nothing waits in a buffer whatever way the process ends. A stream that
// cannot take it is not an error of the run.
void WriteWhole(int Stream, std::span<const std::string_view> Pieces) {
    char LineEnd = '\n';
    iovec Parts[16];
    int Count = 0;
    for (const std::string_view Piece : Pieces.first(std::min<size_t>(Pieces.size(), 15))) {
        Parts[Count++] = {const_cast<char*>(Piece.data()), Piece.size()};
    }
    Parts[Count++] = {&LineEnd, 1};
    iovec* Next = Parts;
    while (Count > 0) {
        ssize_t Done = Kernel::WriteParts(Stream, Next, Count);
        if (Done < 0 && errno == EINTR) {
            continue;
        }
        if (Done <= 0) {
            return;
        }
        while (Count > 0 && static_cast<size_t>(Done) >= Next->iov_len) {
            Done -= static_cast<ssize_t>(Next->iov_len);
            ++Next;
            --Count;
        }
        if (Count > 0) {
            Next->iov_base = static_cast<char*>(Next->iov_base) + Done;
            Next->iov_len -= static_cast<size_t>(Done);
        }
    }
}

bool NameExists(const char* Name) {
    struct stat Info;
    return Kernel::StatusAt(AT_FDCWD, Name, Info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A closed standard handle would be given to the first file the run opens,
// and the messages meant for it would land in that file.
bool OpenClosedStandardHandles() {
    for (int Standard = STDIN_FILENO; Standard <= STDERR_FILENO; ++Standard) {
        if (Kernel::FileFlags(Standard) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, as those below are open.
        const int Handle =
            Kernel::Open("/dev/null", (Standard == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (Handle != Standard) {
            return false;
        }
    }
    return true;
}

void WriteLine(std::span<const std::string_view> Pieces) {
    WriteWhole(STDOUT_FILENO, Pieces);
}

void WriteErrorLine(std::span<const std::string_view> Pieces) {
    WriteWhole(STDERR_FILENO, Pieces);
}

} // namespace

const Platform PosixPlatform = {
    .OpenInput = OpenInput,
    .OpenOutput = OpenOutputFile,
    .AwaitInput = AwaitInput,
    .EmptyOutput = EmptyOutputFile,
    .Read = Read,
    .Write = Write,
    .RegularFileSize = RegularFileSize,
    .SharesStandardOutput = SharesStandardOutput,
    .CloseInput = CloseInput,
    .CloseOutput = CloseOutputFile,
    .DiscardOutput = DiscardOutputFile,
    .ObtainBuffer = ObtainBuffer,
    .ReleaseBuffer = ReleaseBuffer,
    .WriteLine = WriteLine,
    .WriteErrorLine = WriteErrorLine,
    .UseStandardInput = UseStandardInput,
    .UseStandardOutput = UseStandardOutput,
    .EndBreaksBySignal = EndBreaksBySignal,
    .EndByBrokenPipe = EndByBrokenPipe,
    .OpenOriginal = OpenOriginal,
    .ReadAt = ReadAt,
    .CreateReplacement = CreateReplacement,
    .ReplaceOriginal = ReplaceOriginal,
    .CloseOriginal = CloseOriginal,
    .NameExists = NameExists,
};

bool PreparePosixProcess() {
    if (!OpenClosedStandardHandles()) {
        return false;
    }
    InstallInterruptionHandlers();
    Kernel::SetSignalHandler(SIGXFSZ, SIG_IGN);
    BrokenPipeIgnored = Kernel::SetSignalHandler(SIGPIPE, SIG_IGN) == SIG_IGN;
    return true;
}
