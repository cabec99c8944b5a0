// SPDX-License-Identifier: MIT
// Compiling the globs of .editorconfig sections (see Glob.h); matching is
// in GlobMatch.cpp.
//
// Compiling takes two passes over the text, neither recursive: the first
// finds which brackets open a character class and which braces pair up (and
// whether a pair holds alternatives, a range of numbers or just text), the
// second writes the steps, and notes the bytes that quick tests can look
// for before the steps are run.
#include "editorconfig/Glob.h"

#include <algorithm>

#include "editorconfig/GlobChars.h"

namespace {

constexpr size_t NoPosition = static_cast<size_t>(-1);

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
    bool InHead = false; // no step but bytes yet
    std::string Run;     // the bytes written last at the top level

    uint32_t Here() const {
        return static_cast<uint32_t>(Out.Steps.size());
    }
    void Step(GlobOp Op, uint32_t Value = 0, uint32_t Other = 0, bool Negated = false) {
        if (Op == GlobOp::Byte && OpenAlternatives == 0) {
            Out.Tail.push_back(static_cast<char>(Value));
        } else {
            Out.Tail.clear();
        }
        if (Op == GlobOp::Byte && OpenAlternatives == 0) {
            Run.push_back(static_cast<char>(Value));
        } else {
            EndRun();
        }
        InHead = InHead && Op == GlobOp::Byte && OpenAlternatives == 0;
        if (InHead) {
            Out.Head.push_back(static_cast<char>(Value));
        }
        Out.Steps.push_back({Op, Negated, Value, Other});
    }
    // Any folders, or none: (**/)?
    void AnyFolders() {
        Step(GlobOp::Split, Here() + 1, Here() + 3);
        Step(GlobOp::StarStar);
        Step(GlobOp::Byte, '/');
        Out.Tail.clear(); // the slash is optional
        Run.clear();
    }
    void EndRun() {
        if (Run.size() > Out.Needle.size()) {
            Out.Needle = Run;
        }
        Run.clear();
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

    Emitter Emit{Out, 0, false, {}};
    if (!Anchored) {
        Emit.AnyFolders();
    }
    Emit.InHead = true;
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
            Emit.Run.clear();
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
    Emit.EndRun();
    Out.Steps.push_back({GlobOp::Match, false, 0, 0});
    // No step after the leading (**/)? takes a slash: only the name can match.
    Out.NameOnly = !Anchored && std::none_of(Out.Steps.begin() + 3, Out.Steps.end(),
                                             [](const GlobStep& Step) {
                                                 return Step.Op == GlobOp::StarStar;
                                             });
    Out.Start = Out.NameOnly ? 3 : 0;
    if (!Anchored && !Out.NameOnly) {
        Out.Head.clear(); // any folders come first
    }
    Out.Simple = Out.NameOnly && std::all_of(Out.Steps.begin() + 3, Out.Steps.end(),
                                             [](const GlobStep& Step) {
                                                 return Step.Op == GlobOp::Byte ||
                                                        Step.Op == GlobOp::Star ||
                                                        Step.Op == GlobOp::Match;
                                             });
}
