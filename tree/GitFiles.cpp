// SPDX-License-Identifier: MIT
#include "tree/GitFiles.h"

#include "tree/WalkTree.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that git gets the run's own environment.
extern char** environ;

namespace {

// Each read of git's standard output asks for up to this many bytes, and Data is grown by as much
// before it.
constexpr size_t ReadSize = 64 * 1024;
// Enough of git's message to tell the user what it said.
constexpr size_t ErrTextLimit = 1024;

// Sets the handle to -1 after closing it, so the "ended" tests (Out < 0, Err >= 0) see it as ended
// and a second call does nothing.
void CloseHandle(int& Handle) {
    if (Handle >= 0) {
        close(Handle);
        Handle = -1;
    }
}

// Only a chunk that arrives while ErrText is under the limit is kept, and it is kept whole. At
// 1000 bytes, a 4096-byte chunk brings ErrText to 5096, and nothing after it is kept.
void KeepErrText(GitStream& Stream, const char* Chunk, ssize_t Got) {
    if (Stream.ErrText.Size < ErrTextLimit) {
        TextAppend(Stream.ErrText, {Chunk, static_cast<size_t>(Got)});
    }
}

// Reads what git has written, standard error too (so that a full error pipe
// never holds git up), until something arrives on standard output or both
// end. False when a read fails.
bool ReadMore(GitStream& Stream) {
    // The loop ends only when Out closes at end of file, which returns true with no new bytes;
    // callers tell the end by finding no further NUL.
    while (Stream.Out >= 0) {
        pollfd Wait[2] = {{Stream.Out, POLLIN, 0}, {Stream.Err, POLLIN, 0}};
        // Once standard error has ended, only standard output is watched.
        const int Count = Stream.Err >= 0 ? 2 : 1;
        // A timeout of -1 waits as long as git takes.
        if (poll(Wait, static_cast<nfds_t>(Count), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        char Chunk[4096];
        // Any event counts, hang-up and error included: the read then returns 0 or fails and Err
        // is closed, except on EINTR, which leaves it for the next round.
        if (Count == 2 && Wait[1].revents != 0) {
            const ssize_t Got = read(Stream.Err, Chunk, sizeof Chunk);
            if (Got > 0) {
                KeepErrText(Stream, Chunk, Got);
            } else if (Got == 0 || errno != EINTR) {
                CloseHandle(Stream.Err);
            }
        }
        // Only standard error had something: poll again.
        if (Wait[0].revents == 0) {
            continue;
        }
        // Bytes already handed out are dropped before growing, so Data holds only the unread tail
        // rather than the whole list. Head is a copy, so moving Data does not disturb it.
        if (Stream.Taken != 0) {
            TextDropFront(Stream.Data, Stream.Taken);
            Stream.Taken = 0;
        }
        TextReserve(Stream.Data, Stream.Data.Size + ReadSize);
        const ssize_t Got = read(Stream.Out, Stream.Data.Data + Stream.Data.Size, ReadSize);
        // A failed read adds nothing; the checks below then decide whether to retry or stop.
        Stream.Data.Size += Got > 0 ? static_cast<size_t>(Got) : 0;
        if (Got > 0) {
            return true;
        }
        if (Got < 0 && errno == EINTR) {
            continue;
        }
        // Got == 0 is end of file: Out closes and the loop ends with true. Any other failure
        // closes Out and returns false.
        CloseHandle(Stream.Out);
        if (Got < 0) {
            return false;
        }
    }
    return true;
}

// Moves the stream's next name into Head, reading as needed.
void Advance(GitStream& Stream) {
    for (;;) {
        const std::string_view Data = TextView(Stream.Data);
        // With -z, git ends every name with a NUL, so a name is complete only once its NUL has
        // been read.
        const size_t End = Data.find('\0', Stream.Taken);
        if (End != std::string_view::npos) {
            // Copied into Head so that a later TextDropFront cannot move the bytes the caller
            // sees.
            TextAssign(Stream.Head, TextSlice(Data, Stream.Taken, End - Stream.Taken));
            Stream.Taken = End + 1;
            Stream.HasHead = true;
            return;
        }
        // Bytes of an unfinished name stay in Data after Taken. If the stream ends without their
        // NUL, they are never handed out, and EndStream then finds Taken short of Data.Size.
        Stream.HasHead = false;
        if (Stream.Out < 0 || Stream.Failed) {
            return;
        }
        // A read failure marks the stream and closes Out, so the next round returns with no head.
        if (!ReadMore(Stream)) {
            Stream.Failed = true;
            CloseHandle(Stream.Out);
        }
    }
}

// Starts git ls-files with the options Which on Folder; false when git
// cannot be run at all.
bool StartStream(GitStream& Stream, const char* Folder, std::initializer_list<const char*> Which) {
    // Every field is reset before anything can fail, so EndStream works on a stream whose start
    // failed.
    Stream.Child = -1;
    Stream.Out = -1;
    Stream.Err = -1;
    TextClear(Stream.Data);
    Stream.Taken = 0;
    Stream.HasHead = false;
    TextClear(Stream.ErrText);
    Stream.Failed = false;
    int OutPipe[2];
    int ErrPipe[2];
    // Close-on-exec keeps the parent's read ends out of git. The dup2 copies onto descriptors 1
    // and 2 do not carry the flag.
    if (pipe2(OutPipe, O_CLOEXEC) != 0) {
        return false;
    }
    if (pipe2(ErrPipe, O_CLOEXEC) != 0) {
        close(OutPipe[0]);
        close(OutPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // Standard input comes from /dev/null, so git never waits on the run's input.
    posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, OutPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, ErrPipe[1], STDERR_FILENO);
    // The run may ignore SIGPIPE; git is to get the usual handling.
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Defaults;
    sigemptyset(&Defaults);
    sigaddset(&Defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&Attributes, &Defaults);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF);
    // Sixteen slots: nine fixed arguments, the options in Which (two in each call here), and the
    // closing null. With -C, git runs in Folder, so the names it lists are relative to Folder.
    const char* Args[16] = {
        "git",      "-c", "core.fsmonitor=false", "-c", "core.untrackedCache=false", "-C", Folder,
        "ls-files", "-z"};
    size_t Count = 9;
    for (const char* Option : Which) {
        Args[Count++] = Option;
    }
    Args[Count] = nullptr;
    // posix_spawnp looks git up on PATH.
    const int Spawned = posix_spawnp(&Stream.Child, "git", &Actions, &Attributes,
                                     const_cast<char* const*>(Args), environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
    // The parent drops its copies of the write ends; otherwise reading would never see end of file
    // after git exits.
    close(OutPipe[1]);
    close(ErrPipe[1]);
    Stream.Out = OutPipe[0];
    Stream.Err = ErrPipe[0];
    // Child is set to -1 so EndStream neither signals nor waits on a process that never started.
    if (Spawned != 0) {
        Stream.Child = -1;
        CloseHandle(Stream.Out);
        CloseHandle(Stream.Err);
        return false;
    }
    return true;
}

// Waits for the stream's git; false with Why set when it did not list
// everything.
bool EndStream(GitStream& Stream, GrowingText& Why) {
    // Complete means git's output was read to its end and every name was handed out. Otherwise the
    // caller stopped early or a read failed, and git is sent SIGTERM.
    const bool Complete = Stream.Out < 0 && !Stream.HasHead && Stream.Taken == Stream.Data.Size;
    if (!Complete && Stream.Child > 0) {
        kill(Stream.Child, SIGTERM);
    }
    CloseHandle(Stream.Out);
    // Standard error is drained to its end only after a complete read, to catch git's whole
    // message. A stopped git is not read from.
    while (Stream.Err >= 0 && Complete) {
        char Chunk[4096];
        const ssize_t Got = read(Stream.Err, Chunk, sizeof Chunk);
        if (Got > 0) {
            KeepErrText(Stream, Chunk, Got);
        } else if (Got == 0 || errno != EINTR) {
            break;
        }
    }
    CloseHandle(Stream.Err);
    int Status = 0;
    if (Stream.Child > 0) {
        // waitpid is retried on EINTR so the child is always reaped.
        while (waitpid(Stream.Child, &Status, 0) < 0 && errno == EINTR) {
        }
        Stream.Child = -1;
    }
    // A stream the caller stopped early counts as listed, whatever the SIGTERM made of its status.
    // A stream never started has Child -1 and Status 0, which reads as exit 0, so it counts as
    // listed too.
    const bool Listed =
        !Stream.Failed && (!Complete || (WIFEXITED(Status) && WEXITSTATUS(Status) == 0));
    if (Stream.Failed) {
        TextAssign(Why, "reading git's list failed");
    } else if (!Listed) {
        const std::string_view Said = TextView(Stream.ErrText);
        // Only the first line of what git said.
        TextAssign(Why, Said.empty() ? std::string_view("git ls-files failed")
                                     : TextSlice(Said, 0, Said.find('\n')));
    }
    return Listed;
}

// Waits for both git processes; Why tells why the first that failed did.
void EndBothStreams(GitListing& Listing, GrowingText& Why, bool& Listed, bool& OthersListed) {
    // Both streams are always ended, even when the tracked one failed. Why keeps the tracked
    // stream's reason and takes the others' only when the tracked list succeeded.
    GrowingText OthersWhy = {};
    Listed = EndStream(Listing.Tracked, Why);
    OthersListed = EndStream(Listing.Others, OthersWhy);
    if (Listed && !OthersListed) {
        TextAssign(Why, TextView(OthersWhy));
    }
    TextFree(OthersWhy);
}

} // namespace

GitStart StartGitListing(GitListing& Listing, std::string_view Folder, GrowingText& Why) {
    GrowingText& FolderName = Listing.Path;
    // Path holds the folder name for starting git here, and is reused later for the paths handed
    // out.
    TextAssign(FolderName, Folder.empty() ? std::string_view(".") : Folder);
    TextClear(Listing.Prefix);
    // "./src" gives the prefix "src/", "src/" stays "src/", and "." gives none.
    const std::string_view Shown = ShownFolder(TextView(FolderName));
    if (!Shown.empty()) {
        TextAssign(Listing.Prefix, Shown);
        if (Shown.back() != '/') {
            TextAppendByte(Listing.Prefix, '/');
        }
    }
    // The others' handles are set to -1 before anything can fail, so ending a listing whose
    // tracked start failed touches no stale handles.
    Listing.Others.Child = -1;
    Listing.Others.Out = -1;
    Listing.Others.Err = -1;
    if (!StartStream(Listing.Tracked, TextCString(FolderName), {"--cached", "--deduplicate"})) {
        // No git to run: every file below counts.
        return GitStart::NoWorkTree;
    }
    if (!StartStream(Listing.Others, TextCString(FolderName), {"--others", "--exclude-standard"})) {
        // Saved first, because EndStream's close and waitpid calls may change errno.
        const int Error = errno;
        GrowingText Ignored = {};
        EndStream(Listing.Tracked, Ignored);
        TextFree(Ignored);
        TextAssign(Why, std::strerror(Error));
        return GitStart::Failed;
    }
    // Blocks until each git has written its first name or ended.
    Advance(Listing.Tracked);
    Advance(Listing.Others);
    if (Listing.Tracked.HasHead || Listing.Others.HasHead) {
        return GitStart::Listing;
    }
    // Nothing listed: an empty work tree, or none at all.
    bool Listed = false;
    bool OthersListed = false;
    // Both lists ended empty. If both git runs succeeded, this is an empty work tree, and the
    // listing still counts.
    EndBothStreams(Listing, Why, Listed, OthersListed);
    if (Listed && OthersListed) {
        return GitStart::Listing;
    }
    // Git's message on the tracked stream tells a folder outside any work tree apart from other
    // failures.
    if (TextView(Listing.Tracked.ErrText).find("not a git repository") != std::string_view::npos) {
        return GitStart::NoWorkTree;
    }
    return GitStart::Failed;
}

bool NextGitFile(GitListing& Listing, std::string_view& Path) {
    GitStream& Tracked = Listing.Tracked;
    GitStream& Others = Listing.Others;
    GitStream* Next = nullptr;
    // The smaller head comes first, with ties going to Tracked. string_view compares the bytes as
    // unsigned, which matches strcmp's order in the folder walk.
    if (Tracked.HasHead && Others.HasHead) {
        Next = TextView(Tracked.Head) <= TextView(Others.Head) ? &Tracked : &Others;
    } else if (Tracked.HasHead) {
        Next = &Tracked;
    } else if (Others.HasHead) {
        Next = &Others;
    } else {
        return false;
    }
    // The prefix and name are built into Listing.Path, which the next call overwrites; that is why
    // Path lasts only until then.
    TextAssign(Listing.Path, TextView(Listing.Prefix));
    TextAppend(Listing.Path, TextView(Next->Head));
    Path = TextView(Listing.Path);
    // Advance comes after the copy because it overwrites Head.
    Advance(*Next);
    return true;
}

bool EndGitListing(GitListing& Listing, GrowingText& Why) {
    bool Listed = false;
    bool OthersListed = false;
    EndBothStreams(Listing, Why, Listed, OthersListed);
    // The buffers are freed only after EndBothStreams has copied any message into Why.
    for (GitStream* Stream : {&Listing.Tracked, &Listing.Others}) {
        TextFree(Stream->Data);
        TextFree(Stream->Head);
        TextFree(Stream->ErrText);
    }
    TextFree(Listing.Prefix);
    TextFree(Listing.Path);
    return Listed && OthersListed;
}
