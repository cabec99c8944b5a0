// SPDX-License-Identifier: MIT
// Working out a table's two lookups, the distance from every column to the
// next stop and the bitmap of the columns that end a run of spaces, from its
// entries. Both repeat with the last gap beyond the last entry, so only that
// much is worked out; the rest is copied, in ever longer pieces. The same
// code fills a user's table at run time and makes the default table's
// lookups at compile time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tabstops/TabStopTable.h"

// Bytes of the stop bitmap that stand for columns; the rest is padding.
inline constexpr int StopMapColumnBytes = (MaxColumn + 1) / 8;

namespace StopLookupParts {

struct CountdownRun {
    uint8_t Values[MaxStopGap];
};

constexpr CountdownRun MakeCountdown() {
    CountdownRun Run = {};
    for (int I = 0; I < MaxStopGap; ++I) {
        Run.Values[I] = static_cast<uint8_t>(MaxStopGap - I);
    }
    return Run;
}

// MaxStopGap, MaxStopGap - 1, ..., 1.
inline constexpr CountdownRun Countdown = MakeCountdown();

// Gap, Gap - 1, ..., 1: the distances across a gap between two stops.
constexpr const uint8_t* CountdownFrom(int Gap) {
    return Countdown.Values + (MaxStopGap - Gap);
}

// Bytes Data[Period] .. Data[Size - 1] := the bytes Period places before
// them, Data[0] .. Data[Period - 1] being already there. Each copy takes all
// that is done so far, so there are about log2(Size / Period) of them.
constexpr void RepeatPeriod(uint8_t* Data, int Period, int Size) {
    int Done = std::min(Period, Size);
    while (Done < Size) {
        const int Piece = std::min(Done, Size - Done);
        std::copy_n(Data, Piece, Data + Done);
        Done += Piece;
    }
}

constexpr void MarkColumn(uint8_t* StopMap, int Column) {
    StopMap[Column / 8] = static_cast<uint8_t>(StopMap[Column / 8] | 1u << (Column % 8));
}

} // namespace StopLookupParts

// Fills Lookups from the Count entries of Stops (a valid table: 0 first,
// then increasing, neighbours 1 to MaxStopGap apart, Count at least 2).
constexpr void FillLookups(StopLookups& Lookups, const uint16_t* Stops, int Count) {
    using namespace StopLookupParts;
    const int Last = Stops[Count - 1];
    const int Gap = Last - Stops[Count - 2];

    // Each gap counts down to the stop that ends it; beyond the last entry
    // the last gap does so over and over.
    for (int I = 1; I < Count; ++I) {
        const int Width = Stops[I] - Stops[I - 1];
        std::copy_n(CountdownFrom(Width), Width, Lookups.Distance + Stops[I - 1]);
    }
    std::copy_n(CountdownFrom(Gap), std::min(Gap, MaxColumn + 1 - Last), Lookups.Distance + Last);
    RepeatPeriod(Lookups.Distance + Last, Gap, MaxColumn + 1 - Last);

    // The bits up to the byte of the last entry and Gap bytes more are set
    // one by one. From there on a byte has the bits of the byte Gap bytes
    // before it, since 8 * Gap columns hold a whole number of gaps.
    const int Repeated = Last / 8 + 1;
    const int Direct = std::min(Repeated + Gap, StopMapColumnBytes);
    std::fill_n(Lookups.StopMap, Direct, uint8_t{0});
    for (int I = 0; I < Count; ++I) {
        MarkColumn(Lookups.StopMap, Stops[I]);
    }
    for (int Column = Last + Gap; Column < Direct * 8; Column += Gap) {
        MarkColumn(Lookups.StopMap, Column);
    }
    RepeatPeriod(Lookups.StopMap + Repeated, Gap, StopMapColumnBytes - Repeated);
    // No line goes past MaxColumn, so a run of spaces ends there too.
    MarkColumn(Lookups.StopMap, MaxColumn);
    std::fill_n(Lookups.StopMap + StopMapColumnBytes, StopMapBytes - StopMapColumnBytes,
                uint8_t{0});
}

// The lookups of a table, worked out at compile time.
constexpr StopLookups MakeLookups(const uint16_t* Stops, int Count) {
    StopLookups Lookups = {};
    FillLookups(Lookups, Stops, Count);
    return Lookups;
}
