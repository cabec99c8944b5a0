// SPDX-License-Identifier: MIT
#include "platform/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Interruption.h"
#include "platform/LocateFile.h"
#include "platform/SystemCalls.h"

namespace {

// The run's output, as its removal needs it.
struct OutputRecord {
    // Whether DiscardOutputFile removes the file: set once the run has
    // created or emptied it, cleared once it is complete or removed.
    volatile sig_atomic_t Armed;
    // The open handle, -1 once closed.
    volatile sig_atomic_t Handle;
    bool Regular;
    dev_t Device;
    ino_t Inode;
    // The folder that holds the file's name once symbolic links are followed,
    // and that name. Located is false when they could not be worked out.
    bool Located;
    int Folder;
    char Name[NAME_MAX + 1];
};

OutputRecord TheOutput = {0, -1, false, 0, 0, false, AT_FDCWD, {}};

// Sets Folder and Name in TheOutput to where Path leads once every symbolic
// link on the way is followed, so that removing the output removes the file
// and not a link to it.
void LocateOutput(const char* Path) {
    int Folder = AT_FDCWD;
    if (LocateFile(Path, Folder, TheOutput.Name)) {
        TheOutput.Folder = Folder;
        TheOutput.Located = true;
    }
}

// Opens Name for writing, creating it when it is missing; Created tells
// whether this call made it. Returns the handle, or -1 with errno set.
// Interruptions wait while a file is being created, but not while an existing
// FIFO waits for its reader.
int OpenForWriting(const char* Name, bool& Created, sigset_t& Before) {
    constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    Created = true;
    int Handle = Kernel::Open(Name, Flags | O_CREAT | O_EXCL, 0666);
    if (Handle >= 0 || errno != EEXIST) {
        return Handle;
    }
    Created = false;
    ReleaseInterruptions(Before);
    Handle = Kernel::Open(Name, Flags);
    const int Error = errno;
    HoldInterruptions(Before);
    if (Handle < 0 && Error == ENOENT) {
        // A symbolic link to a file that does not exist yet.
        Created = true;
        return Kernel::Open(Name, Flags | O_CREAT, 0666);
    }
    errno = Error;
    return Handle;
}

} // namespace

// Whether the output Out is the input In itself, so that the run would
// overwrite what it reads or read what it writes: one regular file, block
// device or FIFO (two device files of one block device count as one). A
// character device (a terminal, /dev/null) reads and writes apart and is
// allowed.
bool IsSameFile(const struct stat& In, const struct stat& Out) {
    if (S_ISBLK(In.st_mode) && S_ISBLK(Out.st_mode) && In.st_rdev == Out.st_rdev) {
        return true;
    }
    const bool HoldsData = S_ISREG(Out.st_mode) || S_ISBLK(Out.st_mode) || S_ISFIFO(Out.st_mode);
    return HoldsData && In.st_dev == Out.st_dev && In.st_ino == Out.st_ino;
}

OpenOutcome OpenOutputFile(const char* Name, int InputHandle, int& Handle) {
    if (*Name == '\0') {
        errno = ENOENT;
        return OpenOutcome::PathNotFound;
    }
    // The input is looked for before the output is opened: opening a FIFO
    // that is the input for writing would wait for a reader.
    struct stat Input;
    struct stat Output;
    const bool HaveInput = Kernel::Status(InputHandle, Input) == 0;
    if (HaveInput && Kernel::StatusOf(Name, Output) == 0 && IsSameFile(Input, Output)) {
        return OpenOutcome::SameAsInput;
    }
    sigset_t Before;
    HoldInterruptions(Before);
    bool Created = false;
    Handle = OpenForWriting(Name, Created, Before);
    OpenOutcome Outcome = OpenOutcome::Opened;
    int Error = errno;
    if (Handle < 0) {
        const bool PathError =
            Error == ENOENT || Error == ENOTDIR || Error == ENAMETOOLONG || Error == ELOOP;
        Outcome = PathError ? OpenOutcome::PathNotFound : OpenOutcome::OtherFailure;
    } else if (Kernel::Status(Handle, Output) != 0) {
        Error = errno;
        Kernel::Close(Handle);
        Handle = -1;
        Outcome = OpenOutcome::OtherFailure;
    } else if (HaveInput && IsSameFile(Input, Output)) {
        // Found out only now, through a name that led elsewhere a moment ago;
        // the file was opened without emptying it, so nothing is lost.
        Kernel::Close(Handle);
        Handle = -1;
        Outcome = OpenOutcome::SameAsInput;
    } else {
        TheOutput.Handle = Handle;
        TheOutput.Regular = S_ISREG(Output.st_mode);
        TheOutput.Device = Output.st_dev;
        TheOutput.Inode = Output.st_ino;
        if (TheOutput.Regular) {
            LocateOutput(Name);
        }
        std::atomic_signal_fence(std::memory_order_seq_cst);
        TheOutput.Armed = Created;
    }
    ReleaseInterruptions(Before);
    errno = Error;
    return Outcome;
}

bool EmptyOutputFile(int Handle) {
    const sig_atomic_t Before = TheOutput.Armed;
    TheOutput.Armed = 1;
    struct stat Info;
    // Emptying a file that is empty already would only make the file system
    // flush it early when it is closed.
    if (Kernel::Status(Handle, Info) != 0 ||
        (S_ISREG(Info.st_mode) && Info.st_size != 0 && Kernel::Truncate(Handle, 0) != 0)) {
        TheOutput.Armed = Before;
        return false;
    }
    return true;
}

// Async-signal-safe.
void DiscardOutputFile() {
    if (TheOutput.Armed == 0) {
        return;
    }
    if (TheOutput.Regular) {
        // Emptied first, so that nothing of it stays under any name: another
        // link, a name it was moved to, or its own name in a folder where
        // names cannot be removed.
        if (TheOutput.Handle >= 0 && Kernel::Truncate(TheOutput.Handle, 0) != 0) {
            // Nothing more can be done about it; the name still goes below.
        }
        // The name goes only while it leads to this very file: a file moved
        // onto it meanwhile is not the run's.
        struct stat Info;
        if (TheOutput.Located &&
            Kernel::StatusAt(TheOutput.Folder, TheOutput.Name, Info, AT_SYMLINK_NOFOLLOW) == 0 &&
            Info.st_dev == TheOutput.Device && Info.st_ino == TheOutput.Inode) {
            Kernel::UnlinkAt(TheOutput.Folder, TheOutput.Name);
        }
    }
    TheOutput.Armed = 0;
}

bool CloseOutputFile(int Handle) {
    // Network file systems and quotas may report a failed write only when a
    // handle is closed. While the file is still to be removed after a
    // failure, a duplicate is closed first, so that the file can still be
    // emptied through Handle if that fails.
    const int Probe = TheOutput.Armed != 0 ? Kernel::Duplicate(Handle) : -1;
    if (Probe >= 0 && Kernel::Close(Probe) != 0) {
        return false;
    }
    if (TheOutput.Handle == Handle) {
        TheOutput.Handle = -1;
    }
    if (Kernel::Close(Handle) != 0) {
        return false;
    }
    // The output is complete: nothing removes it any more.
    TheOutput.Armed = 0;
    return true;
}

void TrackCreatedOutput(int Handle, const struct stat& Info, int Folder, const char* Name) {
    TheOutput.Armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TheOutput.Handle = Handle;
    TheOutput.Regular = true;
    TheOutput.Device = Info.st_dev;
    TheOutput.Inode = Info.st_ino;
    TheOutput.Folder = Folder;
    size_t Length = 0;
    for (; Length + 1 < sizeof TheOutput.Name && Name[Length] != '\0'; ++Length) {
        TheOutput.Name[Length] = Name[Length];
    }
    TheOutput.Name[Length] = '\0';
    TheOutput.Located = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    TheOutput.Armed = 1;
}

bool CloseCreatedOutput(int Handle) {
    // A write that failed late shows when a handle is closed: a duplicate
    // first, so that the file can still be emptied through Handle.
    const int Probe = Kernel::Duplicate(Handle);
    if (Probe >= 0 && Kernel::Close(Probe) != 0) {
        const int Error = errno;
        DiscardOutputFile();
        CloseOutputFile(Handle);
        errno = Error;
        return false;
    }
    TheOutput.Handle = -1;
    if (Kernel::Close(Handle) != 0) {
        const int Error = errno;
        DiscardOutputFile();
        errno = Error;
        return false;
    }
    return true;
}

bool RenameOutputOver(const char* NewName) {
    // The name changes and the file stops being the run's to remove in one
    // step, so that an interruption finds either the new file or the
    // original, never neither.
    sigset_t Before;
    HoldInterruptions(Before);
    const bool Renamed =
        Kernel::RenameAt(TheOutput.Folder, TheOutput.Name, TheOutput.Folder, NewName) == 0;
    const int Error = errno;
    if (Renamed) {
        TheOutput.Armed = 0;
    } else {
        DiscardOutputFile();
    }
    ReleaseInterruptions(Before);
    errno = Error;
    return Renamed;
}
