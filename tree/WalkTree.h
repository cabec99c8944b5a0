// SPDX-License-Identifier: MIT
// Every file below a folder, one at a time, in a stable order: the order of
// the paths' bytes, as git lists them. Symbolic links are reported, never
// followed; .git, .hg and .svn are never entered. The walk keeps its own
// stack of folders, so a deep tree needs no deep call stack; it holds the
// sorted names of each folder on the way down, nothing of the folders done.
// File names are bytes as the system gives them; nothing is assumed of them.
//
//   TreeWalk Walk = {};
//   StartWalk(Walk, "src");
//   TreeEntry Entry;
//   while (NextInWalk(Walk, Entry)) {
//       if (Entry.Kind == EntryKind::File) { /* Entry.Path: "src/a/b.c" */ }
//   }
//   EndWalk(Walk);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/stat.h>

#include "tree/GrowingText.h"

enum class EntryKind : uint8_t {
    File,       // a regular file
    Link,       // a symbolic link, to whatever it leads
    Other,      // a device, FIFO or socket
    Unreadable, // a folder that could not be read; Error tells why
};

struct TreeEntry {
    std::string_view Path; // valid until the next call
    EntryKind Kind;
    int Error; // errno, for Unreadable
};

// One folder on the way down: its entries, sorted, and the next one to take.
// Names holds each entry as its kind (an EntryKind, or Folder), its name
// and a NUL; Order the offsets (uint32_t) of the entries in path order.
struct WalkLevel {
    GrowingText Names;
    GrowingText Order;
    size_t Count;
    size_t Next;
    size_t PathLength; // of the folder's path, its '/' included
};

// Walk state: fixed in size but for the levels and the path. Start it
// zeroed ({}); EndWalk frees what it holds.
struct TreeWalk {
    WalkLevel* Levels; // Depth in use, Made set up (their buffers kept)
    size_t Depth;
    size_t Made;
    GrowingText Path;
    // A folder still to be read: Path was just set to it.
    bool Pending;
};

// A folder's name as the paths below it show it: "./src" and ".//src" as
// "src"; ".", "./" and "" as nothing.
std::string_view ShownFolder(std::string_view Folder);

// Whether a folder of this name is never entered.
bool IsVersionControlFolder(std::string_view Name);

// Starts the walk of the folder Root. Paths come out as Root, '/', and the
// path below it (no "./" in front when Root is ".").
void StartWalk(TreeWalk& Walk, std::string_view Root);

// The next entry in path order, or false at the end.
bool NextInWalk(TreeWalk& Walk, TreeEntry& Entry);

void EndWalk(TreeWalk& Walk);

// What a path is, once symbolic links are followed (Link is never the
// answer: a link that leads nowhere is Missing).
enum class PathKind : uint8_t { Missing, Folder, File, Link, Other, Unreadable };
PathKind KindOfPath(const char* Path, int& Error);

// Opens a file of the tree for reading: a regular file, not through a
// symbolic link at its end unless FollowLink. Fills Info from the open file.
// Returns the handle, or -1 with errno set (ELOOP for a link not followed,
// EINVAL for something that is not a regular file).
int OpenTreeFile(const char* Path, bool FollowLink, struct stat& Info);
