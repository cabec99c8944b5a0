// SPDX-License-Identifier: MIT
// The tab stops of the `expand` and `unexpand` commands: columns counted
// from 0 with no upper bound, a list read from one or more -t arguments, and
// the rule for the columns after the list's last stop.
//
//   GnuTabStops Stops = {};
//   StopListOutcome Outcome = ReadStopList("2,+4", Stops, Sink, Context);
//   ... more lists, each added to the same record ...
//   FinishStopList(Stops, Sink, Context);   // checks and settles the rule
//   uint64_t Stop;
//   NextGnuStop(Stops, 5, Stop);           // Stop = 6
//   FreeStopList(Stops);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct GnuTabStops {
    uint64_t* Stops; // the stops listed, in the order given (malloc'ed)
    size_t Count;
    size_t Capacity;
    uint64_t Extend;    // "/N": after the last stop, every multiple of N
    uint64_t Increment; // "+N": after the last stop, every N columns from it
    // Set by FinishStopList: when not 0 the stops lie every Every columns
    // from column 0 and the list is not looked at.
    uint64_t Every;
};

// What a list of stops can be refused for; each has its own message.
enum class StopListError : uint8_t {
    InvalidCharacters, // Text: the rest of the list from the first bad byte
    TooLarge,          // Text: the digits of the number
    SlashNotAtStart,   // Text: the rest of the list from the '/'
    PlusNotAtStart,    // Text: the rest of the list from the '+'
    SlashNotLast,
    PlusNotLast,
    Zero,
    NotAscending,
    SlashAndPlus,
};

// Receives each error as it is found; Text is only meant for the kinds that
// say so above.
using StopListSink = void (*)(void* Context, StopListError Error, std::string_view Text);

enum class StopListOutcome : uint8_t { Read, Refused };

// Adds the stops of one list, as given to -t or --tabs (numbers separated by
// commas or blanks, the last one perhaps after '/' or '+'), to Stops.
// Some errors end the reading at once; others are reported and the rest of
// the list still read, so that all of them are told. Refused after any.
StopListOutcome ReadStopList(std::string_view Text, GnuTabStops& Stops, StopListSink Sink,
                             void* Context);

// Checks the stops of all the lists together (none 0, ascending, not both
// '/' and '+'), reports the first problem, and settles Every.
bool FinishStopList(GnuTabStops& Stops, StopListSink Sink, void* Context);

void FreeStopList(GnuTabStops& Stops);

// Whether every column has a stop after it (until the columns run out).
inline bool StopsGoOn(const GnuTabStops& Stops) {
    return Stops.Every != 0 || Stops.Extend != 0 || Stops.Increment != 0;
}

// Whether every stop given and every distance is below 2^40, so that the
// next stop after any column below 2^62 is found without overflow.
inline bool StopsAreSmall(const GnuTabStops& Stops) {
    constexpr uint64_t Small = uint64_t{1} << 40;
    return Stops.Every < Small && Stops.Extend < Small && Stops.Increment < Small &&
           (Stops.Count == 0 || Stops.Stops[Stops.Count - 1] < Small);
}

// Where a tab at Column goes.
enum class NextStopKind : uint8_t {
    Found,    // Stop is the first stop right of Column
    NoneLeft, // Column is at or past the last stop of a list that ends there
    TooFar,   // the next stop lies past the largest column there is
};

NextStopKind NextGnuStopInList(const GnuTabStops& Stops, uint64_t Column, uint64_t& Stop);

inline NextStopKind NextGnuStop(const GnuTabStops& Stops, uint64_t Column, uint64_t& Stop) {
    if (Stops.Every != 0) {
        // Most distances are a power of two, which spares the division.
        const uint64_t Into = (Stops.Every & (Stops.Every - 1)) == 0 ? Column & (Stops.Every - 1)
                                                                    : Column % Stops.Every;
        return __builtin_add_overflow(Column - Into, Stops.Every, &Stop) ? NextStopKind::TooFar
                                                                          : NextStopKind::Found;
    }
    return NextGnuStopInList(Stops, Column, Stop);
}
