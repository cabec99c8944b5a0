// SPDX-License-Identifier: MIT
// Matching a compiled glob against a path (see Glob.h).
//
// The steps run side by side: for each position of the path still to come
// the matcher keeps the set of steps alive there, each at most once. A step
// that takes bytes adds its successor to the set of a later position, at
// most a few dozen bytes ahead, so a small ring of sets is enough. Before
// that, the bytes every match must start with, hold and end with turn most
// paths away, and a glob of bytes and stars alone is matched more simply.
#include "editorconfig/Glob.h"

#include <algorithm>

#include "editorconfig/GlobChars.h"

namespace {

// How far a single step may reach ahead (a sign and the digits of a
// number), rounded up to a power of two.
constexpr uint32_t RingSlots = 32;

// The live steps of one match, by position (see the top of the file).
struct Simulation {
    const CompiledGlob& Glob;
    std::string_view Path;
    GlobScratch& Scratch;
    size_t Live = 0; // steps listed in all slots

    // Adds Step at position At, with every step reached from it without
    // consuming a byte.
    void Add(uint32_t First, size_t At) {
        const uint32_t Slot = static_cast<uint32_t>(At % RingSlots);
        const auto Stamp = static_cast<uint32_t>(Scratch.Epoch + At + 1);
        uint32_t* const Marks = Scratch.Marks.data();
        uint32_t* const Listed = Scratch.Lists.data() + Slot * Glob.Steps.size();
        uint32_t& Count = Scratch.Counts[Slot];
        // Room for every step twice: each step is followed once here.
        uint32_t* const Stack = Scratch.Stack.data();
        size_t Depth = 0;
        Stack[Depth++] = First;
        while (Depth > 0) {
            const uint32_t Index = Stack[--Depth];
            uint32_t& Mark = Marks[Index * RingSlots + Slot];
            if (Mark == Stamp) {
                continue;
            }
            Mark = Stamp;
            const GlobStep& Step = Glob.Steps[Index];
            switch (Step.Op) {
            case GlobOp::Split:
                Stack[Depth++] = Step.Other;
                Stack[Depth++] = Step.Value;
                continue;
            case GlobOp::Jump:
                Stack[Depth++] = Step.Value;
                continue;
            case GlobOp::Star:
            case GlobOp::StarStar:
                // A run of characters ends between two characters only.
                if (At == Path.size() || !IsContinuation(Path[At])) {
                    Stack[Depth++] = Index + 1;
                }
                break;
            default:
                break;
            }
            Listed[Count++] = Index;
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

    // Runs the steps over the path, one position after another: whether the
    // last position holds Match.
    bool Finish() {
        for (size_t At = 0; Live > 0; ++At) {
            const uint32_t Slot = static_cast<uint32_t>(At % RingSlots);
            const uint32_t* Listed = Scratch.Lists.data() + Slot * Glob.Steps.size();
            const uint32_t Count = Scratch.Counts[Slot];
            if (At == Path.size()) {
                return std::any_of(Listed, Listed + Count, [this](uint32_t Index) {
                    return Glob.Steps[Index].Op == GlobOp::Match;
                });
            }
            // Steps added here while the slot is read go to later positions only.
            for (uint32_t Entry = 0; Entry < Count; ++Entry) {
                Advance(Listed[Entry], At);
            }
            Scratch.Counts[Slot] = 0;
            Live -= Count;
        }
        return false;
    }
};

// Matches a name (no slash in it) against steps of bytes and stars: on a
// mismatch only the last star takes one more byte, since a later star can
// take whatever an earlier one would have. O(steps times bytes) at worst.
bool MatchSimple(const CompiledGlob& Glob, std::string_view Name) {
    uint32_t Step = Glob.Start;
    size_t At = 0;
    uint32_t StarStep = 0;
    size_t StarEnd = 0;
    bool Starred = false;
    while (true) {
        const GlobStep& Here = Glob.Steps[Step];
        if (Here.Op == GlobOp::Star) {
            Starred = true;
            StarStep = Step + 1;
            StarEnd = At;
            if (At == Name.size() || !IsContinuation(Name[At])) {
                ++Step;
                continue;
            }
            // A star ends between two characters only: it takes the rest of
            // this one first (below).
        } else if (Here.Op == GlobOp::Match && At == Name.size()) {
            return true;
        } else if (Here.Op == GlobOp::Byte && At < Name.size() &&
                   static_cast<uint8_t>(Name[At]) == Here.Value) {
            ++Step;
            ++At;
            continue;
        }
        // The last star takes one more character, if there is one.
        do {
            if (!Starred || StarEnd == Name.size()) {
                return false;
            }
            ++StarEnd;
        } while (StarEnd < Name.size() && IsContinuation(Name[StarEnd]));
        Step = StarStep;
        At = StarEnd;
    }
}

} // namespace

bool MatchGlob(const CompiledGlob& Glob, std::string_view Path, GlobScratch& Scratch) {
    if (Path.size() < Glob.Tail.size() ||
        Path.compare(Path.size() - Glob.Tail.size(), Glob.Tail.size(), Glob.Tail) != 0) {
        return false;
    }
    if (Glob.NameOnly) {
        Path.remove_prefix(Path.rfind('/') + 1); // npos + 1 is 0
    }
    if (Path.substr(0, Glob.Head.size()) != Glob.Head ||
        Path.find(Glob.Needle) == std::string_view::npos) {
        return false;
    }
    if (Glob.Simple) {
        return MatchSimple(Glob, Path);
    }
    const size_t Steps = Glob.Steps.size();
    // Marks from earlier matches are all below this match's stamps; they are
    // cleared only when the stamps would wrap around.
    if (Path.size() >= UINT32_MAX / 2 - Scratch.Epoch) {
        Scratch.Marks.assign(Scratch.Marks.size(), 0);
        Scratch.Epoch = 0;
    }
    if (Scratch.Marks.size() < Steps * RingSlots) {
        Scratch.Marks.resize(Steps * RingSlots, 0);
        Scratch.Lists.resize(Steps * RingSlots);
    }
    Scratch.Counts.assign(RingSlots, 0);
    if (Scratch.Stack.size() < 2 * Steps + 1) {
        Scratch.Stack.resize(2 * Steps + 1);
    }
    Simulation Match{Glob, Path, Scratch};
    Match.Add(Glob.Start, 0);
    const bool Matched = Match.Finish();
    Scratch.Epoch += static_cast<uint32_t>(Path.size() + 1);
    return Matched;
}
