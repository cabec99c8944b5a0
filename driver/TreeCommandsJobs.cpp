// SPDX-License-Identifier: MIT
#include "driver/TreeCommandsJobs.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <unistd.h>

#include "driver/BlockIo.h"
#include "tree/GitFiles.h"
#include "tree/WalkTree.h"

namespace {

// Files in hand at once: found and not yet finished.
constexpr uint64_t RingSize = 64;
// Threads that judge files besides the main one, which helps too.
constexpr long MaxHelpers = 3;

// Where the next file comes from: the PATHs, and the folder being listed.
struct PathSource {
    std::span<const char* const> Paths;
    size_t Next;
    enum class From : uint8_t { Paths, Walk, Git } Mode;
    TreeWalk Walk;
    GitListing Git;
    const char* Folder; // being walked or listed
};

void Judged(FileJob& Job, FileVerdict Verdict, std::string_view Why, bool Say) {
    Job.Verdict = Verdict;
    if (Say) {
        AppendFileName(Job.Messages, Job.Path);
        Job.Messages += ": ";
        Job.Messages += Why;
        Job.Messages += '\n';
    }
}

// Fills Job with the next file, or a verdict already reached on a PATH
// (Judged set). False at the end.
bool NextFile(PathSource& Source, FileJob& Job, bool& Judge, bool Verbose) {
    Judge = false;
    for (;;) {
        if (Source.Mode == PathSource::From::Walk) {
            TreeEntry Entry;
            if (!NextInWalk(Source.Walk, Entry)) {
                EndWalk(Source.Walk);
                Source.Mode = PathSource::From::Paths;
                continue;
            }
            Job.Path.assign(Entry.Path);
            Job.Named = false;
            if (Entry.Kind != EntryKind::File) {
                Judge = true;
                if (Entry.Kind == EntryKind::Unreadable) {
                    Judged(Job, FileVerdict::Failed,
                           std::string("Unable to read the folder: ") + std::strerror(Entry.Error),
                           true);
                } else {
                    Judged(Job, FileVerdict::Skipped,
                           Entry.Kind == EntryKind::Link ? "A symbolic link; skipped."
                                                         : "Not a regular file; skipped.",
                           Verbose);
                }
            }
            return true;
        }
        if (Source.Mode == PathSource::From::Git) {
            std::string_view Path;
            if (NextGitFile(Source.Git, Path)) {
                Job.Path.assign(Path);
                Job.Named = false;
                return true;
            }
            Source.Mode = PathSource::From::Paths;
            std::string Why;
            if (!EndGitListing(Source.Git, Why)) {
                Job.Path = Source.Folder;
                Judge = true;
                Judged(Job, FileVerdict::Failed, "git could not list the files: " + Why, true);
                return true;
            }
            continue;
        }
        if (Source.Next == Source.Paths.size()) {
            return false;
        }
        const char* Path = Source.Paths[Source.Next++];
        Job.Path = Path;
        Job.Named = true;
        int Error = 0;
        switch (KindOfPath(Path, Error)) {
        case PathKind::Folder: {
            Source.Folder = Path;
            std::string Why;
            switch (StartGitListing(Source.Git, Path, Why)) {
            case GitStart::Listing:
                Source.Mode = PathSource::From::Git;
                continue;
            case GitStart::NoWorkTree:
                StartWalk(Source.Walk, Path);
                Source.Mode = PathSource::From::Walk;
                continue;
            default:
                Judge = true;
                Judged(Job, FileVerdict::Failed, "git could not list the files: " + Why, true);
                return true;
            }
        }
        case PathKind::Missing:
            Judge = true;
            Judged(Job, FileVerdict::Failed, "No such file or folder.", true);
            return true;
        case PathKind::Unreadable:
            Judge = true;
            Judged(Job, FileVerdict::Failed, std::strerror(Error), true);
            return true;
        default:
            return true;
        }
    }
}

struct JobRing {
    const TreeSettings* Settings;
    FileJob Jobs[RingSize];
    bool Done[RingSize];
    uint64_t Found;    // jobs filled in
    uint64_t Claimed;  // jobs taken by a thread
    uint64_t Finished; // jobs finished by the main thread
    bool NoMore;
    pthread_mutex_t Lock;
    pthread_cond_t HelperWake;
    pthread_cond_t MainWake;
};

struct Helper {
    JobRing* Ring;
    std::unique_ptr<FileWorker> Worker;
    pthread_t Thread;
};

void* RunHelper(void* Argument) {
    Helper& Self = *static_cast<Helper*>(Argument);
    JobRing& Ring = *Self.Ring;
    pthread_mutex_lock(&Ring.Lock);
    for (;;) {
        if (Ring.Claimed < Ring.Found) {
            const uint64_t Index = Ring.Claimed++ % RingSize;
            pthread_mutex_unlock(&Ring.Lock);
            ProcessFile(*Self.Worker, Ring.Jobs[Index]);
            pthread_mutex_lock(&Ring.Lock);
            Ring.Done[Index] = true;
            pthread_cond_signal(&Ring.MainWake);
        } else if (Ring.NoMore) {
            break;
        } else {
            pthread_cond_wait(&Ring.HelperWake, &Ring.Lock);
        }
    }
    pthread_mutex_unlock(&Ring.Lock);
    return nullptr;
}

void WriteText(const Platform& Sys, int Handle, std::string& Text) {
    if (!Text.empty()) {
        WriteBlock(Sys, Handle, reinterpret_cast<const uint8_t*>(Text.data()),
                   static_cast<uint32_t>(Text.size()));
        Text.clear();
    }
}

// Writes what the job found, in place for fix, and counts it.
void FinishJob(FileWorker& Worker, FileJob& Job, std::atomic<uint64_t>& Held,
               TreeCounts& Counts) {
    const Platform& Sys = *Worker.Sys;
    if (Worker.Settings->Fix && Job.Verdict == FileVerdict::Changed) {
        if (!WriteConverted(Worker, Job)) {
            Job.Verdict = FileVerdict::Failed;
        }
        if (!Job.Large) {
            Held.fetch_sub(Job.Converted.size());
        }
        std::string().swap(Job.Converted);
    }
    switch (Job.Verdict) {
    case FileVerdict::Changed:
        ++Counts.Converted;
        break;
    case FileVerdict::Unchanged:
        ++Counts.Unchanged;
        break;
    case FileVerdict::Skipped:
        ++Counts.Skipped;
        break;
    case FileVerdict::Failed:
        ++Counts.Failed;
        break;
    default:
        break;
    }
    WriteText(Sys, STDOUT_FILENO, Job.Report);
    WriteText(Sys, STDERR_FILENO, Job.Messages);
}

} // namespace

bool RunTreeJobs(const Platform& Sys, const TreeSettings& Settings, const RuleSource& Rules,
                 std::span<const char* const> Paths, TreeCounts& Counts) {
    std::atomic<uint64_t> Held{0};
    auto Main = std::make_unique<FileWorker>();
    if (!StartWorker(*Main, Sys, Settings, Held)) {
        EndWorker(*Main);
        return false;
    }
    auto Ring = std::make_unique<JobRing>();
    Ring->Settings = &Settings;
    pthread_mutex_init(&Ring->Lock, nullptr);
    pthread_cond_init(&Ring->HelperWake, nullptr);
    pthread_cond_init(&Ring->MainWake, nullptr);

    // Helpers that cannot be started leave the work to the others.
    const long Processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long Wanted = Processors > MaxHelpers + 1 ? MaxHelpers : Processors - 1;
    Helper Helpers[MaxHelpers];
    long Started = 0;
    for (long Index = 0; Index < Wanted; ++Index) {
        Helper& One = Helpers[Started];
        One.Ring = Ring.get();
        One.Worker = std::make_unique<FileWorker>();
        if (!StartWorker(*One.Worker, Sys, Settings, Held) ||
            pthread_create(&One.Thread, nullptr, RunHelper, &One) != 0) {
            EndWorker(*One.Worker);
            break;
        }
        ++Started;
    }

    PathSource Source = {Paths, 0, PathSource::From::Paths, {}, {}, nullptr};
    bool SourceEnded = false;
    pthread_mutex_lock(&Ring->Lock);
    for (;;) {
        if (!SourceEnded && Ring->Found - Ring->Finished < RingSize) {
            // The slot is the main thread's until Found counts it.
            pthread_mutex_unlock(&Ring->Lock);
            FileJob& Job = Ring->Jobs[Ring->Found % RingSize];
            Job.Report.clear();
            Job.Messages.clear();
            bool Judge = false;
            SourceEnded = !NextFile(Source, Job, Judge, Settings.Verbose);
            if (!SourceEnded && !Judge) {
                Job.RuleWhy.clear();
                Rules.RuleFor(Rules.Context, Job.Path, Job.Rule, Job.RuleWhy);
            }
            Job.Judged = Judge;
            pthread_mutex_lock(&Ring->Lock);
            if (!SourceEnded) {
                const uint64_t Index = Ring->Found++ % RingSize;
                Ring->Done[Index] = false;
                pthread_cond_signal(&Ring->HelperWake);
            }
            continue;
        }
        if (Ring->Finished == Ring->Found) {
            if (SourceEnded) {
                break;
            }
            continue;
        }
        const uint64_t Oldest = Ring->Finished % RingSize;
        if (Ring->Done[Oldest]) {
            pthread_mutex_unlock(&Ring->Lock);
            FinishJob(*Main, Ring->Jobs[Oldest], Held, Counts);
            pthread_mutex_lock(&Ring->Lock);
            ++Ring->Finished;
        } else if (Ring->Claimed < Ring->Found) {
            const uint64_t Index = Ring->Claimed++ % RingSize;
            pthread_mutex_unlock(&Ring->Lock);
            ProcessFile(*Main, Ring->Jobs[Index]);
            pthread_mutex_lock(&Ring->Lock);
            Ring->Done[Index] = true;
        } else {
            pthread_cond_wait(&Ring->MainWake, &Ring->Lock);
        }
    }
    Ring->NoMore = true;
    pthread_cond_broadcast(&Ring->HelperWake);
    pthread_mutex_unlock(&Ring->Lock);
    for (long Index = 0; Index < Started; ++Index) {
        pthread_join(Helpers[Index].Thread, nullptr);
        EndWorker(*Helpers[Index].Worker);
    }
    EndWorker(*Main);
    pthread_mutex_destroy(&Ring->Lock);
    pthread_cond_destroy(&Ring->HelperWake);
    pthread_cond_destroy(&Ring->MainWake);
    return true;
}
