// SPDX-License-Identifier: MIT
#include "tabstops/GnuTabStops.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Grows the list by doubling, starting from 16 slots. When realloc fails, the old block and Count
// stay as they were, and ReadStopList then refuses without sending anything to Sink.
bool Append(GnuTabStops& Stops, uint64_t Value) {
    if (Stops.Count == Stops.Capacity) {
        const size_t Capacity = Stops.Capacity == 0 ? 16 : 2 * Stops.Capacity;
        void* Grown = std::realloc(Stops.Stops, Capacity * sizeof(uint64_t));
        if (Grown == nullptr) {
            return false;
        }
        Stops.Stops = static_cast<uint64_t*>(Grown);
        Stops.Capacity = Capacity;
    }
    Stops.Stops[Stops.Count++] = Value;
    return true;
}

// A list's reading so far: which prefix the numbers carry (the last one
// read wins), and the number being read.
struct ListReading {
    // Set by the latest '/' or '+' and never cleared by a separator, so every number after a '/'
    // counts as "/N". In "/4,6" the 6 finds Extend already 4 and gets SlashNotLast.
    bool Extend;
    bool Increment;
    bool InNumber;
    // Once a number overflows, its remaining digits are skipped, so TooLarge is reported only once
    // per number.
    bool Overflowed;
    uint64_t Value;
};

// Takes the number just read: a stop, or the rule after the last stop. The
// rule may be given once; false, told, when it comes again.
bool TakeNumber(const ListReading& Reading, GnuTabStops& Stops, StopListSink Sink,
                void* Context) {
    if (Reading.Extend) {
        // Stops outlives a single call, so a second "/N" in a later -t argument is refused the
        // same way.
        if (Stops.Extend != 0) {
            Sink(Context, StopListError::SlashNotLast, {});
            return false;
        }
        Stops.Extend = Reading.Value;
        return true;
    }
    if (Reading.Increment) {
        if (Stops.Increment != 0) {
            Sink(Context, StopListError::PlusNotLast, {});
            return false;
        }
        Stops.Increment = Reading.Value;
        return true;
    }
    return Append(Stops, Reading.Value);
}

// The bytes of Text from Pos on (Pos at most its size), without the
// exception that substr may throw.
std::string_view From(std::string_view Text, size_t Pos) {
    return {Text.data() + Pos, Text.size() - Pos};
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

} // namespace

StopListOutcome ReadStopList(std::string_view Text, GnuTabStops& Stops, StopListSink Sink,
                             void* Context) {
    // Reading starts fresh for each list, so a prefix never carries from one argument into the
    // next.
    ListReading Reading = {false, false, false, false, 0};
    bool Failed = false;
    for (size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == ',' || C == ' ' || C == '\t') {
            if (Reading.InNumber && !TakeNumber(Reading, Stops, Sink, Context)) {
                return StopListOutcome::Refused;
            }
            Reading.InNumber = false;
        } else if (C == '/' || C == '+') {
            // A prefix inside a number, as in "4/8", is reported, but reading goes on and the
            // prefix still applies to what follows.
            if (Reading.InNumber) {
                Sink(Context,
                     C == '/' ? StopListError::SlashNotAtStart : StopListError::PlusNotAtStart,
                     From(Text, I));
                Failed = true;
            }
            Reading.Extend = C == '/';
            Reading.Increment = C == '+';
        } else if (IsDigit(C)) {
            if (!Reading.InNumber) {
                Reading.InNumber = true;
                Reading.Overflowed = false;
                Reading.Value = 0;
            }
            if (Reading.Overflowed) {
                continue;
            }
            // Value becomes Value * 10 + digit, and either step can overflow. 18446744073709551616
            // fails on its last digit, since 1844674407370955161 * 10 + 6 passes 2^64 - 1.
            if (__builtin_mul_overflow(Reading.Value, 10u, &Reading.Value) ||
                __builtin_add_overflow(Reading.Value, static_cast<uint64_t>(C - '0'),
                                       &Reading.Value)) {
                // Start and End widen to the whole run of digits, so the message shows the full
                // number, including digits not yet read.
                size_t Start = I;
                while (Start > 0 && IsDigit(Text[Start - 1])) {
                    --Start;
                }
                size_t End = I;
                while (End < Text.size() && IsDigit(Text[End])) {
                    ++End;
                }
                Sink(Context, StopListError::TooLarge, std::string_view(Text.data() + Start, End - Start));
                Reading.Overflowed = true;
                Failed = true;
            }
        } else {
            // Any other byte, such as a letter or '-', ends the reading at once.
            Sink(Context, StopListError::InvalidCharacters, From(Text, I));
            return StopListOutcome::Refused;
        }
    }
    // The last number only counts when nothing went wrong before it.
    if (!Failed && Reading.InNumber && !TakeNumber(Reading, Stops, Sink, Context)) {
        return StopListOutcome::Refused;
    }
    return Failed ? StopListOutcome::Refused : StopListOutcome::Read;
}

bool FinishStopList(GnuTabStops& Stops, StopListSink Sink, void* Context) {
    // A zero, or a stop not above the one before it ("4,4"), is refused. Only the first problem is
    // reported.
    for (size_t I = 0; I < Stops.Count; ++I) {
        if (Stops.Stops[I] == 0) {
            Sink(Context, StopListError::Zero, {});
            return false;
        }
        if (I > 0 && Stops.Stops[I] <= Stops.Stops[I - 1]) {
            Sink(Context, StopListError::NotAscending, {});
            return false;
        }
    }
    if (Stops.Extend != 0 && Stops.Increment != 0) {
        Sink(Context, StopListError::SlashAndPlus, {});
        return false;
    }
    // With no listed stops, "/N" or "+N" alone gives a stop every N columns, and no rule at all
    // gives every 8. One stop with no rule, as "-t 3", repeats that distance. Otherwise Every
    // stays 0.
    Stops.Every = 0;
    if (Stops.Count == 0) {
        Stops.Every = Stops.Extend != 0 ? Stops.Extend : Stops.Increment != 0 ? Stops.Increment : 8;
    } else if (Stops.Count == 1 && Stops.Extend == 0 && Stops.Increment == 0) {
        Stops.Every = Stops.Stops[0];
    }
    return true;
}

void FreeStopList(GnuTabStops& Stops) {
    std::free(Stops.Stops);
    Stops = {};
}

NextStopKind NextGnuStopInList(const GnuTabStops& Stops, uint64_t Column, uint64_t& Stop) {
    const uint64_t* const End = Stops.Stops + Stops.Count;
    // Finds the first stop strictly greater than Column, the list being ascending: stops {2, 6}
    // and Column 2 give 6.
    const uint64_t* const After = std::upper_bound(static_cast<const uint64_t*>(Stops.Stops), End, Column);
    if (After != End) {
        Stop = *After;
        return NextStopKind::Found;
    }
    if (Stops.Extend != 0) {
        // The next multiple of Extend above Column: Column 9 and Extend 4 give (2 + 1) * 4 = 12.
        return __builtin_mul_overflow(Column / Stops.Extend + 1, Stops.Extend, &Stop)
                   ? NextStopKind::TooFar
                   : NextStopKind::Found;
    }
    if (Stops.Increment != 0) {
        // Every listed stop is at most Column here, so Column - Last cannot wrap. Stops {2} with
        // "+4" and Column 5 give 2 + (3 / 4 + 1) * 4 = 6.
        const uint64_t Last = Stops.Count != 0 ? Stops.Stops[Stops.Count - 1] : 0;
        uint64_t Distance;
        if (__builtin_mul_overflow((Column - Last) / Stops.Increment + 1, Stops.Increment,
                                   &Distance) ||
            __builtin_add_overflow(Last, Distance, &Stop)) {
            return NextStopKind::TooFar;
        }
        return NextStopKind::Found;
    }
    return NextStopKind::NoneLeft;
}
