// SPDX-License-Identifier: MIT
#include "platform/InPlaceFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Interruption.h"
#include "platform/LocateFile.h"
#include "platform/OutputFile.h"
#include "platform/SystemCalls.h"

namespace {

// The original being converted: the folder that holds its name once links
// are followed, that name, and what it was when opened.
struct OriginalRecord {
    int Folder;
    char Name[NAME_MAX + 1];
    struct stat Info;
};

OriginalRecord TheOriginal = {AT_FDCWD, {}, {}};

void ForgetFolder() {
    if (TheOriginal.Folder >= 0) {
        Kernel::Close(TheOriginal.Folder);
    }
    TheOriginal.Folder = AT_FDCWD;
}

// Writes ".NAME.XXXXXX.tabconv" into Name: the original's name cut to 200
// bytes, and the tag's last six hexadecimal digits.
void NameBeside(char (&Name)[NAME_MAX + 1], unsigned long Tag) {
    size_t At = 0;
    Name[At++] = '.';
    for (size_t Index = 0; Index < 200 && TheOriginal.Name[Index] != '\0'; ++Index) {
        Name[At++] = TheOriginal.Name[Index];
    }
    Name[At++] = '.';
    for (int Shift = 20; Shift >= 0; Shift -= 4) {
        Name[At++] = "0123456789abcdef"[(Tag >> Shift) & 0xf];
    }
    for (const char* Rest = ".tabconv"; *Rest != '\0'; ++Rest) {
        Name[At++] = *Rest;
    }
    Name[At] = '\0';
}

// Makes a name for the new file that no file has: hidden, after the
// original's, so that one left by a crash tells where it came from.
int CreateBeside(char (&Name)[NAME_MAX + 1]) {
    static unsigned Counter = 0;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        timespec Now{};
        Kernel::ClockTime(Now);
        NameBeside(Name, (static_cast<unsigned long>(Now.tv_nsec) << 8) ^
                             (static_cast<unsigned long>(Kernel::ProcessId()) << 20) ^ ++Counter);
        const int Handle = Kernel::OpenAt(
            TheOriginal.Folder, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Handle >= 0 || errno != EEXIST) {
            return Handle;
        }
    }
    return -1;
}

} // namespace

OpenOutcome OpenOriginal(const char* Name, int& Handle) {
    Handle = -1;
    ForgetFolder();
    if (*Name == '\0') {
        errno = ENOENT;
        return OpenOutcome::PathNotFound;
    }
    // A device or FIFO is skipped without opening it: opening one may wait,
    // or do something of its own (a tape rewinds).
    struct stat Named;
    if (Kernel::StatusOf(Name, Named) != 0) {
        return OpenFailure(Name, errno);
    }
    if (!S_ISREG(Named.st_mode)) {
        return OpenOutcome::NotRegular;
    }
    int Folder = AT_FDCWD;
    if (!LocateFile(Name, Folder, TheOriginal.Name)) {
        return OpenOutcome::OtherFailure;
    }
    TheOriginal.Folder = Folder;
    Handle = Kernel::OpenAt(Folder, TheOriginal.Name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Handle < 0) {
        const int Error = errno;
        ForgetFolder();
        return OpenFailure(Name, Error);
    }
    // The name may have been given to something else meanwhile.
    if (Kernel::Status(Handle, TheOriginal.Info) != 0 || !S_ISREG(TheOriginal.Info.st_mode)) {
        CloseOriginal(Handle);
        Handle = -1;
        return OpenOutcome::NotRegular;
    }
    Kernel::SetFileFlags(Handle, Kernel::FileFlags(Handle) & ~O_NONBLOCK);
    return OpenOutcome::Opened;
}

ssize_t ReadAt(int Handle, uint8_t* Buffer, size_t Count, uint64_t Offset) {
    return Kernel::ReadAt(Handle, Buffer, Count, static_cast<off_t>(Offset));
}

bool CreateReplacement(int& Handle) {
    char Name[NAME_MAX + 1];
    sigset_t Before;
    HoldInterruptions(Before);
    Handle = CreateBeside(Name);
    struct stat Info;
    if (Handle >= 0 && Kernel::Status(Handle, Info) == 0) {
        TrackCreatedOutput(Handle, Info, TheOriginal.Folder, Name);
    } else if (Handle >= 0) {
        const int Error = errno;
        Kernel::UnlinkAt(TheOriginal.Folder, Name);
        Kernel::Close(Handle);
        Handle = -1;
        errno = Error;
    }
    const int CreateError = errno;
    ReleaseInterruptions(Before);
    if (Handle < 0) {
        errno = CreateError;
        return false;
    }
    // The owner first: changing it may clear the set-user-ID and
    // set-group-ID bits, which the permission bits then set again. Only
    // root may give a file away; others keep at least the group if they
    // belong to it.
    const struct stat& Original = TheOriginal.Info;
    if (Kernel::ChangeOwner(Handle, Original.st_uid, Original.st_gid) != 0 &&
        Kernel::ChangeOwner(Handle, static_cast<uid_t>(-1), Original.st_gid) != 0) {
        // The new file stays the process's own.
    }
    if (Kernel::ChangeMode(Handle, Original.st_mode & 07777) != 0) {
        const int Error = errno;
        DiscardOutputFile();
        CloseOutputFile(Handle);
        Handle = -1;
        errno = Error;
        return false;
    }
    return true;
}

// Whether the open original still has the size and modification time it
// had when opened: a writer that added to it meanwhile wrote into the file
// that the rename would drop.
bool OriginalAsOpened(int Original) {
    struct stat Now;
    const struct stat& Then = TheOriginal.Info;
    return Kernel::Status(Original, Now) == 0 && Now.st_size == Then.st_size &&
           Now.st_mtim.tv_sec == Then.st_mtim.tv_sec && Now.st_mtim.tv_nsec == Then.st_mtim.tv_nsec;
}

ReplaceOutcome ReplaceOriginal(int Original, int Replacement) {
    if (!CloseCreatedOutput(Replacement)) {
        return ReplaceOutcome::WriteFailed;
    }
    // Looked at last, just before the rename.
    if (!OriginalAsOpened(Original)) {
        DiscardOutputFile();
        return ReplaceOutcome::OriginalChanged;
    }
    return RenameOutputOver(TheOriginal.Name) ? ReplaceOutcome::Replaced
                                               : ReplaceOutcome::RenameFailed;
}

void CloseOriginal(int Handle) {
    Kernel::Close(Handle);
    ForgetFolder();
}
