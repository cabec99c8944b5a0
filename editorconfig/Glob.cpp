// SPDX-License-Identifier: MIT
// Compiling and matching the globs of .editorconfig sections (see Glob.h).
//
// Compiling takes two passes over the text, neither recursive: the first
// finds which brackets open a character class and which braces pair up (and
// whether a pair holds alternatives, a range of numbers or just text), the
// second writes the steps. Matching keeps, for each position of the path
// still to come, the set of steps that are alive there; a step that consumes
// bytes adds its successor to the set of a later position, at most a few
// dozen bytes ahead, so a small ring of sets is enough.
#include "editorconfig/Glob.h"

#include <algorithm>

namespace {

constexpr size_t NoPosition = static_cast<size_t>(-1);

// The longest number a {N1..N2} range takes: 18 digits always fit an int64_t.
constexpr size_t MaxNumberDigits = 18;

// How far a single step may reach ahead: a sign and the digits of a number.
constexpr uint32_t RingSlots = 24;

// What the emitting pass does at one byte of the glob.
enum class Role : uint8_t {
    Plain,     // as the byte says
    AltOpen,   // a brace that opens alternatives
    AltComma,  // a comma between two alternatives
    AltClose,  // the brace that closes alternatives
    NumOpen,   // a brace that opens a range of numbers; Partner is its close
};

// The index of the `]` that closes the class opened at Open, or NoPosition
// when the bracket is literal: never closed, or a slash before its end.
size_t ClassEnd(std::string_view Glob, size_t Open) {
    size_t At = Open + 1;
    if (At < Glob.size() && Glob[At] == '!') {
        ++At;
    }
    if (At < Glob.size() && Glob[At] == ']') {
        ++At; // a ']' first is a member
    }
    while (At < Glob.size()) {
        const char Byte = Glob[At];
        if (Byte == '/') {
            return NoPosition;
        }
        if (Byte == ']') {
            return At;
        }
        At += Byte == '\\' ? 2 : 1;
    }
    return NoPosition;
}

// Reads a signed whole number of at most MaxNumberDigits digits.
bool ReadBound(std::string_view Text, int64_t& Value) {
    bool Negative = false;
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        Negative = Text[0] == '-';
        Text.remove_prefix(1);
    }
    if (Text.empty() || Text.size() > MaxNumberDigits) {
        return false;
    }
    Value = 0;
    for (const char Digit : Text) {
        if (Digit < '0' || Digit > '9') {
            return false;
        }
        Value = Value * 10 + (Digit - '0');
    }
    if (Negative) {
        Value = -Value;
    }
    return true;
}

// Whether Inner (the text between two braces) is N1..N2 with N1 <= N2.
bool ReadNumberRange(std::string_view Inner, GlobBounds& Bounds) {
    const size_t Dots = Inner.find("..");
    return Dots != std::string_view::npos &&
           ReadBound(Inner.substr(0, Dots), Bounds.Low) &&
           ReadBound(Inner.substr(Dots + 2), Bounds.High) && Bounds.Low <= Bounds.High;
}

// One UTF-8 character at Text[At]: its code point and length. A byte that
// does not start a whole sequence stands for itself.
uint32_t DecodeChar(std::string_view Text, size_t At, size_t& Length) {
    const auto Lead = static_cast<uint8_t>(Text[At]);
    size_t Count = Lead >= 0xF0 && Lead < 0xF8 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    if (Count > 1 && At + Count <= Text.size()) {
        uint32_t Point = Lead & (0x7F >> Count);
        bool Whole = true;
        for (size_t Next = 1; Next < Count; ++Next) {
            const auto Byte = static_cast<uint8_t>(Text[At + Next]);
            Whole = Whole && (Byte & 0xC0) == 0x80;
            Point = (Point << 6) | (Byte & 0x3F);
        }
        if (Whole) {
            Length = Count;
            return Point;
        }
    }
    Length = 1;
    return Lead;
}

bool IsContinuation(char Byte) {
    return (static_cast<uint8_t>(Byte) & 0xC0) == 0x80;
}

// The first pass: which braces pair up, and how each is read.
void FindBraces(std::string_view Glob, std::vector<Role>& Roles, std::vector<uint32_t>& Partner,
                std::vector<GlobBounds>& Numbers) {
    Roles.assign(Glob.size(), Role::Plain);
    Partner.assign(Glob.size(), 0);
    struct Open {
        size_t At;
        size_t FirstComma; // index into Commas
    };
    std::vector<Open> Opens;
    std::vector<size_t> Commas;
    for (size_t At = 0; At < Glob.size(); ++At) {
        const char Byte = Glob[At];
        if (Byte == '\\') {
            ++At;
        } else if (Byte == '[') {
            const size_t End = ClassEnd(Glob, At);
            At = End == NoPosition ? At : End;
        } else if (Byte == '{') {
            Opens.push_back({At, Commas.size()});
        } else if (Byte == ',' && !Opens.empty()) {
            Commas.push_back(At);
        } else if (Byte == '}' && !Opens.empty()) {
            const Open Pair = Opens.back();
            Opens.pop_back();
            GlobBounds Bounds;
            if (Commas.size() > Pair.FirstComma) {
                Roles[Pair.At] = Role::AltOpen;
                Roles[At] = Role::AltClose;
                for (size_t Comma = Pair.FirstComma; Comma < Commas.size(); ++Comma) {
                    Roles[Commas[Comma]] = Role::AltComma;
                }
            } else if (ReadNumberRange(Glob.substr(Pair.At + 1, At - Pair.At - 1), Bounds)) {
                Roles[Pair.At] = Role::NumOpen;
                Partner[Pair.At] = static_cast<uint32_t>(At);
                Numbers.push_back(Bounds);
            }
            Commas.resize(Pair.FirstComma);
        }
    }
}

struct Emitter {
    CompiledGlob& Out;
    size_t OpenAlternatives = 0;

    uint32_t Here() const {
        return static_cast<uint32_t>(Out.Steps.size());
    }
    void Step(GlobOp Op, uint32_t Value = 0, uint32_t Other = 0, bool Negated = false) {
        if (Op == GlobOp::Byte && OpenAlternatives == 0) {
            Out.Tail.push_back(static_cast<char>(Value));
        } else {
            Out.Tail.clear();
        }
        Out.Steps.push_back({Op, Negated, Value, Other});
    }
    // Any folders, or none: (**/)?
    void AnyFolders() {
        Step(GlobOp::Split, Here() + 1, Here() + 3);
        Step(GlobOp::StarStar);
        Step(GlobOp::Byte, '/');
        Out.Tail.clear(); // the slash is optional
    }
};

// Writes the class between Glob[Open] ('[') and Glob[End] (']').
void EmitClass(std::string_view Glob, size_t Open, size_t End, Emitter& Emit) {
    size_t At = Open + 1;
    const bool Negated = Glob[At] == '!';
    At += Negated ? 1 : 0;
    const auto First = static_cast<uint32_t>(Emit.Out.Ranges.size());
    bool Leading = true;
    while (At < End) {
        if (Glob[At] == ']' && !Leading) {
            break;
        }
        Leading = false;
        At += Glob[At] == '\\' && At + 1 < End ? 1 : 0;
        size_t Length = 1;
        const uint32_t Low = DecodeChar(Glob, At, Length);
        At += Length;
        uint32_t High = Low;
        if (At + 1 < End && Glob[At] == '-') {
            size_t Next = At + 1;
            Next += Glob[Next] == '\\' && Next + 1 < End ? 1 : 0;
            High = DecodeChar(Glob, Next, Length);
            At = Next + Length;
        }
        if (Low <= High) {
            Emit.Out.Ranges.push_back({Low, High});
        }
    }
    const auto Count = static_cast<uint32_t>(Emit.Out.Ranges.size()) - First;
    Emit.Step(GlobOp::Class, First, Count, Negated);
}

} // namespace

void CompileGlob(std::string_view Glob, CompiledGlob& Out) {
    Out = {};
    const bool Anchored = Glob.find('/') != std::string_view::npos;
    if (!Glob.empty() && Glob[0] == '/') {
        Glob.remove_prefix(1);
    }
    std::vector<Role> Roles;
    std::vector<uint32_t> Partner;
    FindBraces(Glob, Roles, Partner, Out.Numbers);

    Emitter Emit{Out};
    if (!Anchored) {
        Emit.AnyFolders();
    }
    // Per open alternative group: its Split still waiting for the next
    // alternative, then the Jumps that leave its alternatives.
    struct Group {
        uint32_t PendingSplit;
        size_t FirstExit;
    };
    std::vector<Group> Groups;
    std::vector<uint32_t> Exits;
    size_t NextNumber = 0;
    for (size_t At = 0; At < Glob.size(); ++At) {
        const char Byte = Glob[At];
        switch (Roles[At]) {
        case Role::AltOpen:
            Groups.push_back({Emit.Here(), Exits.size()});
            ++Emit.OpenAlternatives;
            Emit.Step(GlobOp::Split, Emit.Here() + 1);
            continue;
        case Role::AltComma:
            Exits.push_back(Emit.Here());
            Emit.Step(GlobOp::Jump);
            Out.Steps[Groups.back().PendingSplit].Other = Emit.Here();
            Groups.back().PendingSplit = Emit.Here();
            Emit.Step(GlobOp::Split, Emit.Here() + 1);
            continue;
        case Role::AltClose: {
            // The last alternative has nothing left to try.
            GlobStep& Last = Out.Steps[Groups.back().PendingSplit];
            Last.Op = GlobOp::Jump;
            for (size_t Exit = Groups.back().FirstExit; Exit < Exits.size(); ++Exit) {
                Out.Steps[Exits[Exit]].Value = Emit.Here();
            }
            Exits.resize(Groups.back().FirstExit);
            Groups.pop_back();
            --Emit.OpenAlternatives;
            Out.Tail.clear();
            continue;
        }
        case Role::NumOpen:
            Emit.Step(GlobOp::Number, static_cast<uint32_t>(NextNumber++));
            At = Partner[At];
            continue;
        case Role::Plain:
            break;
        }
        if (Byte == '\\' && At + 1 < Glob.size()) {
            Emit.Step(GlobOp::Byte, static_cast<uint8_t>(Glob[++At]));
        } else if (Byte == '*') {
            size_t Stars = 1;
            while (At + Stars < Glob.size() && Glob[At + Stars] == '*') {
                ++Stars;
            }
            const bool AfterSlash = At == 0 ? Anchored : Glob[At - 1] == '/';
            const bool BeforeSlash = At + Stars < Glob.size() && Glob[At + Stars] == '/';
            if (Stars >= 2 && AfterSlash && BeforeSlash) {
                Emit.AnyFolders();
                At += Stars; // the slash too
            } else {
                Emit.Step(Stars >= 2 ? GlobOp::StarStar : GlobOp::Star);
                At += Stars - 1;
            }
        } else if (Byte == '?') {
            Emit.Step(GlobOp::AnyChar);
        } else if (Byte == '[' && ClassEnd(Glob, At) != NoPosition) {
            const size_t End = ClassEnd(Glob, At);
            EmitClass(Glob, At, End, Emit);
            At = End;
        } else {
            Emit.Step(GlobOp::Byte, static_cast<uint8_t>(Byte));
        }
    }
    // What the top level wrote since its last step of another kind is the
    // tail every match ends with.
    Out.Steps.push_back({GlobOp::Match, false, 0, 0});
}

namespace {

// The live steps of one match, by position (see the top of the file).
struct Run {
    const CompiledGlob& Glob;
    std::string_view Path;
    GlobScratch& Scratch;
    size_t Live = 0; // steps listed in all slots

    // Adds Step at position At, with every step reached from it without
    // consuming a byte.
    void Add(uint32_t First, size_t At) {
        const uint32_t Slot = static_cast<uint32_t>(At % RingSlots);
        const auto Stamp = static_cast<uint32_t>(At + 1);
        std::vector<uint32_t>& Stack = Scratch.Stack;
        Stack.push_back(First);
        while (!Stack.empty()) {
            const uint32_t Index = Stack.back();
            Stack.pop_back();
            uint32_t& Mark = Scratch.Marks[Index * RingSlots + Slot];
            if (Mark == Stamp) {
                continue;
            }
            Mark = Stamp;
            const GlobStep& Step = Glob.Steps[Index];
            switch (Step.Op) {
            case GlobOp::Split:
                Stack.push_back(Step.Other);
                Stack.push_back(Step.Value);
                continue;
            case GlobOp::Jump:
                Stack.push_back(Step.Value);
                continue;
            case GlobOp::Star:
            case GlobOp::StarStar:
                // A run of characters ends between two characters only.
                if (At == Path.size() || !IsContinuation(Path[At])) {
                    Stack.push_back(Index + 1);
                }
                break;
            default:
                break;
            }
            Scratch.Lists[Slot * Glob.Steps.size() + Scratch.Counts[Slot]++] = Index;
            ++Live;
        }
    }

    // Moves Step, alive at At, past one character if it takes it.
    void Advance(uint32_t Index, size_t At) {
        const GlobStep& Step = Glob.Steps[Index];
        const char Byte = Path[At];
        size_t Length = 1;
        switch (Step.Op) {
        case GlobOp::Byte:
            if (static_cast<uint8_t>(Byte) == Step.Value) {
                Add(Index + 1, At + 1);
            }
            return;
        case GlobOp::AnyChar:
            DecodeChar(Path, At, Length);
            if (Byte != '/') {
                Add(Index + 1, At + Length);
            }
            return;
        case GlobOp::Class: {
            const uint32_t Point = DecodeChar(Path, At, Length);
            const GlobRange* First = Glob.Ranges.data() + Step.Value;
            const bool In = std::any_of(First, First + Step.Other, [Point](const GlobRange& Range) {
                return Point >= Range.First && Point <= Range.Last;
            });
            if (Byte != '/' && In != Step.Negated) {
                Add(Index + 1, At + Length);
            }
            return;
        }
        case GlobOp::Number:
            AdvanceNumber(Index, At, Glob.Numbers[Step.Value]);
            return;
        case GlobOp::Star:
            if (Byte != '/') {
                Add(Index, At + 1);
            }
            return;
        case GlobOp::StarStar:
            Add(Index, At + 1);
            return;
        default:
            return;
        }
    }

    // Every whole number written at At without leading zeros and within
    // Bounds: the step after Index goes on after each.
    void AdvanceNumber(uint32_t Index, size_t At, GlobBounds Bounds) {
        size_t End = At;
        const bool Negative = Path[End] == '-';
        End += Negative ? 1 : 0;
        int64_t Value = 0;
        for (size_t Digits = 1; Digits <= MaxNumberDigits && End < Path.size(); ++Digits) {
            const char Digit = Path[End];
            if (Digit < '0' || Digit > '9' || (Digits == 2 && Value == 0)) {
                return;
            }
            Value = Value * 10 + (Digit - '0');
            ++End;
            const int64_t Signed = Negative ? -Value : Value;
            if (Signed >= Bounds.Low && Signed <= Bounds.High && !(Negative && Value == 0)) {
                Add(Index + 1, End);
            }
        }
    }
};

} // namespace

bool MatchGlob(const CompiledGlob& Glob, std::string_view Path, GlobScratch& Scratch) {
    if (Path.size() < Glob.Tail.size() ||
        Path.compare(Path.size() - Glob.Tail.size(), Glob.Tail.size(), Glob.Tail) != 0) {
        return false;
    }
    const size_t Steps = Glob.Steps.size();
    Scratch.Marks.assign(Steps * RingSlots, 0);
    if (Scratch.Lists.size() < Steps * RingSlots) {
        Scratch.Lists.resize(Steps * RingSlots);
    }
    Scratch.Counts.assign(RingSlots, 0);
    Scratch.Stack.clear();
    Run Match{Glob, Path, Scratch};
    Match.Add(0, 0);
    for (size_t At = 0; Match.Live > 0; ++At) {
        const uint32_t Slot = static_cast<uint32_t>(At % RingSlots);
        const uint32_t* Listed = Scratch.Lists.data() + Slot * Steps;
        const uint32_t Count = Scratch.Counts[Slot];
        if (At == Path.size()) {
            return std::any_of(Listed, Listed + Count, [&Glob](uint32_t Index) {
                return Glob.Steps[Index].Op == GlobOp::Match;
            });
        }
        // Steps added here while the slot is read go to later positions only.
        for (uint32_t Entry = 0; Entry < Count; ++Entry) {
            Match.Advance(Listed[Entry], At);
        }
        Scratch.Counts[Slot] = 0;
        Match.Live -= Count;
    }
    return false;
}
