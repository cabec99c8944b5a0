// SPDX-License-Identifier: MIT
#include "tree/WalkTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The kind byte of a folder's entry in WalkLevel::Names.
constexpr char FolderKind = 100;

char KindOfType(int Folder, const char* Name, unsigned char Type) {
    // Where readdir gives no type, the entry is looked up without following links, so a link to a
    // folder counts as a link and is not walked into.
    if (Type == DT_UNKNOWN) {
        struct stat Info;
        if (fstatat(Folder, Name, &Info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile: opening it later says so.
            return static_cast<char>(EntryKind::File);
        }
        return S_ISDIR(Info.st_mode)   ? FolderKind
               : S_ISREG(Info.st_mode) ? static_cast<char>(EntryKind::File)
               : S_ISLNK(Info.st_mode) ? static_cast<char>(EntryKind::Link)
                                       : static_cast<char>(EntryKind::Other);
    }
    return Type == DT_DIR   ? FolderKind
           : Type == DT_REG ? static_cast<char>(EntryKind::File)
           : Type == DT_LNK ? static_cast<char>(EntryKind::Link)
                            : static_cast<char>(EntryKind::Other);
}

uint32_t* OrderOf(WalkLevel& Level) {
    // Order holds 32-bit offsets into Names, stored as raw bytes in memory from realloc, which is
    // aligned for them.
    return reinterpret_cast<uint32_t*>(Level.Order.Data);
}

// Reads the entries of the folder at Path into Level, sorted; false with
// errno set when it cannot be read.
bool ReadFolder(const char* Path, WalkLevel& Level) {
    const int Handle =
        open(*Path == '\0' ? "." : Path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) {
        return false;
    }
    // On success the DIR owns the handle, and closedir closes it.
    DIR* Folder = fdopendir(Handle);
    if (Folder == nullptr) {
        const int Error = errno;
        close(Handle);
        errno = Error;
        return false;
    }
    TextClear(Level.Names);
    TextClear(Level.Order);
    Level.Count = 0;
    Level.Next = 0;
    // readdir returns null both at the end and on error, so only errno tells them apart.
    errno = 0;
    while (const dirent* Entry = readdir(Folder)) {
        const std::string_view Name = Entry->d_name;
        // Entries that would push an offset past 32 bits are skipped; the 3 counts the kind byte,
        // the '/' and the NUL.
        if (Name == "." || Name == ".." || Level.Names.Size + Name.size() + 3 > UINT32_MAX) {
            continue;
        }
        // Each entry in Names is a kind byte, the name, '/' for a folder, and a NUL. A folder
        // "src" is stored as FolderKind, "src/", NUL, and its offset points at the kind byte.
        const auto Offset = static_cast<uint32_t>(Level.Names.Size);
        const char Kind = KindOfType(dirfd(Folder), Entry->d_name, Entry->d_type);
        TextAppendByte(Level.Names, Kind);
        TextAppend(Level.Names, Name);
        if (Kind == FolderKind) {
            // So that sorting the names sorts the paths.
            TextAppendByte(Level.Names, '/');
        }
        TextAppendByte(Level.Names, '\0');
        TextAppend(Level.Order, {reinterpret_cast<const char*>(&Offset), sizeof Offset});
        ++Level.Count;
    }
    // Kept before closedir, which may change errno.
    const int Error = errno;
    closedir(Folder);
    if (Error != 0) {
        errno = Error;
        return false;
    }
    // strcmp compares bytes as unsigned: the order of the paths' bytes.
    const char* Names = Level.Names.Data;
    // The kind byte is skipped. With the '/', "a.c" sorts before the folder "a/" ('.' is 0x2E, '/'
    // is 0x2F), just as the path "a.c" comes before "a/x".
    std::sort(OrderOf(Level), OrderOf(Level) + Level.Count, [Names](uint32_t A, uint32_t B) {
        return std::strcmp(Names + A + 1, Names + B + 1) < 0;
    });
    return true;
}

// The next level's record, its buffers kept from an earlier folder.
WalkLevel& PushLevel(TreeWalk& Walk) {
    // Made counts the records ever allocated and Depth the ones in use. Records past Depth keep
    // their buffers for the next folder at that depth.
    if (Walk.Depth == Walk.Made) {
        auto* Grown =
            static_cast<WalkLevel*>(std::realloc(Walk.Levels, (Walk.Made + 1) * sizeof(WalkLevel)));
        if (Grown == nullptr) {
            std::abort();
        }
        Walk.Levels = Grown;
        Walk.Levels[Walk.Made++] = {};
    }
    return Walk.Levels[Walk.Depth++];
}

} // namespace

std::string_view ShownFolder(std::string_view Folder) {
    // "././src" gives "src", ".//a" gives "a", "." gives an empty name, and "/abs" stays as it is.
    while (Folder.starts_with("./")) {
        Folder.remove_prefix(2);
        while (Folder.starts_with("/")) {
            Folder.remove_prefix(1);
        }
    }
    return Folder == "." ? std::string_view() : Folder;
}

bool IsVersionControlFolder(std::string_view Name) {
    return Name == ".git" || Name == ".hg" || Name == ".svn";
}

void StartWalk(TreeWalk& Walk, std::string_view Root) {
    Walk.Depth = 0;
    // "src//" becomes "src"; a lone "/" stays. Pending makes the first NextInWalk read the root.
    while (Root.size() > 1 && Root.back() == '/') {
        Root.remove_suffix(1);
    }
    TextAssign(Walk.Path, ShownFolder(Root));
    Walk.Pending = true;
}

bool NextInWalk(TreeWalk& Walk, TreeEntry& Entry) {
    GrowingText& Path = Walk.Path;
    // Depth first: each folder's entries come in sorted order. A folder's path is left in Path
    // with Pending set, so the next round reads it and pushes its level before its parent's
    // remaining entries.
    for (;;) {
        if (Walk.Pending) {
            Walk.Pending = false;
            WalkLevel& Level = PushLevel(Walk);
            if (!ReadFolder(TextCString(Path), Level)) {
                // A folder that cannot be read is handed out as an Unreadable entry with its
                // errno, and its level is popped.
                --Walk.Depth;
                Entry = {Path.Size == 0 ? std::string_view(".") : TextView(Path),
                         EntryKind::Unreadable, errno};
                return true;
            }
            // PathLength is the folder's path plus one byte for the '/': "src" gives 4, so entries
            // become "src/x". "/" already ends in '/', and an empty path adds nothing.
            Level.PathLength = Path.Size;
            if (Path.Size != 0 && Path.Data[Path.Size - 1] != '/') {
                ++Level.PathLength;
            }
        }
        if (Walk.Depth == 0) {
            return false;
        }
        WalkLevel& Level = Walk.Levels[Walk.Depth - 1];
        // A finished folder is popped, and its parent goes on with its next entry.
        if (Level.Next == Level.Count) {
            --Walk.Depth;
            continue;
        }
        const char* Next = Level.Names.Data + OrderOf(Level)[Level.Next++];
        const char Kind = Next[0];
        std::string_view Name = Next + 1;
        // The folder's path and a '/' (there already after "/").
        TextReserve(Path, Level.PathLength);
        // Cuts Path back to this folder's prefix, overwriting whatever path a child folder left
        // there.
        Path.Size = Level.PathLength;
        if (Level.PathLength != 0) {
            Path.Data[Level.PathLength - 1] = '/';
        }
        if (Kind == FolderKind) {
            // Drops the '/' that was kept only for sorting.
            Name.remove_suffix(1);
            TextAppend(Path, Name);
            // Version control folders are never entered, and folders themselves are never handed
            // out as entries.
            if (!IsVersionControlFolder(Name)) {
                Walk.Pending = true;
            }
            continue;
        }
        TextAppend(Path, Name);
        Entry = {TextView(Path), static_cast<EntryKind>(Kind), 0};
        return true;
    }
}

void EndWalk(TreeWalk& Walk) {
    // Every record ever made is freed, including those past the current depth.
    for (size_t Index = 0; Index < Walk.Made; ++Index) {
        TextFree(Walk.Levels[Index].Names);
        TextFree(Walk.Levels[Index].Order);
    }
    std::free(Walk.Levels);
    TextFree(Walk.Path);
    Walk = {};
}

PathKind KindOfPath(const char* Path, int& Error) {
    struct stat Info;
    Error = 0;
    if (stat(Path, &Info) != 0) {
        Error = errno;
        // A missing path, or one under something that is not a folder, is Missing; any other
        // failure is Unreadable, with its errno in Error.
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
    const int Handle =
        open(Path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
    if (Handle < 0) {
        return -1;
    }
    const bool Known = fstat(Handle, &Info) == 0;
    if (!Known || !S_ISREG(Info.st_mode)) {
        // Anything but a regular file is refused with EINVAL.
        const int Error = Known ? EINVAL : errno;
        close(Handle);
        errno = Error;
        return -1;
    }
    // Blocking reads are restored once the file is known to be regular.
    fcntl(Handle, F_SETFL, fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    return Handle;
}
