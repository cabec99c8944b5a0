// SPDX-License-Identifier: MIT
#include "driver/TreeCommandsFile.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "driver/BlockIo.h"
#include "engines/Dispatch.h"
#include "tree/TextFiles.h"
#include "tree/WalkTree.h"

namespace {

// A file larger than this is not held converted in memory by fix.
constexpr size_t LargeFile = 8 * 1024 * 1024;

enum class PieceOutcome : uint8_t { Completed, ReadFailed, LineTooLong, Stopped };

void Say(FileJob& Job, std::string_view Text, std::string_view More = {}) {
    AppendFileName(Job.Messages, TextView(Job.Path));
    TextAppend(Job.Messages, ": ");
    TextAppend(Job.Messages, Text);
    TextAppend(Job.Messages, More);
    TextAppendByte(Job.Messages, '\n');
}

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

bool UseWidth(FileWorker& Worker, uint8_t Width) {
    if (Worker.TableWidth == Width) {
        return true;
    }
    if (Width == 8) {
        SetDefaultStops(Worker.Table);
    } else {
        // One stop at Width + 1: the stops go on at that distance.
        char Digits[8];
        const auto End = std::to_chars(Digits, Digits + sizeof Digits, Width + 1).ptr;
        const std::string_view Stop(Digits, static_cast<size_t>(End - Digits));
        TabStopError Error;
        if (!BuildTabStops(Worker.Table, {&Stop, 1}, Error)) {
            return false;
        }
    }
    Worker.TableWidth = Width;
    return true;
}

uint8_t ModeFor(const FileWorker& Worker, const FileRule& Rule) {
    return static_cast<uint8_t>(ModeUnixLines | ModeWidth |
                                (Worker.Settings->WholeLine ? 0 : ModeLeadingOnly) |
                                (Rule.ToTabs ? ModeContract : 0));
}

bool GrowOut(FileWorker& Worker) {
    const size_t Size = Worker.OutSize * 2;
    auto* Grown = static_cast<uint8_t*>(std::realloc(Worker.Out, Size));
    if (Grown == nullptr || Size > UINT32_MAX) {
        return false;
    }
    Worker.Out = Grown;
    Worker.OutSize = Size;
    return true;
}

// Converts the whole lines In[0, Size) from a line start, appending to
// Worker.Out from Used on. False when a line passes the last column.
bool ConvertRange(FileWorker& Worker, const uint8_t* In, size_t Size, uint8_t Mode, size_t& Used) {
    if (Size == 0) {
        return true;
    }
    ConversionState& State = Worker.State;
    State.InBuffer = const_cast<uint8_t*>(In);
    State.BytesRead = static_cast<uint32_t>(Size);
    State.InPos = 0;
    State.MoreInput = false;
    State.Column = 0;
    State.ExpandPending = 0;
    State.ContractPending = 0;
    State.Table = &Worker.Table;
    State.Mode = Mode;
    State.PastIndentation = false;
    State.Partial = {};
    const EngineCall Engine = (Mode & ModeContract) != 0 ? Worker.Contract : Worker.Expand;
    State.OutPos = static_cast<uint32_t>(Used);
    while (State.InPos != State.BytesRead) {
        if (State.OutPos == Worker.OutSize && !GrowOut(Worker)) {
            return false;
        }
        State.OutBuffer = Worker.Out;
        State.OutSize = static_cast<uint32_t>(Worker.OutSize);
        if (!Engine(State)) {
            return false;
        }
    }
    if (!PartialCharFits(State)) {
        return false;
    }
    Used = State.OutPos;
    while (Used + State.ContractPending > Worker.OutSize) {
        if (!GrowOut(Worker)) {
            return false;
        }
    }
    std::memset(Worker.Out + Used, ' ', State.ContractPending);
    Used += State.ContractPending;
    return true;
}

void CopyRange(FileWorker& Worker, const uint8_t* In, size_t Size, size_t& Used, bool& Fits) {
    while (Fits && Used + Size > Worker.OutSize) {
        Fits = GrowOut(Worker);
    }
    if (Fits && Size != 0) {
        std::memcpy(Worker.Out + Used, In, Size);
        Used += Size;
    }
}

// Converts the whole lines of In, keeping the lines that Lines says are
// syntax, into Out: In itself when nothing can change.
bool ConvertPiece(FileWorker& Worker, SyntaxLines& Lines, const FileRule& Rule,
                  std::span<const uint8_t> In, std::span<const uint8_t>& Out) {
    const uint8_t Mode = ModeFor(Worker, Rule);
    if (!Rule.ToTabs && std::memchr(In.data(), '\t', In.size()) == nullptr) {
        Out = In;
        if (Lines.Syntax == TabSyntax::HereDocuments || Lines.Syntax == TabSyntax::Makefile) {
            // Its lines must still be read for what they open or continue.
            for (size_t At = 0; At < In.size();) {
                const auto* End =
                    static_cast<const uint8_t*>(std::memchr(In.data() + At, '\n', In.size() - At));
                const size_t Length = End == nullptr ? In.size() - At : End - (In.data() + At);
                KeepsLine(Lines, In.subspan(At, Length));
                At += Length + 1;
            }
        }
        return true;
    }
    size_t Used = 0;
    if (Lines.Syntax != TabSyntax::Makefile && Lines.Syntax != TabSyntax::HereDocuments) {
        if (!ConvertRange(Worker, In.data(), In.size(), Mode, Used)) {
            return false;
        }
        Out = {Worker.Out, Used};
        return true;
    }
    size_t Free = 0; // the start of the lines to convert
    bool Fits = true;
    for (size_t At = 0; At < In.size() && Fits;) {
        const auto* End =
            static_cast<const uint8_t*>(std::memchr(In.data() + At, '\n', In.size() - At));
        const size_t Length = End == nullptr ? In.size() - At : End - (In.data() + At);
        const size_t Next = End == nullptr ? In.size() : At + Length + 1;
        if (KeepsLine(Lines, In.subspan(At, Length))) {
            Fits = ConvertRange(Worker, In.data() + Free, At - Free, Mode, Used);
            CopyRange(Worker, In.data() + At, Next - At, Used, Fits);
            Free = Next;
        }
        At = Next;
    }
    if (!Fits || !ConvertRange(Worker, In.data() + Free, In.size() - Free, Mode, Used)) {
        return false;
    }
    Out = {Worker.Out, Used};
    return true;
}

// Reads the file from Handle piece by piece (the first Filled bytes are in
// Worker.Piece already, Ended when they are all), converts each piece and
// hands it to Take(In, Out, FirstLine, Last), which returns false to stop.
template <typename Taker>
PieceOutcome ConvertPieces(FileWorker& Worker, int Handle, uint32_t Filled, bool Ended,
                           TabSyntax Syntax, const FileRule& Rule, Taker&& Take) {
    SyntaxLines Lines;
    StartSyntaxLines(Lines, Syntax);
    uint64_t Line = 1;
    uint8_t* const Piece = Worker.Piece;
    for (;;) {
        if (!Ended && Filled < PieceSize) {
            uint32_t Got = 0;
            if (!ReadBlock(*Worker.Sys, Handle, Piece + Filled, PieceSize - Filled, Got)) {
                return PieceOutcome::ReadFailed;
            }
            Ended = Got < PieceSize - Filled;
            Filled += Got;
        }
        if (Filled == 0) {
            return PieceOutcome::Completed;
        }
        size_t End = Filled;
        if (!Ended) {
            const auto* Last = static_cast<const uint8_t*>(memrchr(Piece, '\n', Filled));
            if (Last == nullptr) {
                return PieceOutcome::LineTooLong;
            }
            End = static_cast<size_t>(Last - Piece) + 1;
        }
        const std::span<const uint8_t> In(Piece, End);
        std::span<const uint8_t> Out;
        if (!ConvertPiece(Worker, Lines, Rule, In, Out)) {
            return PieceOutcome::LineTooLong;
        }
        const bool Last = Ended && End == Filled;
        if (!Take(In, Out, Line, Last)) {
            return PieceOutcome::Stopped;
        }
        if (Last) {
            return PieceOutcome::Completed;
        }
        for (const uint8_t* At = Piece; (At = static_cast<const uint8_t*>(
                                             std::memchr(At, '\n', Piece + End - At))) != nullptr;
             ++At) {
            ++Line;
        }
        std::memmove(Piece, Piece + End, Filled - End);
        Filled -= static_cast<uint32_t>(End);
    }
}

bool IsBlank(uint8_t Byte) {
    return Byte == ' ' || Byte == '\t';
}

// Compares the lines of In and Out (as many, line for line) and reports
// the lines that differ, or feeds every line to the diff.
void CompareLines(const FileRule& Rule, FileJob& Job, ReportStyle Style, DiffBuilder* Diff,
                  std::span<const uint8_t> In, std::span<const uint8_t> Out, uint64_t Line) {
    size_t InAt = 0;
    size_t OutAt = 0;
    for (; InAt < In.size(); ++Line) {
        const auto* InEnd =
            static_cast<const uint8_t*>(std::memchr(In.data() + InAt, '\n', In.size() - InAt));
        const auto* OutEnd =
            static_cast<const uint8_t*>(std::memchr(Out.data() + OutAt, '\n', Out.size() - OutAt));
        const size_t InLength = InEnd == nullptr ? In.size() - InAt : InEnd - (In.data() + InAt);
        const size_t OutLength =
            OutEnd == nullptr ? Out.size() - OutAt : OutEnd - (Out.data() + OutAt);
        const std::string_view Old(reinterpret_cast<const char*>(In.data()) + InAt, InLength);
        const std::string_view New(reinterpret_cast<const char*>(Out.data()) + OutAt, OutLength);
        if (Diff != nullptr) {
            DiffLine(*Diff, Old, New, InEnd == nullptr);
        } else if (Old != New) {
            size_t First = 0;
            while (First < Old.size() && First < New.size() && Old[First] == New[First]) {
                ++First;
            }
            bool Indentation = First < Old.size() && IsBlank(static_cast<uint8_t>(Old[First]));
            for (size_t At = 0; At < First && Indentation; ++At) {
                Indentation = IsBlank(static_cast<uint8_t>(Old[At]));
            }
            AppendFinding(Job.Report, Style, TextView(Job.Path), {Line, First + 1, Rule.ToTabs, Indentation});
        }
        InAt += InLength + 1;
        OutAt += OutLength + 1;
    }
}

bool SameBytes(std::span<const uint8_t> In, std::span<const uint8_t> Out) {
    return In.data() == Out.data() ||
           (In.size() == Out.size() && std::memcmp(In.data(), Out.data(), In.size()) == 0);
}

std::string_view SyntaxSkip(TabSyntax Syntax, bool ToTabs) {
    switch (Syntax) {
    case TabSyntax::TabSeparated:
        return "Tab-separated values: tabs are data; skipped.";
    case TabSyntax::Patch:
        return "A patch: blanks are data; skipped.";
    case TabSyntax::Makefile:
        return ToTabs ? "A Makefile: a leading tab starts a recipe; skipped with --tabs." : "";
    case TabSyntax::Yaml:
        return ToTabs ? "YAML: tabs may not indent; skipped with --tabs." : "";
    default:
        return "";
    }
}

std::string_view LineTooLongText() {
    return "A line longer than 32767 columns; skipped.";
}

// Converts what is left of the job's file (see ConvertPieces), gathering
// findings, a diff, or the converted text.
void JudgeFile(FileWorker& Worker, FileJob& Job, int Handle, uint32_t Filled, bool Ended,
               TabSyntax Syntax) {
    const TreeSettings& Settings = *Worker.Settings;
    DiffBuilder Diff = {};
    const bool WantDiff = !Settings.Fix && Settings.Style == ReportStyle::Diff;
    if (WantDiff) {
        StartDiff(Diff, Job.Report, TextView(Job.Path));
    }
    bool Changed = false;
    const PieceOutcome Outcome = ConvertPieces(
        Worker, Handle, Filled, Ended, Syntax, Job.Rule,
        [&](std::span<const uint8_t> In, std::span<const uint8_t> Out, uint64_t Line, bool Last) {
            const bool Same = SameBytes(In, Out);
            Changed = Changed || !Same;
            if (Settings.Fix) {
                if (!Job.Large && Job.Converted.Size + Out.size() > LargeFile) {
                    Job.Large = true;
                    DropConverted(Job);
                }
                if (!Job.Large) {
                    TextAppend(Job.Converted, {reinterpret_cast<const char*>(Out.data()), Out.size()});
                }
                // A large file that changes is converted again as it is written.
                return !(Job.Large && Changed);
            }
            if (WantDiff ? !(Same && Last && Line == 1) : !Same) {
                CompareLines(Job.Rule, Job, Settings.Style, WantDiff ? &Diff : nullptr, In, Out,
                             Line);
            }
            return true;
        });
    const int Error = errno;
    if (WantDiff) {
        EndDiff(Diff);
        FreeDiff(Diff);
    }
    if (Outcome == PieceOutcome::ReadFailed) {
        Job.Verdict = FileVerdict::Failed;
        TextClear(Job.Report);
        DropConverted(Job);
        Say(Job, "Error reading the file: ", std::strerror(Error));
        return;
    }
    if (Outcome == PieceOutcome::LineTooLong) {
        TextClear(Job.Report);
        DropConverted(Job);
        Skip(Job, true, LineTooLongText());
        return;
    }
    Job.Verdict = Changed ? FileVerdict::Changed : FileVerdict::Unchanged;
    if (!Changed || Job.Large) {
        DropConverted(Job);
    } else if (Settings.Fix) {
        const uint64_t Size = Job.Converted.Capacity;
        if (Worker.Held->fetch_add(Size) + Size > HeldLimit) {
            Worker.Held->fetch_sub(Size);
            Job.Large = true;
            DropConverted(Job);
        }
    }
}

} // namespace

bool StartWorker(FileWorker& Worker, const Platform& Sys, const TreeSettings& Settings,
                 std::atomic<uint64_t>& Held) {
    Worker.Sys = &Sys;
    Worker.Settings = &Settings;
    Worker.Held = &Held;
    Worker.Expand = BestEngine(0);
    Worker.Contract = BestEngine(ModeContract);
    Worker.TableWidth = 0;
    Worker.State = {};
    Worker.Piece = Sys.ObtainBuffer(PieceSize);
    Worker.OutSize = 2 * PieceSize;
    Worker.Out = static_cast<uint8_t*>(std::malloc(Worker.OutSize));
    return Worker.Piece != nullptr && Worker.Out != nullptr;
}

void EndWorker(FileWorker& Worker) {
    Worker.Sys->ReleaseBuffer(Worker.Piece, PieceSize);
    Worker.Piece = nullptr;
    std::free(Worker.Out);
    Worker.Out = nullptr;
}

void ProcessFile(FileWorker& Worker, FileJob& Job) {
    if (Job.Judged) {
        return;
    }
    const bool Verbose = Worker.Settings->Verbose;
    Job.Verdict = FileVerdict::Unchanged;
    Job.Large = false;
    TextClear(Job.Converted);
    const int Handle = OpenTreeFile(TextCString(Job.Path), Job.Named, Job.Seen);
    if (Handle < 0) {
        const int Error = errno;
        if (Error == ENOENT && !Job.Named) {
            Job.Verdict = FileVerdict::Gone;
        } else if (Error == ELOOP && !Job.Named) {
            Skip(Job, Verbose, "A symbolic link; skipped.");
        } else if (Error == EINVAL) {
            Skip(Job, Verbose, "Not a regular file; skipped.");
        } else {
            Job.Verdict = FileVerdict::Failed;
            Say(Job, "Unable to open the file: ", std::strerror(Error));
        }
        return;
    }
    // The first piece: enough to tell text from binary and to find a #! line.
    uint32_t Filled = 0;
    const bool Read = ReadBlock(*Worker.Sys, Handle, Worker.Piece, PieceSize, Filled);
    const bool Ended = Filled < PieceSize;
    const std::span<const uint8_t> Start(Worker.Piece, Filled);
    const TabSyntax Syntax = TabSyntaxOf(TextView(Job.Path), Start);
    Job.Syntax = Syntax;
    if (!Read) {
        Job.Verdict = FileVerdict::Failed;
        Say(Job, "Error reading the file: ", std::strerror(errno));
    } else if (LooksBinary(Start)) {
        Skip(Job, Verbose, "Binary file; skipped.");
    } else if (!Job.Rule.Known) {
        Skip(Job, Verbose, TextView(Job.RuleWhy));
    } else if (!SyntaxSkip(Syntax, Job.Rule.ToTabs).empty()) {
        Skip(Job, Verbose, SyntaxSkip(Syntax, Job.Rule.ToTabs));
    } else if (!UseWidth(Worker, Job.Rule.TabWidth)) {
        Job.Verdict = FileVerdict::Failed;
        Say(Job, "Bad tab width.");
    } else {
        JudgeFile(Worker, Job, Handle, Filled, Ended, Syntax);
    }
    close(Handle);
}

bool WriteConverted(FileWorker& Worker, FileJob& Job) {
    const Platform& Sys = *Worker.Sys;
    int Original = -1;
    const OpenOutcome Opened = Sys.OpenOriginal(TextCString(Job.Path), Original);
    if (Opened != OpenOutcome::Opened) {
        Say(Job, "Unable to open the file again to replace it.");
        return false;
    }
    auto SameFile = [&] {
        struct stat Now;
        return fstat(Original, &Now) == 0 && Now.st_dev == Job.Seen.st_dev &&
               Now.st_ino == Job.Seen.st_ino && Now.st_size == Job.Seen.st_size &&
               Now.st_mtim.tv_sec == Job.Seen.st_mtim.tv_sec &&
               Now.st_mtim.tv_nsec == Job.Seen.st_mtim.tv_nsec;
    };
    const auto Give = [&](std::string_view Why) {
        Sys.CloseOriginal(Original);
        Say(Job, Why);
        return false;
    };
    if (!SameFile()) {
        return Give("Changed while being converted; left as it is.");
    }
    int Replacement = -1;
    if (!Sys.CreateReplacement(Replacement)) {
        return Give("Unable to create a new file beside it.");
    }
    WriteOutcome Written = WriteOutcome::Written;
    if (!Job.Large) {
        Written = WriteBlock(Sys, Replacement, reinterpret_cast<const uint8_t*>(Job.Converted.Data),
                             static_cast<uint32_t>(Job.Converted.Size));
    } else {
        const PieceOutcome Outcome = ConvertPieces(
            Worker, Original, 0, false, Job.Syntax, Job.Rule,
            [&](std::span<const uint8_t>, std::span<const uint8_t> Out, uint64_t, bool) {
                Written = WriteBlock(Sys, Replacement, Out.data(), static_cast<uint32_t>(Out.size()));
                return Written == WriteOutcome::Written;
            });
        if (Outcome != PieceOutcome::Completed && Outcome != PieceOutcome::Stopped) {
            Written = WriteOutcome::Failed;
        }
    }
    const int Error = errno;
    if (Written != WriteOutcome::Written || !SameFile()) {
        Sys.DiscardOutput();
        Sys.CloseOutput(Replacement);
        if (Written == WriteOutcome::Written) {
            return Give("Changed while being converted; left as it is.");
        }
        return Give(IsDiskFull(Error) ? "Ran out of space on disk writing output file."
                                      : "Error writing output file.");
    }
    if (!Sys.ReplaceOriginal(Replacement)) {
        return Give("Unable to replace it with the converted file.");
    }
    Sys.CloseOriginal(Original);
    return true;
}
