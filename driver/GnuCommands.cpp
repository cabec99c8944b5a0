// SPDX-License-Identifier: MIT
#include "driver/GnuCommands.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/BlockIo.h"
#include "driver/GnuQuoting.h"
#include "engines/Dispatch.h"
#include "platform/Locale.h"
#include "platform/ReadingFiles.h"

namespace {

std::string_view BaseName(std::string_view Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string_view::npos ? Path : std::string_view(Path.data() + Slash + 1, Path.size() - Slash - 1);
}

bool CommandNamed(std::string_view Name, GnuCommand& Command) {
    if (Name == "expand" || Name == "unexpand") {
        Command = Name == "expand" ? GnuCommand::Expand : GnuCommand::Unexpand;
        return true;
    }
    return false;
}

// One run: the record, where its output goes, and how it has gone.
struct GnuRun {
    const Platform* Sys;
    const GnuOptions* Options;
    ConversionState* State;
    EngineCall Engine;
    bool Failed;       // a file could not be read: the status will be 1
    bool WriteFailed;  // the output refused bytes: the run ends
    bool LineTooLong;  // a column passed the largest there is: the run ends
};

bool Flush(GnuRun& Run);

// Tells why the file Name cannot be read, after what was converted before
// it, as it would stand on a terminal that shows both.
void SayAbout(GnuRun& Run, std::string_view Name, int Error) {
    Flush(Run);
    const size_t Size = QuotedSize(Name.size());
    char* Buffer = static_cast<char*>(std::malloc(Size));
    const std::string_view Quoted =
        Buffer != nullptr ? std::string_view(Buffer, QuoteFileName(Name, Run.Options->Utf8, Buffer))
                          : Name;
    const std::string_view Pieces[] = {Quoted, ": ", SystemReason(Error)};
    SayGnuError(*Run.Sys, Run.Options->Command, Pieces);
    std::free(Buffer);
}

// Hands on the output buffer's bytes; false, told, when the output refuses
// them.
bool Flush(GnuRun& Run) {
    ConversionState& State = *Run.State;
    if (State.OutPos == 0) {
        return true;
    }
    const WriteOutcome Outcome = WriteBlock(*Run.Sys, 1, State.OutBuffer, State.OutPos);
    State.OutPos = 0;
    if (Outcome == WriteOutcome::Written) {
        return true;
    }
    const int Error = errno;
    if (Error == EPIPE) {
        Run.Sys->EndByBrokenPipe();
    }
    const std::string_view Pieces[] = {"write error: ", SystemReason(Error)};
    SayGnuError(*Run.Sys, Run.Options->Command, Pieces);
    Run.WriteFailed = true;
    return false;
}

bool PutBytes(GnuRun& Run, const uint8_t* Bytes, size_t Count) {
    ConversionState& State = *Run.State;
    while (Count != 0) {
        if (State.OutPos == State.OutSize && !Flush(Run)) {
            return false;
        }
        const size_t Room = State.OutSize - State.OutPos;
        const size_t Now = Count < Room ? Count : Room;
        std::memcpy(State.OutBuffer + State.OutPos, Bytes, Now);
        State.OutPos += static_cast<uint32_t>(Now);
        Bytes += Now;
        Count -= Now;
    }
    return true;
}

// The spaces that expansion still owes, or the blanks that contraction
// holds back, as they stand: at the end of the text, and before a byte
// order mark.
bool PutOwedBlanks(GnuRun& Run) {
    ConversionState& State = *Run.State;
    if (State.LoneAtStop) {
        State.LoneAtStop = false;
        if (!PutBytes(Run, reinterpret_cast<const uint8_t*>(" "), 1)) {
            return false;
        }
    }
    if (State.HeldCount != 0) {
        const uint8_t Count = State.HeldCount;
        State.HeldCount = 0;
        if (!PutBytes(Run, State.HeldBytes, Count)) {
            return false;
        }
    }
    static const uint8_t Spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (State.LongPending != 0) {
        const uint64_t Now = State.LongPending < sizeof Spaces ? State.LongPending : sizeof Spaces;
        State.LongPending -= Now;
        if (!PutBytes(Run, Spaces, Now)) {
            return false;
        }
    }
    return true;
}

// Converts the Count bytes just read; false when the run must end.
bool ConvertSlice(GnuRun& Run, uint32_t Count, bool FileStart) {
    ConversionState& State = *Run.State;
    State.InPos = 0;
    State.BytesRead = Count;
    if (FileStart && (State.Mode & ModeWidth) != 0 && Count >= 3 &&
        std::memcmp(State.InBuffer, "\xEF\xBB\xBF", 3) == 0) {
        // A byte order mark takes no column; blanks held back go before it.
        if ((State.Mode & ModeContract) != 0 && !PutOwedBlanks(Run)) {
            return false;
        }
        if (!PutBytes(Run, State.InBuffer, 3)) {
            return false;
        }
        State.InPos = 3;
    }
    while (State.InPos != State.BytesRead ||
           ((State.Mode & ModeContract) == 0 && State.LongPending != 0)) {
        if (State.OutPos == State.OutSize && !Flush(Run)) {
            return false;
        }
        if (State.InPos == State.BytesRead) {
            // Only spaces owed for a tab are left.
            if (!PutOwedBlanks(Run)) {
                return false;
            }
            break;
        }
        if (!Run.Engine(State)) {
            Run.LineTooLong = true;
            return false;
        }
    }
    return true;
}

// Converts one file, or standard input for "-", on from where the text
// stands; a file that cannot be read is told and the run goes on.
bool ConvertFile(GnuRun& Run, const char* Name) {
    const bool Standard = std::strcmp(Name, "-") == 0;
    const int Handle = Standard ? 0 : OpenForReading(Name);
    if (Handle < 0) {
        SayAbout(Run, Name, errno);
        Run.Failed = true;
        return !Run.WriteFailed;
    }
    uint64_t Size = 0;
    // What a pipe or a terminal hands over goes on at once; a regular
    // file's output waits for a full buffer, across files too.
    const bool Regular = Run.Sys->RegularFileSize(Handle, Size);
    bool FileStart = true;
    bool Going = true;
    const bool Wide = (Run.State->Mode & ModeWidth) != 0;
    uint8_t* const Buffer = Run.State->InBuffer;
    uint32_t Kept = 0; // the start of a character the last read cut short
    for (;;) {
        uint32_t Got = 0;
        if (!ReadArrived(*Run.Sys, Handle, Buffer + Kept, IoBlockSize - Kept, Got)) {
            SayAbout(Run, Name, errno);
            Run.Failed = true;
        }
        if (Got == 0) {
            // What is kept is all there is of its character.
            Going = Kept == 0 || ConvertSlice(Run, Kept, FileStart);
            break;
        }
        const uint32_t Total = Kept + Got;
        Kept = Wide ? CutCharBytes(Buffer, Total) : 0;
        if (Total > Kept && !ConvertSlice(Run, Total - Kept, FileStart)) {
            Going = false;
            break;
        }
        if (!Regular && !Flush(Run)) {
            Going = false;
            break;
        }
        FileStart = FileStart && Total == Kept;
        std::memmove(Buffer, Buffer + Total - Kept, Kept);
    }
    if (!Standard) {
        CloseReading(Handle);
    }
    return Going && !Run.WriteFailed;
}

} // namespace

bool SelectGnuCommand(std::span<const char* const> Args, GnuCommand& Command, size_t& First) {
    if (!Args.empty() && CommandNamed(BaseName(Args[0]), Command)) {
        First = 1;
        return true;
    }
    if (Args.size() >= 2 && CommandNamed(Args[1], Command)) {
        First = 2;
        return true;
    }
    return false;
}

int RunGnuCommand(const Platform& Sys, GnuCommand Command, std::span<const char* const> Args) {
    GnuOptions Options = {};
    Options.Command = Command;
    Options.Utf8 = LocaleIsUtf8();
    switch (ReadGnuOptions(Sys, Args, Options)) {
    case GnuReading::Run:
        break;
    case GnuReading::Failed:
        FreeGnuOptions(Options);
        return 1;
    default:
        FreeGnuOptions(Options);
        return 0;
    }
    // Mapped, so zeroed without a pass over its width cache.
    auto* State = reinterpret_cast<ConversionState*>(Sys.ObtainBuffer(sizeof(ConversionState)));
    uint8_t* InBuffer = Sys.ObtainBuffer(IoBlockSize);
    uint8_t* OutBuffer = Sys.ObtainBuffer(IoBlockSize);
    int Status = 1;
    if (State == nullptr || InBuffer == nullptr || OutBuffer == nullptr) {
        const std::string_view Pieces[] = {"memory exhausted"};
        SayGnuError(Sys, Command, Pieces);
    } else {
        uint8_t Mode = ModeGnu;
        if (Command == GnuCommand::Unexpand) {
            Mode |= ModeContract;
            Mode |= Options.All ? 0 : ModeLeadingOnly;
        } else {
            Mode |= Options.Initial ? ModeLeadingOnly : 0;
        }
        Mode |= Options.Utf8 ? ModeWidth : 0;
        State->InBuffer = InBuffer;
        State->OutBuffer = OutBuffer;
        State->OutSize = IoBlockSize;
        State->Mode = Mode;
        State->GnuStops = &Options.Stops;
        GnuRun Run = {&Sys, &Options, State, BestEngine(Mode), false, false, false};
        static const char* const StandardInput[] = {"-"};
        const std::span<const char* const> Files =
            Options.FileCount != 0 ? std::span<const char* const>(Options.Files, Options.FileCount)
                                   : std::span<const char* const>(StandardInput);
        bool Going = true;
        for (const char* Name : Files) {
            if (!ConvertFile(Run, Name)) {
                Going = false;
                break;
            }
        }
        if (Going) {
            Going = PutOwedBlanks(Run);
        }
        if (Run.LineTooLong) {
            // What was converted before goes out first.
            Flush(Run);
            const std::string_view Pieces[] = {"input line is too long"};
            SayGnuError(Sys, Command, Pieces);
        } else if (Going) {
            Going = Flush(Run);
        }
        Status = Going && !Run.Failed ? 0 : 1;
    }
    Sys.ReleaseBuffer(InBuffer, IoBlockSize);
    Sys.ReleaseBuffer(OutBuffer, IoBlockSize);
    Sys.ReleaseBuffer(reinterpret_cast<uint8_t*>(State), sizeof(ConversionState));
    FreeGnuOptions(Options);
    return Status;
}
