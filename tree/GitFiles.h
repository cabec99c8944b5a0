// SPDX-License-Identifier: MIT
// The files of a folder as git sees them: tracked, and untracked unless an
// ignore file (.gitignore, .git/info/exclude, core.excludesFile) leaves them
// out, as `git ls-files --cached --others --exclude-standard` lists them.
// git runs without a shell, from an argument vector, with the file system
// monitor and the untracked cache off, since a repository's configuration
// may name a program to run; its list is read as it comes, one name at a
// time. Two lists are read side by side and merged, so the names come out
// in path order without being gathered first. Outside a work tree, or
// without git, the caller walks the folder instead (see WalkTree.h).
//
//   GitListing Listing = {};
//   GrowingText Why = {};
//   if (StartGitListing(Listing, "src", Why) == GitStart::Listing) {
//       std::string_view Path;
//       while (NextGitFile(Listing, Path)) { /* "src/a.c" */ }
//       if (!EndGitListing(Listing, Why)) { /* git failed: Why */ }
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/types.h>

#include "tree/GrowingText.h"

// One git process and what it has written.
struct GitStream {
    pid_t Child;
    int Out;          // its standard output, -1 once it ended
    int Err;          // its standard error, -1 once it ended
    GrowingText Data; // read and not yet handed out
    size_t Taken;     // bytes of Data handed out
    GrowingText Head; // the next name, when HasHead
    bool HasHead;
    GrowingText ErrText; // the start of what git said on standard error
    bool Failed;         // a read failed
};

// Two lists, each in path order, merged as they come: the tracked files
// and the others (git lists the two one after the other).
// Start it zeroed ({}); EndGitListing frees what it holds.
struct GitListing {
    GrowingText Prefix; // put before each name: the folder and '/', or nothing
    GitStream Tracked;
    GitStream Others;
    GrowingText Path; // the name handed out last, with the prefix
};

enum class GitStart : uint8_t {
    Listing,    // git lists the folder's files
    NoWorkTree, // the folder is not in a git work tree, or there is no git
    Failed,     // git failed; Why says what it said
};

// Runs git on Folder and waits for its first name.
GitStart StartGitListing(GitListing& Listing, std::string_view Folder, GrowingText& Why);

// The next file, in git's order (the paths' bytes), or false at the end.
// Path stays valid until the next call.
bool NextGitFile(GitListing& Listing, std::string_view& Path);

// Waits for git (stopping it when the list was not read to its end), frees
// what the listing holds, and tells whether git listed everything; Why says
// what went wrong. Also ends a listing that StartGitListing did not start.
bool EndGitListing(GitListing& Listing, GrowingText& Why);
