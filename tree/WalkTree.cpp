// SPDX-License-Identifier: MIT
#include "tree/WalkTree.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

EntryKind KindOfType(int Folder, const char* Name, unsigned char Type, bool& IsFolder) {
    IsFolder = false;
    if (Type == DT_UNKNOWN) {
        struct stat Info;
        if (fstatat(Folder, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile: opening it later says so.
            return EntryKind::File;
        }
        IsFolder = S_ISDIR(Info.st_mode);
        return S_ISREG(Info.st_mode) ? EntryKind::File
               : S_ISLNK(Info.st_mode) ? EntryKind::Link
                                       : EntryKind::Other;
    }
    IsFolder = Type == DT_DIR;
    return Type == DT_REG ? EntryKind::File : Type == DT_LNK ? EntryKind::Link : EntryKind::Other;
}

// Reads the entries of the folder at Path into Level, sorted; false with
// errno set when it cannot be read.
bool ReadFolder(const std::string& Path, WalkLevel& Level) {
    const int Handle =
        open(Path.empty() ? "." : Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) {
        return false;
    }
    DIR* Folder = fdopendir(Handle);
    if (Folder == nullptr) {
        const int Error = errno;
        close(Handle);
        errno = Error;
        return false;
    }
    Level.Names.clear();
    Level.Next = 0;
    errno = 0;
    while (const dirent* Entry = readdir(Folder)) {
        const std::string_view Name = Entry->d_name;
        if (Name == "." || Name == "..") {
            continue;
        }
        bool IsFolder = false;
        const EntryKind Kind = KindOfType(dirfd(Folder), Entry->d_name, Entry->d_type, IsFolder);
        Level.Names.push_back({std::string(Name), Kind});
        if (IsFolder) {
            Level.Names.back().Name += '/';
        }
    }
    const int Error = errno;
    closedir(Folder);
    if (Error != 0) {
        errno = Error;
        return false;
    }
    // std::string compares as unsigned bytes: the order of the paths' bytes.
    std::sort(Level.Names.begin(), Level.Names.end(),
              [](const WalkName& A, const WalkName& B) { return A.Name < B.Name; });
    return true;
}

} // namespace

bool IsVersionControlFolder(std::string_view Name) {
    return Name == ".git" || Name == ".hg" || Name == ".svn";
}

void StartWalk(TreeWalk& Walk, std::string_view Root) {
    Walk.Levels.clear();
    Walk.Path.assign(Root);
    while (Walk.Path.size() > 1 && Walk.Path.back() == '/') {
        Walk.Path.pop_back();
    }
    if (Walk.Path == ".") {
        Walk.Path.clear();
    }
    Walk.Pending = true;
}

bool NextInWalk(TreeWalk& Walk, TreeEntry& Entry) {
    for (;;) {
        if (Walk.Pending) {
            Walk.Pending = false;
            Walk.Levels.emplace_back();
            WalkLevel& Level = Walk.Levels.back();
            if (!ReadFolder(Walk.Path, Level)) {
                Walk.Levels.pop_back();
                Entry = {Walk.Path.empty() ? std::string_view(".") : std::string_view(Walk.Path),
                         EntryKind::Unreadable, errno};
                return true;
            }
            Level.PathLength = Walk.Path.size();
            if (!Walk.Path.empty() && Walk.Path.back() != '/') {
                ++Level.PathLength;
            }
        }
        if (Walk.Levels.empty()) {
            return false;
        }
        WalkLevel& Level = Walk.Levels.back();
        if (Level.Next == Level.Names.size()) {
            Walk.Levels.pop_back();
            continue;
        }
        const WalkName& Next = Level.Names[Level.Next++];
        Walk.Path.resize(Level.PathLength);
        if (Level.PathLength != 0 && Walk.Path[Level.PathLength - 1] != '/') {
            Walk.Path[Level.PathLength - 1] = '/';
        }
        Walk.Path += Next.Name;
        if (Walk.Path.back() == '/') {
            Walk.Path.pop_back();
            if (!IsVersionControlFolder(std::string_view(Next.Name).substr(0, Next.Name.size() - 1))) {
                Walk.Pending = true;
            }
            continue;
        }
        Entry = {Walk.Path, Next.Kind, 0};
        return true;
    }
}

void EndWalk(TreeWalk& Walk) {
    Walk.Levels.clear();
    Walk.Levels.shrink_to_fit();
    Walk.Path.clear();
}

PathKind KindOfPath(const char* Path, int& Error) {
    struct stat Info;
    Error = 0;
    if (stat(Path, &Info) != 0) {
        Error = errno;
        return Error == ENOENT || Error == ENOTDIR ? PathKind::Missing : PathKind::Unreadable;
    }
    return S_ISDIR(Info.st_mode)   ? PathKind::Folder
           : S_ISREG(Info.st_mode) ? PathKind::File
           : S_ISLNK(Info.st_mode) ? PathKind::Link
                                   : PathKind::Other;
}

int OpenTreeFile(const char* Path, bool FollowLink, struct stat& Info) {
    // Non-blocking, so that a FIFO put in a file's place does not hold the
    // run; only a regular file is kept.
    const int Handle = open(Path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC |
                                      (FollowLink ? 0 : O_NOFOLLOW));
    if (Handle < 0) {
        return -1;
    }
    const bool Known = fstat(Handle, &Info) == 0;
    if (!Known || !S_ISREG(Info.st_mode)) {
        const int Error = Known ? EINVAL : errno;
        close(Handle);
        errno = Error;
        return -1;
    }
    fcntl(Handle, F_SETFL, fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    return Handle;
}
