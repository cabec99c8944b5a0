// SPDX-License-Identifier: MIT
#include "driver/TreeCommandsJobs.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "driver/BlockIo.h"
#include "platform/Reason.h"
#include "tree/GitFiles.h"
#include "tree/WalkTree.h"

namespace {

// Files in hand at once: found and not yet finished.
constexpr uint64_t RingSize = 64;
// Threads that judge files besides the main one, which helps too.
constexpr long MaxHelpers = 3;

// Where the next file comes from: the PATHs, and the folder being listed.
struct PathSource {
    // Next indexes the next PATH. Mode says whether files come from PATHs, a walk or a git
    // listing; Walk and Git are in use only in their own modes.
    std::span<const char* const> Paths;
    size_t Next;
    enum class From : uint8_t { Paths, Walk, Git } Mode;
    TreeWalk Walk;
    GitListing Git;
    // Points into Paths, and names the job when git fails on this folder.
    const char* Folder; // being walked or listed
    GrowingText Why;    // what git said when it failed
};

// Sets the verdict and, only when Say is true, adds one message line. Failures always pass true,
// while skips pass the Verbose setting.
void Judged(FileJob& Job, FileVerdict Verdict, std::string_view Why, bool Say,
            std::string_view More = {}) {
    Job.Verdict = Verdict;
    if (Say) {
        AppendFileName(Job.Messages, TextView(Job.Path));
        TextAppend(Job.Messages, ": ");
        TextAppend(Job.Messages, Why);
        TextAppend(Job.Messages, More);
        TextAppendByte(Job.Messages, '\n');
    }
}

// Fills Job with the next file, or a verdict already reached on a PATH
// (Judged set). False at the end.
bool NextFile(PathSource& Source, FileJob& Job, bool& Judge, bool Verbose) {
    Judge = false;
    // A folder switches Mode and loops; an ended walk or listing falls back to the remaining
    // PATHs.
    for (;;) {
        if (Source.Mode == PathSource::From::Walk) {
            TreeEntry Entry;
            if (!NextInWalk(Source.Walk, Entry)) {
                EndWalk(Source.Walk);
                Source.Mode = PathSource::From::Paths;
                continue;
            }
            TextAssign(Job.Path, Entry.Path);
            Job.Named = false;
            // Entries that are not plain files get their verdict here, so no thread ever opens
            // them.
            if (Entry.Kind != EntryKind::File) {
                Judge = true;
                if (Entry.Kind == EntryKind::Unreadable) {
                    char Room[ReasonRoom];
                    Judged(Job, FileVerdict::Failed, "Unable to read the folder.", true,
                           DescribeReason(Entry.Error, Room));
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
                TextAssign(Job.Path, Path);
                Job.Named = false;
                return true;
            }
            Source.Mode = PathSource::From::Paths;
            // EndGitListing reports whether git succeeded. On failure, one Failed job named after
            // the folder follows any files already listed.
            const bool Listed = EndGitListing(Source.Git, Source.Why);
            if (!Listed) {
                TextAssign(Job.Path, Source.Folder);
                Judge = true;
                Judged(Job, FileVerdict::Failed, "git could not list the files: ", true,
                       TextView(Source.Why));
                return true;
            }
            continue;
        }
        if (Source.Next == Source.Paths.size()) {
            return false;
        }
        const char* Path = Source.Paths[Source.Next++];
        TextAssign(Job.Path, Path);
        Job.Named = true;
        int Error = 0;
        switch (KindOfPath(Path, Error)) {
        case PathKind::Folder: {
            Source.Folder = Path;
            // git is tried first; only a folder outside any work tree is walked, and any other
            // start outcome fails the folder.
            const GitStart Started = StartGitListing(Source.Git, Path, Source.Why);
            if (Started == GitStart::Listing) {
                Source.Mode = PathSource::From::Git;
                continue;
            }
            // The listing that never started is ended before walking or reporting.
            EndGitListing(Source.Git, Source.Why);
            if (Started == GitStart::NoWorkTree) {
                StartWalk(Source.Walk, Path);
                Source.Mode = PathSource::From::Walk;
                continue;
            }
            Judge = true;
            Judged(Job, FileVerdict::Failed, "git could not list the files: ", true,
                   TextView(Source.Why));
            return true;
        }
        case PathKind::Missing:
            Judge = true;
            Judged(Job, FileVerdict::Failed, "No such file or folder.", true);
            return true;
        case PathKind::Unreadable:
            Judge = true;
            char Room[ReasonRoom];
            Judged(Job, FileVerdict::Failed, "Unable to read it.", true, DescribeReason(Error, Room));
            return true;
        // Other kinds, such as a file, return with Judge false; they are given a rule and opened
        // by ProcessFile, which skips them if they are not regular.
        default:
            return true;
        }
    }
}

// Found, Claimed and Finished only grow, and a job's slot is its count modulo RingSize. Finished
// <= Claimed <= Found holds, and Found - Finished never passes RingSize. Done is guarded by Lock:
// it is cleared when a slot is found and set when the slot is processed.
struct JobRing {
    const TreeSettings* Settings;
    FileJob Jobs[RingSize];
    bool Done[RingSize];
    uint64_t Found;    // jobs filled in
    uint64_t Claimed;  // jobs taken by a thread
    uint64_t Finished; // jobs finished by the main thread
    bool NoMore;
    pthread_mutex_t Lock;
    // HelperWake signals a new job or the end of the run; MainWake signals a processed job.
    pthread_cond_t HelperWake;
    pthread_cond_t MainWake;
};

struct Helper {
    JobRing* Ring;
    FileWorker* Worker;
    pthread_t Thread;
};

// Holds the lock except while processing. It claims jobs in found order, signals the main thread
// after each one, and exits only when nothing is left to claim and NoMore is set.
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
            // Waits for a new job or for NoMore.
            pthread_cond_wait(&Ring.HelperWake, &Ring.Lock);
        }
    }
    pthread_mutex_unlock(&Ring.Lock);
    return nullptr;
}

// Writes Text on standard output or error; false when that failed. A
// reader of standard output that has gone (as after "| head") ends the run
// as it ends any filter.
bool WriteText(const Platform& Sys, int Handle, GrowingText& Text) {
    if (Text.Size == 0) {
        return true;
    }
    const WriteOutcome Outcome = WriteBlock(
        Sys, Handle, reinterpret_cast<const uint8_t*>(Text.Data), static_cast<uint32_t>(Text.Size));
    // The text is cleared whether or not the write worked, so the slot starts empty next time.
    TextClear(Text);
    // A broken pipe on standard error is not ended this way; it shows only in the return value.
    if (Outcome != WriteOutcome::Written && errno == EPIPE && Handle == STDOUT_FILENO) {
        Sys.EndByBrokenPipe();
    }
    return Outcome == WriteOutcome::Written;
}

// Writes what the job found, in place for fix, and counts it.
void FinishJob(FileWorker& Worker, FileJob& Job, std::atomic<uint64_t>& Held, TreeCounts& Counts) {
    const Platform& Sys = *Worker.Sys;
    // Runs on the main thread, one job at a time in found order, so files are written and reported
    // in path order.
    if (Worker.Settings->Fix && Job.Verdict == FileVerdict::Changed) {
        if (!WriteConverted(Worker, Job)) {
            Job.Verdict = FileVerdict::Failed;
        }
        // Gives back exactly the capacity JudgeFile added. A Large job was never charged, or its
        // charge was undone.
        if (!Job.Large) {
            Held.fetch_sub(Job.Converted.Capacity);
        }
        TextFree(Job.Converted);
    }
    // Gone is counted nowhere.
    switch (Job.Verdict) {
    case FileVerdict::Changed:
        ++Counts.Converted;
        break;
    case FileVerdict::Unchanged:
        ++Counts.Unchanged;
        break;
    case FileVerdict::Skipped:
        ++Counts.Skipped;
        Counts.NoRule += Job.NoRule ? 1 : 0;
        break;
    case FileVerdict::Failed:
        ++Counts.Failed;
        break;
    default:
        break;
    }
    // For example, reports ",{a}" and ",{b}" come out as "[{a},{b}", and the close after the loop
    // adds "\n]\n".
    if (Worker.Settings->Style == ReportStyle::Json && Job.Report.Size != 0 &&
        !Counts.JsonStarted) {
        // Each finding starts with a comma; the first opens the array.
        Job.Report.Data[0] = '[';
        Counts.JsonStarted = true;
    }
    if (!WriteText(Sys, STDOUT_FILENO, Job.Report)) {
        Counts.OutputFailed = true;
    }
    WriteText(Sys, STDERR_FILENO, Job.Messages);
}

// A record of zeroes on the heap (its texts empty), or nullptr.
template <typename Record> Record* ZeroedRecord() {
    return static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

// Frees the texts of every slot, used or not, then the ring itself.
void FreeRing(JobRing* Ring) {
    for (FileJob& Job : Ring->Jobs) {
        for (GrowingText* Text :
             {&Job.Path, &Job.RuleWhy, &Job.Report, &Job.Messages, &Job.Converted}) {
            TextFree(*Text);
        }
    }
    std::free(Ring);
}

} // namespace

bool RunTreeJobs(const Platform& Sys, const TreeSettings& Settings, const RuleSource& Rules,
                 std::span<const char* const> Paths, TreeCounts& Counts) {
    // Shared by the main worker and all helpers, so the HeldLimit budget covers the whole run.
    std::atomic<uint64_t> Held{0};
    FileWorker* Main = ZeroedRecord<FileWorker>();
    JobRing* Ring = ZeroedRecord<JobRing>();
    if (Main == nullptr || Ring == nullptr || !StartWorker(*Main, Sys, Settings, Held)) {
        if (Main != nullptr) {
            EndWorker(*Main);
        }
        std::free(Main);
        std::free(Ring);
        return false;
    }
    Ring->Settings = &Settings;
    pthread_mutex_init(&Ring->Lock, nullptr);
    pthread_cond_init(&Ring->HelperWake, nullptr);
    pthread_cond_init(&Ring->MainWake, nullptr);

    // Helpers that cannot be started leave the work to the others.
    const long Processors = sysconf(_SC_NPROCESSORS_ONLN);
    // One helper per processor beyond the main thread, at most MaxHelpers. For example, 8
    // processors give 3 helpers, 2 give 1, and 1 gives none; a sysconf failure of -1 makes Wanted
    // negative, so no helpers start.
    const long Wanted = Processors > MaxHelpers + 1 ? MaxHelpers : Processors - 1;
    Helper Helpers[MaxHelpers];
    long Started = 0;
    for (long Index = 0; Index < Wanted; ++Index) {
        // Started indexes the slot, so a failed start leaves no gap, and the first failure ends
        // the loop.
        Helper& One = Helpers[Started];
        One.Ring = Ring;
        One.Worker = ZeroedRecord<FileWorker>();
        if (One.Worker == nullptr) {
            break;
        }
        if (!StartWorker(*One.Worker, Sys, Settings, Held) ||
            pthread_create(&One.Thread, nullptr, RunHelper, &One) != 0) {
            EndWorker(*One.Worker);
            std::free(One.Worker);
            break;
        }
        ++Started;
    }

    PathSource Source = {Paths, 0, PathSource::From::Paths, {}, {}, nullptr, {}};
    bool SourceEnded = false;
    pthread_mutex_lock(&Ring->Lock);
    for (;;) {
        // A new job is found while the source has more and fewer than RingSize jobs are
        // unfinished. For example, with Found 70 and Finished 6, the ring is full and the main
        // thread finishes or processes jobs instead.
        if (!SourceEnded && Ring->Found - Ring->Finished < RingSize) {
            // The slot is the main thread's until Found counts it.
            pthread_mutex_unlock(&Ring->Lock);
            FileJob& Job = Ring->Jobs[Ring->Found % RingSize];
            // Cleared first because NextFile and RuleFor may write messages into them.
            TextClear(Job.Report);
            TextClear(Job.Messages);
            bool Judge = false;
            SourceEnded = !NextFile(Source, Job, Judge, Settings.Verbose);
            // Only files that got no verdict from NextFile ask for a rule.
            if (!SourceEnded && !Judge) {
                TextClear(Job.RuleWhy);
                Rules.RuleFor(Rules.Context, TextView(Job.Path), Job.Rule, Job.RuleWhy,
                              Job.Messages);
            }
            Job.Judged = Judge;
            pthread_mutex_lock(&Ring->Lock);
            // At the end nothing was filled, so Found stays as it is.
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
        // Jobs are finished strictly in found order, so output keeps path order even though
        // helpers finish out of order.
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
            // Woken by a helper that has finished a job.
            pthread_cond_wait(&Ring->MainWake, &Ring->Lock);
        }
    }
    // Set under the lock and broadcast, so every waiting helper wakes, finds no job and exits.
    Ring->NoMore = true;
    pthread_cond_broadcast(&Ring->HelperWake);
    pthread_mutex_unlock(&Ring->Lock);
    // Each thread is joined before its worker's buffers are released.
    for (long Index = 0; Index < Started; ++Index) {
        pthread_join(Helpers[Index].Thread, nullptr);
        EndWorker(*Helpers[Index].Worker);
        std::free(Helpers[Index].Worker);
    }
    // Only check prints JSON; "[]" stands for a run with no findings.
    if (Settings.Style == ReportStyle::Json && !Settings.Fix) {
        GrowingText End = {};
        TextAssign(End, Counts.JsonStarted ? "\n]\n" : "[]\n");
        if (!WriteText(Sys, STDOUT_FILENO, End)) {
            Counts.OutputFailed = true;
        }
        TextFree(End);
    }
    EndWorker(*Main);
    std::free(Main);
    pthread_mutex_destroy(&Ring->Lock);
    pthread_cond_destroy(&Ring->HelperWake);
    pthread_cond_destroy(&Ring->MainWake);
    FreeRing(Ring);
    EndWalk(Source.Walk);
    TextFree(Source.Why);
    return true;
}
