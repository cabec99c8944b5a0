// SPDX-License-Identifier: MIT
#include "driver/GnuOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/GnuHelp.h"
#include "driver/GnuQuoting.h"

namespace {

// What a long option or a short letter comes to; TakeOption acts on it, whichever way it was
// spelt.
enum class OptionKey : uint8_t { Tabs, Initial, All, FirstOnly, Help, Version };

struct LongOption {
    std::string_view Name;
    // Whether the option needs a value, from after its '=' or from the next argument; an '=' on an
    // option without one is refused.
    bool TakesValue;
    OptionKey Key;
};

// In the order the list of an ambiguous prefix names them.
constexpr LongOption ExpandOptions[] = {
    {"tabs", true, OptionKey::Tabs},
    {"initial", false, OptionKey::Initial},
    {"help", false, OptionKey::Help},
    {"version", false, OptionKey::Version},
};
// UnexpandOptions is the longer table, so its size also bounds the pieces of the ambiguity message
// in ReadLongOption.
constexpr LongOption UnexpandOptions[] = {
    {"tabs", true, OptionKey::Tabs},          {"all", false, OptionKey::All},
    {"first-only", false, OptionKey::FirstOnly}, {"help", false, OptionKey::Help},
    {"version", false, OptionKey::Version},
};

// Any command other than Expand gets unexpand's table.
std::span<const LongOption> LongOptionsOf(GnuCommand Command) {
    if (Command == GnuCommand::Expand) {
        return ExpandOptions;
    }
    return UnexpandOptions;
}

// The reading of one command line.
struct Reader {
    const Platform* Sys;
    GnuOptions* Options;
    // unexpand's -N: the digits and commas of every such option, in order.
    char* Digits;
    // Digits is sized in ReadGnuOptions to the bytes of all arguments together, plus one, so every
    // digit of every -N fits; DigitCount counts the digits since the last comma.
    size_t DigitCount;
};

void Say(const Reader& R, std::span<const std::string_view> Pieces) {
    SayGnuError(*R.Sys, R.Options->Command, Pieces);
}

// A bad option: its line, then where to learn more.
void SayUsage(const Reader& R, std::span<const std::string_view> Pieces) {
    // The option's line carries the command's name; the hint after it is written as it stands.
    Say(R, Pieces);
    const std::string_view Name = CommandName(R.Options->Command);
    const std::string_view Hint[] = {"Try '", Name, " --help' for more information."};
    R.Sys->WriteErrorLine(std::span<const std::string_view>(Hint));
}

// Context is the Reader that ReadList or FinishStopList handed on; only its Sys and Options are
// read here.
void SayStopError(void* Context, StopListError Error, std::string_view Text) {
    const Reader& R = *static_cast<const Reader*>(Context);
    using namespace std::string_view_literals;
    std::string_view Words;
    bool Quoted = false;
    switch (Error) {
    case StopListError::InvalidCharacters:
        Words = "tab size contains invalid character(s): "sv;
        Quoted = true;
        break;
    case StopListError::TooLarge:
        Words = "tab stop is too large "sv;
        Quoted = true;
        break;
    case StopListError::SlashNotAtStart:
        Words = "'/' specifier not at start of number: "sv;
        Quoted = true;
        break;
    case StopListError::PlusNotAtStart:
        Words = "'+' specifier not at start of number: "sv;
        Quoted = true;
        break;
    case StopListError::SlashNotLast:
        Words = "'/' specifier only allowed with the last value"sv;
        break;
    case StopListError::PlusNotLast:
        Words = "'+' specifier only allowed with the last value"sv;
        break;
    case StopListError::Zero:
        Words = "tab size cannot be 0"sv;
        break;
    case StopListError::NotAscending:
        Words = "tab sizes must be ascending"sv;
        break;
    // Every error not named above, the mix of '/' and '+' among them.
    default:
        Words = "'/' specifier is mutually exclusive with '+'"sv;
        break;
    }
    // These errors stand alone; the others add the text that was read, quoted.
    if (!Quoted) {
        Say(R, {&Words, 1});
        return;
    }
    // QuotedSize gives room for the longest quoting of Text; without that memory, the words go out
    // alone.
    char* Buffer = static_cast<char*>(std::malloc(QuotedSize(Text.size())));
    if (Buffer == nullptr) {
        Say(R, {&Words, 1});
        return;
    }
    const std::string_view Pieces[] = {Words,
                                       {Buffer, QuoteValue(Text, R.Options->Utf8, Buffer)}};
    Say(R, Pieces);
    std::free(Buffer);
}

// The bytes of Text from Pos on (Pos at most its size): substr, which may
// throw, would bring the C++ runtime's exception support into the program.
std::string_view From(std::string_view Text, size_t Pos) {
    return {Text.data() + Pos, Text.size() - Pos};
}

bool ReadList(Reader& R, std::string_view Text) {
    // Any outcome but Read fails the option; the stop-list code tells the reason through
    // SayStopError.
    return ReadStopList(Text, R.Options->Stops, SayStopError, &R) == StopListOutcome::Read;
}

// What an option asks for, once read.
enum class Step : uint8_t { Next, Help, Version, Failed };

Step TakeOption(Reader& R, OptionKey Key, std::string_view Value) {
    GnuOptions& Options = *R.Options;
    switch (Key) {
    case OptionKey::Tabs:
        // A tab list also sets All, as unexpand's -t implies -a; expand's run reads Initial and
        // not All, so there the flag changes nothing.
        Options.All = true;
        return ReadList(R, Value) ? Step::Next : Step::Failed;
    case OptionKey::Initial:
        Options.Initial = true;
        return Step::Next;
    case OptionKey::All:
        Options.All = true;
        return Step::Next;
    case OptionKey::FirstOnly:
        // ReadGnuOptions clears All for FirstOnly once every argument is read, so the order of
        // --first-only and -a does not matter.
        Options.FirstOnly = true;
        return Step::Next;
    case OptionKey::Help:
        // Help and Version end the reading at once: later arguments, bad ones too, are not looked
        // at, and the caller returns 0.
        WriteGnuHelp(*R.Sys, Options.Command);
        return Step::Help;
    default:
        WriteGnuVersion(*R.Sys, Options.Command);
        return Step::Version;
    }
}

// "--NAME", "--NAME=VALUE" or a prefix of NAME; Next is the argument after
// it, which a value may come from. Used tells whether it did.
Step ReadLongOption(Reader& R, std::string_view Arg, const char* Next, bool& Used) {
    // Body is the argument after "--" and Name runs up to its first '='; "--tabs=4,8" gives Name
    // "tabs" and Value "4,8".
    const std::string_view Body = From(Arg, 2);
    const size_t Equals = Body.find('=');
    const std::string_view Name(Body.data(), Equals == std::string_view::npos ? Body.size() : Equals);
    const std::span<const LongOption> Table = LongOptionsOf(R.Options->Command);
    const LongOption* Found = nullptr;
    int Matches = 0;
    // An exact name wins at once; otherwise every prefix match is counted, so "--ta" matches tabs
    // alone and is taken.
    for (const LongOption& Option : Table) {
        if (Option.Name == Name) {
            Found = &Option;
            Matches = 1;
            break;
        }
        if (Option.Name.starts_with(Name)) {
            Found = &Option;
            ++Matches;
        }
    }
    if (Matches == 0) {
        const std::string_view Pieces[] = {"unrecognized option '", Arg, "'"};
        SayUsage(R, Pieces);
        return Step::Failed;
    }
    // "--=4" has an empty Name, which every option starts with, so unexpand lists all five; the
    // array fits three fixed pieces and three per option.
    if (Matches > 1) {
        std::string_view Pieces[3 + 3 * std::size(UnexpandOptions)];
        size_t Count = 0;
        Pieces[Count++] = "option '";
        Pieces[Count++] = Arg;
        Pieces[Count++] = "' is ambiguous; possibilities:";
        for (const LongOption& Option : Table) {
            if (Option.Name.starts_with(Name)) {
                Pieces[Count++] = " '--";
                Pieces[Count++] = Option.Name;
                Pieces[Count++] = "'";
            }
        }
        SayUsage(R, {Pieces, Count});
        return Step::Failed;
    }
    std::string_view Value;
    // "--tabs=" hands an empty value to the stop list.
    if (Equals != std::string_view::npos) {
        if (!Found->TakesValue) {
            const std::string_view Pieces[] = {"option '--", Found->Name,
                                               "' doesn't allow an argument"};
            SayUsage(R, Pieces);
            return Step::Failed;
        }
        Value = From(Body, Equals + 1);
    } else if (Found->TakesValue) {
        if (Next == nullptr) {
            const std::string_view Pieces[] = {"option '--", Found->Name,
                                               "' requires an argument"};
            SayUsage(R, Pieces);
            return Step::Failed;
        }
        Value = Next;
        Used = true;
    }
    // Options that take no value get an empty Value, which TakeOption does not read.
    return TakeOption(R, Found->Key, Value);
}

// "-xyz": short options one after another, the last perhaps with its value
// in the rest of the argument or in Next.
Step ReadShortOptions(Reader& R, std::string_view Arg, const char* Next, bool& Used) {
    // The letters each command knows: t for both; i and digits starting a list for expand; a,
    // digits and commas for unexpand.
    const bool Expand = R.Options->Command == GnuCommand::Expand;
    for (size_t Pos = 1; Pos < Arg.size(); ++Pos) {
        const char C = Arg[Pos];
        const std::string_view Rest = From(Arg, Pos + 1);
        // 't' ends the argument: its rest is the value, so "-it4" sets -i and reads "4"; with
        // nothing after it, the next argument is taken.
        if (C == 't') {
            if (!Rest.empty()) {
                return TakeOption(R, OptionKey::Tabs, Rest);
            }
            if (Next == nullptr) {
                const std::string_view Pieces[] = {"option requires an argument -- 't'"};
                SayUsage(R, Pieces);
                return Step::Failed;
            }
            Used = true;
            return TakeOption(R, OptionKey::Tabs, Next);
        }
        // "-4,8" reads "4,8" as one list, and "-i4" sets -i before reading "4".
        if (Expand && C >= '0' && C <= '9') {
            // The digit and the rest of the argument are one list.
            return ReadList(R, From(Arg, Pos)) ? Step::Next : Step::Failed;
        }
        // unexpand gathers digits across letters and arguments until a comma: "-1 -2" reads the
        // one number "12", "-1,2" reads "1" here and "2" at the end.
        if (!Expand && C >= '0' && C <= '9') {
            R.Digits[R.DigitCount++] = C;
            continue;
        }
        // A comma with no digits before it reads nothing, so "-,," is accepted.
        if (!Expand && C == ',') {
            // A comma ends the number the digits so far make.
            if (R.DigitCount != 0) {
                const std::string_view Number(R.Digits, R.DigitCount);
                R.DigitCount = 0;
                if (!ReadList(R, Number)) {
                    return Step::Failed;
                }
            }
            continue;
        }
        // Initial and All always give Step::Next, so TakeOption's result is not needed.
        if (C == (Expand ? 'i' : 'a')) {
            TakeOption(R, Expand ? OptionKey::Initial : OptionKey::All, {});
            continue;
        }
        // Any other byte is named on its own, as one byte.
        const std::string_view Pieces[] = {"invalid option -- '", std::string_view(Arg.data() + Pos, 1), "'"};
        SayUsage(R, Pieces);
        return Step::Failed;
    }
    return Step::Next;
}

// Called only when reading stopped early: Help and Version are told apart, and every other step is
// a failure.
GnuReading ReadingOf(Step Done) {
    switch (Done) {
    case Step::Help:
        return GnuReading::Help;
    case Step::Version:
        return GnuReading::Version;
    default:
        return GnuReading::Failed;
    }
}

} // namespace

// Any command other than Expand is named "unexpand".
std::string_view CommandName(GnuCommand Command) {
    return Command == GnuCommand::Expand ? "expand" : "unexpand";
}

void SayGnuError(const Platform& Sys, GnuCommand Command, std::span<const std::string_view> Pieces) {
    // Joined into one piece: a line is written whole, from at most 7.
    const std::string_view Name = CommandName(Command);
    // Two more bytes for the ": " after the name; "expand" with the pieces "write error: " and a
    // reason joins to one line.
    size_t Size = Name.size() + 2;
    for (const std::string_view Piece : Pieces) {
        Size += Piece.size();
    }
    char* Joined = static_cast<char*>(std::malloc(Size));
    // Without the memory to join them, nothing is written and the caller goes on as if the line
    // was written.
    if (Joined == nullptr) {
        return;
    }
    char* At = std::copy(Name.begin(), Name.end(), Joined);
    *At++ = ':';
    *At++ = ' ';
    for (const std::string_view Piece : Pieces) {
        At = std::copy(Piece.begin(), Piece.end(), At);
    }
    const std::string_view Line(Joined, static_cast<size_t>(At - Joined));
    Sys.WriteErrorLine({&Line, 1});
    std::free(Joined);
}

GnuReading ReadGnuOptions(const Platform& Sys, std::span<const char* const> Args,
                          GnuOptions& Options) {
    // Length is the bytes of all arguments, so the Digits buffer cannot overflow, and Files gets
    // one entry more than there are arguments.
    size_t Length = 0;
    for (const char* Arg : Args) {
        Length += std::strlen(Arg);
    }
    Options.Files = static_cast<const char**>(std::malloc((Args.size() + 1) * sizeof(char*)));
    Reader R = {&Sys, &Options, static_cast<char*>(std::malloc(Length + 1)), 0};
    // Options.Files may still be held here; FreeGnuOptions frees it, which RunGnuCommand calls on
    // every outcome.
    if (Options.Files == nullptr || R.Digits == nullptr) {
        std::free(R.Digits);
        const std::string_view Pieces[] = {"memory exhausted"};
        SayGnuError(Sys, Options.Command, Pieces);
        return GnuReading::Failed;
    }
    // With POSIXLY_CORRECT set, the first file name ends the options; otherwise "a.txt -t4" still
    // reads -t4.
    const bool InOrder = std::getenv("POSIXLY_CORRECT") != nullptr;
    bool OptionsEnded = false;
    Step Done = Step::Next;
    for (size_t I = 0; I < Args.size() && Done == Step::Next; ++I) {
        const std::string_view Arg = Args[I];
        // A lone "-" is shorter than two bytes and so is a file: standard input.
        if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
            Options.Files[Options.FileCount++] = Args[I];
            OptionsEnded = OptionsEnded || InOrder;
            continue;
        }
        // Only the first "--" ends options; once OptionsEnded is set, a later "--" is a file.
        if (Arg == "--") {
            OptionsEnded = true;
            continue;
        }
        const char* Next = I + 1 < Args.size() ? Args[I + 1] : nullptr;
        bool Used = false;
        Done = Arg[1] == '-' ? ReadLongOption(R, Arg, Next, Used)
                             : ReadShortOptions(R, Arg, Next, Used);
        // Used is 1 when the option took the next argument as its value, and that argument is
        // skipped.
        I += Used;
    }
    // Digits that no comma closed are read as one last number, only when nothing else stopped the
    // reading.
    if (Done == Step::Next && R.DigitCount != 0 && !ReadList(R, {R.Digits, R.DigitCount})) {
        Done = Step::Failed;
    }
    // Digits is freed on every path from here; Files stays for FreeGnuOptions.
    std::free(R.Digits);
    if (Done != Step::Next) {
        return ReadingOf(Done);
    }
    // The lists are finished only after all of them are read; R still serves as context, as
    // SayStopError does not touch the freed Digits.
    if (!FinishStopList(Options.Stops, SayStopError, &R)) {
        return GnuReading::Failed;
    }
    // FirstOnly overrides All from any option, -t too, whatever the order.
    if (Options.FirstOnly) {
        Options.All = false;
    }
    return GnuReading::Run;
}

void FreeGnuOptions(GnuOptions& Options) {
    // Files is set to null, so a later free of it does nothing.
    FreeStopList(Options.Stops);
    std::free(Options.Files);
    Options.Files = nullptr;
}
