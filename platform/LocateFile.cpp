// SPDX-License-Identifier: MIT
#include "platform/LocateFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemCalls.h"

namespace {

// The last '/' in the text, or null.
template <typename Character> Character* LastSlash(Character* Text) {
    // Scans the whole text: for "a/b/c" the second slash, for "/x" the first character.
    Character* Last = nullptr;
    for (; *Text != '\0'; ++Text) {
        if (*Text == '/') {
            Last = Text;
        }
    }
    return Last;
}

} // namespace

bool FolderExists(const char* Name) {
    const char* Slash = LastSlash(Name);
    if (Slash == nullptr) {
        return true;
    }
    char Folder[PATH_MAX];
    // "a/b" gives Length 1 and the folder "a"; "/x" gives the slash itself, so the folder is "/".
    const size_t Length = Slash == Name ? 1 : static_cast<size_t>(Slash - Name);
    if (Length >= sizeof Folder) {
        return false;
    }
    std::memcpy(Folder, Name, Length);
    Folder[Length] = '\0';
    struct stat Info;
    return Kernel::StatusOf(Folder, Info) == 0 && S_ISDIR(Info.st_mode);
}

bool IsPathError(int Error) {
    return Error == ENOTDIR || Error == ENAMETOOLONG || Error == ELOOP;
}

OpenOutcome OpenFailure(const char* Name, int Error) {
    OpenOutcome Outcome =
        IsPathError(Error) ? OpenOutcome::PathNotFound : OpenOutcome::OtherFailure;
    // ENOENT alone cannot tell a missing file from a missing folder, so the folder is looked at.
    if (Error == ENOENT) {
        Outcome = FolderExists(Name) ? OpenOutcome::FileNotFound : OpenOutcome::PathNotFound;
    }
    // FolderExists may change errno, so the caller's reason is put back.
    errno = Error;
    return Outcome;
}

bool LocateFile(const char* Path, int& Folder, char (&Name)[NAME_MAX + 1]) {
    char Text[PATH_MAX];
    const size_t Length = std::strlen(Path);
    if (Length >= sizeof Text) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Copied so that slashes can be cut and link targets written in place.
    std::memcpy(Text, Path, Length + 1);
    Folder = AT_FDCWD;
    // Why the way ends without a file; the kernel gives up at 40 links too.
    int Error = ELOOP;
    // Links lead on from the folder of the link.
    for (int Hop = 0; Hop < 40; ++Hop) {
        char* Slash = LastSlash(Text);
        const char* Base = Slash == nullptr ? Text : Slash + 1;
        const size_t BaseLength = std::strlen(Base);
        // An empty last part (a trailing slash), "." or ".." names no file within a folder.
        if (BaseLength == 0 || BaseLength > NAME_MAX || std::strcmp(Base, ".") == 0 ||
            std::strcmp(Base, "..") == 0) {
            Error = BaseLength > NAME_MAX ? ENAMETOOLONG : ENOENT;
            break;
        }
        if (Slash != nullptr) {
            const char* FolderText = Slash == Text ? "/" : Text;
            *Slash = '\0';
            const int Inner = Kernel::OpenAt(Folder, FolderText, O_PATH | O_DIRECTORY | O_CLOEXEC);
            // Kept before Close can change errno.
            Error = errno;
            if (Folder != AT_FDCWD) {
                Kernel::Close(Folder);
            }
            Folder = Inner;
            if (Folder < 0) {
                Folder = AT_FDCWD;
                errno = Error;
                return false;
            }
        }
        struct stat Info;
        // The last part is not followed, so a link is seen as a link.
        if (Kernel::StatusAt(Folder, Base, Info, AT_SYMLINK_NOFOLLOW) != 0) {
            Error = errno;
            break;
        }
        if (!S_ISLNK(Info.st_mode)) {
            std::memcpy(Name, Base, BaseLength + 1);
            return true;
        }
        char Target[PATH_MAX];
        // One byte is kept for the terminator, which readlink does not write.
        const ssize_t TargetLength = Kernel::ReadLinkAt(Folder, Base, Target, sizeof Target - 1);
        // An empty target is taken as a file that does not exist.
        if (TargetLength <= 0) {
            Error = TargetLength < 0 ? errno : ENOENT;
            break;
        }
        // The target replaces the whole path: a link "d/l" to "../f" next opens ".." from d and
        // looks for "f" there.
        std::memcpy(Text, Target, static_cast<size_t>(TargetLength));
        Text[TargetLength] = '\0';
        Error = ELOOP;
    }
    // Reached after 40 links or on a failure; the handle is closed and Folder reset, so nothing
    // stays open.
    if (Folder != AT_FDCWD) {
        Kernel::Close(Folder);
    }
    Folder = AT_FDCWD;
    errno = Error;
    return false;
}
