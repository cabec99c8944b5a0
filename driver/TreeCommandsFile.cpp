// SPDX-License-Identifier: MIT
#include "driver/TreeCommandsFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "driver/BlockIo.h"
#include "driver/TreeCommandsPieces.h"
#include "engines/Dispatch.h"
#include "platform/Reason.h"
#include "tree/TextFiles.h"
#include "tree/WalkTree.h"

namespace {

// A file larger than this is not held converted in memory by fix.
constexpr size_t LargeFile = 8 * 1024 * 1024;

// Appends exactly one line, "NAME: Text More", to Messages; More lets callers add a reason after
// the text without building a joined string first.
void Say(FileJob& Job, std::string_view Text, std::string_view More = {}) {
    AppendFileName(Job.Messages, TextView(Job.Path));
    TextAppend(Job.Messages, ": ");
    TextAppend(Job.Messages, Text);
    TextAppend(Job.Messages, More);
    TextAppendByte(Job.Messages, '\n');
}

// A failure the system gave a reason for: "NAME: Text (reason)".
void SayWhy(FileJob& Job, std::string_view Text, int Error) {
    // Room is a stack buffer handed to DescribeReason for the reason's text; the view it returns
    // is used only inside this call, while Room is still alive.
    char Room[ReasonRoom];
    Say(Job, Text, DescribeReason(Error, Room));
}

// The verdict is always Skipped, but the line is written only when Verbose is set, so a quiet run
// skips silently. JudgeFile passes true so that an over-long line is always reported.
void Skip(FileJob& Job, bool Verbose, std::string_view Why) {
    Job.Verdict = FileVerdict::Skipped;
    if (Verbose) {
        Say(Job, Why);
    }
}

// Frees the converted text of a job that will not be written.
void DropConverted(FileJob& Job) {
    TextFree(Job.Converted);
}

bool IsBlank(uint8_t Byte) {
    return Byte == ' ' || Byte == '\t';
}

// Compares the lines of In and Out (as many, line for line) and reports
// the lines that differ, or feeds every line to the diff.
void CompareLines(const FileRule& Rule, FileJob& Job, ReportStyle Style, DiffBuilder* Diff,
                  std::span<const uint8_t> In, std::span<const uint8_t> Out, uint64_t Line) {
    // InAt and OutAt walk the two texts in step, so the n-th line of In is paired with the n-th
    // line of Out; the loop runs over In's lines, and Line starts at the piece's first line
    // number.
    size_t InAt = 0;
    size_t OutAt = 0;
    for (; InAt < In.size(); ++Line) {
        const auto* InEnd =
            static_cast<const uint8_t*>(std::memchr(In.data() + InAt, '\n', In.size() - InAt));
        const auto* OutEnd =
            static_cast<const uint8_t*>(std::memchr(Out.data() + OutAt, '\n', Out.size() - OutAt));
        // A last line without a newline runs to the end of its span.
        const size_t InLength = InEnd == nullptr ? In.size() - InAt : InEnd - (In.data() + InAt);
        const size_t OutLength =
            OutEnd == nullptr ? Out.size() - OutAt : OutEnd - (Out.data() + OutAt);
        const std::string_view Old(reinterpret_cast<const char*>(In.data()) + InAt, InLength);
        const std::string_view New(reinterpret_cast<const char*>(Out.data()) + OutAt, OutLength);
        if (Diff != nullptr) {
            // The last flag is true only for an In line with no closing newline.
            DiffLine(*Diff, Old, New, InEnd == nullptr);
        } else if (Old != New) {
            // First ends as the length of the common prefix, so First + 1 is the 1-based column of
            // the first byte that differs; Old "\tx" against New "    x" gives First 0 and column
            // 1.
            size_t First = 0;
            while (First < Old.size() && First < New.size() && Old[First] == New[First]) {
                ++First;
            }
            // The change counts as indentation only when the first differing byte is a blank and
            // every byte before it is blank too. Old "a\tb" against New "a   b" gives First 1, and
            // Old[1] is a tab, but Old[0] is 'a', so the result is false.
            bool Indentation = First < Old.size() && IsBlank(static_cast<uint8_t>(Old[First]));
            for (size_t At = 0; At < First && Indentation; ++At) {
                Indentation = IsBlank(static_cast<uint8_t>(Old[At]));
            }
            AppendFinding(Job.Report, Style, TextView(Job.Path),
                          {Line, First + 1, Rule.ToTabs, Indentation, Rule.TabWidth});
        }
        // The + 1 steps over the newline. After a last line that has no newline, InAt passes
        // In.size() and the loop ends.
        InAt += InLength + 1;
        OutAt += OutLength + 1;
    }
}

// An Out that starts at the same address as In is taken as unchanged without comparing any bytes.
bool SameBytes(std::span<const uint8_t> In, std::span<const uint8_t> Out) {
    return In.data() == Out.data() ||
           (In.size() == Out.size() && std::memcmp(In.data(), Out.data(), In.size()) == 0);
}

// Gives the skip reason for a syntax whose blanks are meaningful; an empty result means the file
// is converted. Makefiles and YAML block only conversion to tabs, so converting them to spaces
// goes ahead.
std::string_view SyntaxSkip(TabSyntax Syntax, bool ToTabs) {
    switch (Syntax) {
    case TabSyntax::TabSeparated:
        return "Tab-separated values: tabs are data; skipped.";
    case TabSyntax::Patch:
        return "A patch: blanks are data; skipped.";
    case TabSyntax::Makefile:
        return ToTabs ? "A Makefile: a leading tab starts a recipe; skipped when indenting by tabs." : "";
    case TabSyntax::Yaml:
        return ToTabs ? "YAML: tabs may not indent; skipped when indenting by tabs." : "";
    default:
        return "";
    }
}

std::string_view LineTooLongText() {
    return "A line longer than 32767 columns; skipped.";
}

// What JudgeFile's taker needs.
struct Judging {
    FileJob* Job;
    const TreeSettings* Settings;
    DiffBuilder* Diff; // when a diff is wanted
    // Set by the first piece that differs, and kept for every later piece of the file.
    bool Changed;
};

// The taker that ConvertPieces calls for each piece; returning false stops the conversion.
bool JudgePiece(void* Context, std::span<const uint8_t> In, std::span<const uint8_t> Out,
                uint64_t Line, bool Last) {
    Judging& Judge = *static_cast<Judging*>(Context);
    FileJob& Job = *Judge.Job;
    const bool Same = SameBytes(In, Out);
    Judge.Changed = Judge.Changed || !Same;
    if (Judge.Settings->Fix) {
        // Once the held text plus this piece would pass LargeFile, what was gathered is freed and
        // nothing more is kept. For example, 8 MiB already held plus a 256 KiB piece marks the
        // file Large.
        if (!Job.Large && Job.Converted.Size + Out.size() > LargeFile) {
            Job.Large = true;
            DropConverted(Job);
        }
        if (!Job.Large) {
            TextAppend(Job.Converted, {reinterpret_cast<const char*>(Out.data()), Out.size()});
        }
        // A large file that changes is converted again as it is written.
        return !(Job.Large && Judge.Changed);
    }
    // A diff needs every line of a file that changes somewhere, for context.
    if (Judge.Diff != nullptr ? !(Same && Last && Line == 1) : !Same) {
        CompareLines(Job.Rule, Job, Judge.Settings->Style, Judge.Diff, In, Out, Line);
    }
    return true;
}

// Converts what is left of the job's file (see ConvertPieces), gathering
// findings, a diff, or the converted text.
void JudgeFile(FileWorker& Worker, FileJob& Job, int Handle, uint32_t Filled, bool Ended,
               TabSyntax Syntax) {
    const TreeSettings& Settings = *Worker.Settings;
    DiffBuilder Diff = {};
    // A diff is built only for check; fix never reports lines, it replaces files.
    const bool WantDiff = !Settings.Fix && Settings.Style == ReportStyle::Diff;
    if (WantDiff) {
        StartDiff(Diff, Job.Report, TextView(Job.Path));
    }
    Judging Judge = {&Job, &Settings, WantDiff ? &Diff : nullptr, false};
    const PieceOutcome Outcome =
        ConvertPieces(Worker, Handle, Filled, Ended, Syntax, Job.Rule, {JudgePiece, &Judge});
    const bool Changed = Judge.Changed;
    // errno is taken right after ConvertPieces, before EndDiff and FreeDiff run, so a read failure
    // is reported with its own reason.
    const int Error = errno;
    if (WantDiff) {
        EndDiff(Diff);
        FreeDiff(Diff);
    }
    // The partial findings or diff are cleared, so a failed or skipped file shows only its
    // message.
    if (Outcome == PieceOutcome::ReadFailed) {
        Job.Verdict = FileVerdict::Failed;
        TextClear(Job.Report);
        DropConverted(Job);
        SayWhy(Job, "Error reading the file.", Error);
        return;
    }
    if (Outcome == PieceOutcome::LineTooLong) {
        TextClear(Job.Report);
        DropConverted(Job);
        Skip(Job, true, LineTooLongText());
        return;
    }
    Job.Verdict = Changed ? FileVerdict::Changed : FileVerdict::Unchanged;
    // Converted text is kept only by fix, for a changed file that is not Large; check never
    // appends to it.
    if (!Changed || Job.Large) {
        DropConverted(Job);
    } else if (Settings.Fix) {
        // Held is charged the capacity, which is the memory actually taken, and FinishJob
        // subtracts the same amount after writing. fetch_add returns the earlier total: with 60
        // MiB held, a 5 MiB text makes 65 MiB, which passes HeldLimit, so the add is undone and
        // the file becomes Large.
        const uint64_t Size = Job.Converted.Capacity;
        if (Worker.Held->fetch_add(Size) + Size > HeldLimit) {
            Worker.Held->fetch_sub(Size);
            Job.Large = true;
            DropConverted(Job);
        }
    }
}

// What WriteConverted's taker needs.
struct Writing {
    const Platform* Sys;
    int Replacement;
    WriteOutcome Outcome;
};

// Writes each converted piece to the replacement and ignores the input and line number. The first
// failed write stops the conversion and leaves its outcome in Write.Outcome.
bool WritePiece(void* Context, std::span<const uint8_t>, std::span<const uint8_t> Out, uint64_t,
                bool) {
    Writing& Write = *static_cast<Writing*>(Context);
    Write.Outcome =
        WriteBlock(*Write.Sys, Write.Replacement, Out.data(), static_cast<uint32_t>(Out.size()));
    return Write.Outcome == WriteOutcome::Written;
}

} // namespace

bool StartWorker(FileWorker& Worker, const Platform& Sys, const TreeSettings& Settings,
                 std::atomic<uint64_t>& Held) {
    Worker.Sys = &Sys;
    Worker.Settings = &Settings;
    Worker.Held = &Held;
    // Each worker picks its two engines once. TableWidth 0 makes the first UseWidth build a table.
    Worker.Expand = BestEngine(0);
    Worker.Contract = BestEngine(ModeContract);
    Worker.TableWidth = 0;
    Worker.State = {};
    Worker.Piece = Sys.ObtainBuffer(PieceSize);
    Worker.OutSize = 2 * PieceSize;
    // Out starts at twice a piece, room for a piece that grows as it is converted.
    Worker.Out = static_cast<uint8_t*>(std::malloc(Worker.OutSize));
    // A false return may leave one buffer obtained; callers still call EndWorker on such a worker.
    return Worker.Piece != nullptr && Worker.Out != nullptr;
}

void EndWorker(FileWorker& Worker) {
    Worker.Sys->ReleaseBuffer(Worker.Piece, PieceSize);
    Worker.Piece = nullptr;
    std::free(Worker.Out);
    Worker.Out = nullptr;
}

void ProcessFile(FileWorker& Worker, FileJob& Job) {
    // A job that NextFile already judged has no file to open.
    if (Job.Judged) {
        return;
    }
    const bool Verbose = Worker.Settings->Verbose;
    // Job slots are reused from one file to the next, so the verdict and the fix state are reset
    // here.
    Job.Verdict = FileVerdict::Unchanged;
    Job.Large = false;
    TextClear(Job.Converted);
    Job.NoRule = false;
    // Named decides whether a symbolic link is followed. Seen is filled in here and later lets
    // WriteConverted tell whether the file changed.
    const int Handle = OpenTreeFile(TextCString(Job.Path), Job.Named, Job.Seen);
    if (Handle < 0) {
        const int Error = errno;
        // A listed file that vanished is Gone and not counted, but a vanished named path is a
        // failure. A link is a skip only when it was not named.
        if (Error == ENOENT && !Job.Named) {
            Job.Verdict = FileVerdict::Gone;
        } else if (Error == ELOOP && !Job.Named) {
            Skip(Job, Verbose, "A symbolic link; skipped.");
        } else if (Error == EINVAL) {
            Skip(Job, Verbose, "Not a regular file; skipped.");
        } else {
            Job.Verdict = FileVerdict::Failed;
            SayWhy(Job, "Unable to open the file.", Error);
        }
        return;
    }
    // The first piece: enough to tell text from binary and to find a #! line.
    uint32_t Filled = 0;
    // Only the first piece is read here; Ended is true when it held less than PieceSize, meaning
    // the whole file is already in hand.
    const bool Read = ReadBlock(*Worker.Sys, Handle, Worker.Piece, PieceSize, Filled);
    const bool Ended = Filled < PieceSize;
    const std::span<const uint8_t> Start(Worker.Piece, Filled);
    const TabSyntax Syntax = TabSyntaxOf(TextView(Job.Path), Start);
    Job.Syntax = Syntax;
    // The order of checks sets the message, so a binary file is reported as binary even when no
    // rule covers it.
    if (!Read) {
        Job.Verdict = FileVerdict::Failed;
        SayWhy(Job, "Error reading the file.", errno);
    } else if (LooksBinary(Start)) {
        Skip(Job, Verbose, "Binary file; skipped.");
    } else if (!Job.Rule.Known) {
        Job.NoRule = true;
        Skip(Job, Verbose, TextView(Job.RuleWhy));
    } else if (!SyntaxSkip(Syntax, Job.Rule.ToTabs).empty()) {
        Skip(Job, Verbose, SyntaxSkip(Syntax, Job.Rule.ToTabs));
    } else if (!UseWidth(Worker, Job.Rule.TabWidth)) {
        Job.Verdict = FileVerdict::Failed;
        Say(Job, "Bad tab width.");
    } else {
        // JudgeFile carries on from the piece already read, using Filled and Ended.
        JudgeFile(Worker, Job, Handle, Filled, Ended, Syntax);
    }
    // Reached on every path after a successful open, skips included.
    close(Handle);
}

bool WriteConverted(FileWorker& Worker, FileJob& Job) {
    const Platform& Sys = *Worker.Sys;
    int Original = -1;
    // The file is opened again because ProcessFile closed its handle.
    const OpenOutcome Opened = Sys.OpenOriginal(TextCString(Job.Path), Original);
    if (Opened != OpenOutcome::Opened) {
        SayWhy(Job, "Unable to open the file again to replace it.", errno);
        return false;
    }
    // Device, inode, size and modification time must all match what was read; otherwise the file
    // was edited or replaced since then, and writing would overwrite that change.
    auto SameFile = [&] {
        struct stat Now;
        return fstat(Original, &Now) == 0 && Now.st_dev == Job.Seen.st_dev &&
               Now.st_ino == Job.Seen.st_ino && Now.st_size == Job.Seen.st_size &&
               Now.st_mtim.tv_sec == Job.Seen.st_mtim.tv_sec &&
               Now.st_mtim.tv_nsec == Job.Seen.st_mtim.tv_nsec;
    };
    // Closes the original and records the reason. Error defaults to 0 for failures that have no
    // system cause.
    const auto Give = [&](std::string_view Why, int Error = 0) {
        Sys.CloseOriginal(Original);
        SayWhy(Job, Why, Error);
        return false;
    };
    const auto GiveWriteError = [&](int Error) {
        return Give(IsDiskFull(Error) ? "Ran out of space on disk writing output file."
                                      : "Error writing output file.",
                    Error);
    };
    if (!SameFile()) {
        return Give("Changed while being converted; left as it is.");
    }
    int Replacement = -1;
    if (!Sys.CreateReplacement(Replacement)) {
        return Give("Unable to create a new file beside it.", errno);
    }
    WriteOutcome Written = WriteOutcome::Written;
    // A text held in memory is written in one block; a Large file is read again from the start
    // (nothing filled, not ended) and converted straight into the replacement.
    if (!Job.Large) {
        Written = WriteBlock(Sys, Replacement, reinterpret_cast<const uint8_t*>(Job.Converted.Data),
                             static_cast<uint32_t>(Job.Converted.Size));
    } else {
        Writing Write = {&Sys, Replacement, WriteOutcome::Written};
        const PieceOutcome Outcome =
            ConvertPieces(Worker, Original, 0, false, Job.Syntax, Job.Rule, {WritePiece, &Write});
        Written = Write.Outcome;
        // Stopped is not treated as a failure here because WritePiece stops only after a failed
        // write, which Write.Outcome already records. Other outcomes, such as a read failure or an
        // over-long line, fail the write.
        if (Outcome != PieceOutcome::Completed && Outcome != PieceOutcome::Stopped) {
            Written = WriteOutcome::Failed;
        }
    }
    // errno is saved before DiscardOutput and CloseOutput can change it.
    const int Error = errno;
    // A change from here on is found by ReplaceOriginal, which looks at the
    // original as it was opened, and that was the file as it was read.
    if (Written != WriteOutcome::Written) {
        Sys.DiscardOutput();
        Sys.CloseOutput(Replacement);
        return GiveWriteError(Error);
    }
    // Only Replaced leaves the original handle open for the close below; every other outcome
    // returns through Give.
    switch (Sys.ReplaceOriginal(Original, Replacement)) {
    case ReplaceOutcome::Replaced:
        break;
    case ReplaceOutcome::OriginalChanged:
        return Give("Changed while being converted; left as it is.");
    case ReplaceOutcome::WriteFailed:
        return GiveWriteError(errno);
    default:
        return Give("Unable to replace it with the converted file.", errno);
    }
    Sys.CloseOriginal(Original);
    return true;
}
