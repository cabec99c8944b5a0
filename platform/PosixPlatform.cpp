// SPDX-License-Identifier: MIT
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/Platform.h"

namespace {

// Whether the folder part of Name exists ("." when there is none).
bool FolderExists(const char* Name) {
    const char* Slash = std::strrchr(Name, '/');
    if (Slash == nullptr) {
        return true;
    }
    const std::string Folder(Name, Slash == Name ? 1 : static_cast<size_t>(Slash - Name));
    struct stat Info;
    return stat(Folder.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool IsPathError(int Error) {
    return Error == ENOTDIR || Error == ENAMETOOLONG || Error == ELOOP;
}

OpenOutcome OpenInput(const char* Name, int& Handle) {
    if (*Name == '\0') {
        return OpenOutcome::PathNotFound;
    }
    Handle = open(Name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (Handle < 0) {
        const int Error = errno;
        if (Error == ENOENT) {
            return FolderExists(Name) ? OpenOutcome::FileNotFound : OpenOutcome::PathNotFound;
        }
        return IsPathError(Error) ? OpenOutcome::PathNotFound : OpenOutcome::OtherFailure;
    }
    struct stat Info;
    if (fstat(Handle, &Info) != 0 || S_ISDIR(Info.st_mode)) {
        close(Handle);
        Handle = -1;
        return OpenOutcome::OtherFailure;
    }
    return OpenOutcome::Opened;
}

OpenOutcome CreateOutput(const char* Name, int InputHandle, int& Handle) {
    if (*Name == '\0') {
        return OpenOutcome::PathNotFound;
    }
    // Opened without O_TRUNC so that the input itself, named again as the
    // output, is found out before a byte of it is lost.
    Handle = open(Name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (Handle < 0) {
        const int Error = errno;
        return Error == ENOENT || IsPathError(Error) ? OpenOutcome::PathNotFound
                                                     : OpenOutcome::OtherFailure;
    }
    struct stat Output;
    struct stat Input;
    if (fstat(Handle, &Output) != 0) {
        close(Handle);
        Handle = -1;
        return OpenOutcome::OtherFailure;
    }
    if (S_ISREG(Output.st_mode)) {
        if (fstat(InputHandle, &Input) == 0 && Input.st_dev == Output.st_dev &&
            Input.st_ino == Output.st_ino) {
            close(Handle);
            Handle = -1;
            return OpenOutcome::SameAsInput;
        }
        // Emptying a file that is empty already would only make the file
        // system flush it early when it is closed.
        if (Output.st_size != 0 && ftruncate(Handle, 0) != 0) {
            close(Handle);
            Handle = -1;
            return OpenOutcome::OtherFailure;
        }
    }
    return OpenOutcome::Opened;
}

ssize_t Read(int Handle, uint8_t* Buffer, size_t Count) {
    return read(Handle, Buffer, Count);
}

ssize_t Write(int Handle, const uint8_t* Buffer, size_t Count) {
    return write(Handle, Buffer, Count);
}

bool IsRegularFile(int Handle) {
    struct stat Info;
    return fstat(Handle, &Info) == 0 && S_ISREG(Info.st_mode);
}

void Close(int Handle) {
    close(Handle);
}

void Delete(const char* Name) {
    unlink(Name);
}

uint8_t* ObtainBuffer(size_t Size) {
    return static_cast<uint8_t*>(std::malloc(Size));
}

void ReleaseBuffer(uint8_t* Buffer) {
    std::free(Buffer);
}

// Writes the text and its line end at once, unbuffered, so that nothing
// waits in a buffer whatever way the process ends. A stream that cannot take
// it is not an error of the run.
void WriteWhole(int Stream, std::string_view Text) {
    char LineEnd = '\n';
    iovec Parts[2] = {{const_cast<char*>(Text.data()), Text.size()}, {&LineEnd, 1}};
    iovec* Next = Parts;
    int Count = 2;
    while (Count > 0) {
        ssize_t Done = writev(Stream, Next, Count);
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

void WriteLine(std::string_view Text) {
    WriteWhole(STDOUT_FILENO, Text);
}

void WriteErrorLine(std::string_view Text) {
    WriteWhole(STDERR_FILENO, Text);
}

void OnUserBreak(int) {
    _exit(255);
}

} // namespace

const Platform PosixPlatform = {
    OpenInput, CreateOutput, Read,          Write,     IsRegularFile,  Close,
    Delete,    ObtainBuffer, ReleaseBuffer, WriteLine, WriteErrorLine,
};

void PreparePosixProcess() {
    // A break that the caller asked us to ignore (a background job) stays
    // ignored.
    struct sigaction Current;
    if (sigaction(SIGINT, nullptr, &Current) == 0 && Current.sa_handler != SIG_IGN) {
        struct sigaction Break;
        std::memset(&Break, 0, sizeof Break);
        Break.sa_handler = OnUserBreak;
        sigemptyset(&Break.sa_mask);
        sigaction(SIGINT, &Break, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}
