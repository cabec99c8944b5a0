// SPDX-License-Identifier: MIT
// The table of tab stops: where they lie, how it is built from the command
// line, and the two lookups the engines use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The largest column a line may reach; columns count from 0.
inline constexpr uint16_t MaxColumn = 32767;
// Entries in the table, the left margin included.
inline constexpr int MaxStops = 50;
// The largest distance between two neighbouring entries.
inline constexpr int MaxStopGap = 255;

// Bytes of the stop bitmap: every column a line can reach, and room for
// reading 8 bytes from any of them.
inline constexpr int StopMapBytes = (MaxColumn + 1) / 8 + 16;

// What the engines read to find the stops (see TabStopTable).
struct StopLookups {
    // Distance[C] = NextStopAfter(C) for every column C.
    uint8_t Distance[MaxColumn + 1];
    // Bit C % 8 of byte C / 8 is set when column C is a stop or MaxColumn,
    // the columns where StopAtOrAfter(C) = C.
    uint8_t StopMap[StopMapBytes];
};

// The lookups of the default stops, built into the program's read-only data.
extern const StopLookups DefaultStopLookups;

// Stops[0] is the left margin (column 0); Stops[1] .. Stops[Count - 1] are the
// user's stops as 0-based columns, strictly increasing, neighbours 1 to 255
// apart. Beyond the last entry the stops go on at the distance between the
// last two entries.
//
// The lookups (see StopLookups) are worked out once from the entries by
// FillStopLookups, so that the engines answer "where is the next stop" with
// one load. For the default stops they are DefaultStopLookups, so that a run
// with the default stops works nothing out and leaves Own untouched; for
// other stops they are Own. LookupsOf gives the right ones.
struct TabStopTable {
    uint8_t Count;
    uint16_t Stops[MaxStops];
    bool BuiltInLookups; // the entries are the default stops
    StopLookups Own;
};

inline const StopLookups& LookupsOf(const TabStopTable& Table) {
    return Table.BuiltInLookups ? DefaultStopLookups : Table.Own;
}

// Stops at every 8th column: the entries 0 and 8, lookups included.
void SetDefaultStops(TabStopTable& Table);

// Works out the lookups from Count and Stops.
void FillStopLookups(TabStopTable& Table);

// Reads a tab-stop argument as a signed 32-bit number: leading spaces, an
// optional sign, then decimal digits (at most 2147483647) or "$" and at most
// 8 significant hexadecimal digits taken as a 32-bit pattern. Nothing may
// follow the digits.
bool ConvertNumber(std::string_view Text, int32_t& Value);

// Why a list of stops was refused.
enum class StopErrorKind : uint8_t {
    None,
    NotInRange,       // not a number, or outside 1 to 32767
    NotAfterPrevious, // not to the right of the previous stop
    GapTooWide,       // more than 255 columns to the right of the previous stop
    TooMany,          // more than MaxStops - 1 stops
};

struct TabStopError {
    StopErrorKind Kind;
    std::string_view Text; // the stop as typed
    int32_t Value;         // the stop as converted
    int32_t Previous;      // the previous stop, 1-based (1 for the left margin)
};

// The line that reports an error, in pieces to be written one after another;
// the pieces point into the error's text, into Digits, or at constant text,
// so nothing is allocated however long the stop's text is.
struct StopErrorLine {
    std::string_view Pieces[5];
    size_t Count;
};
void DescribeStopError(const TabStopError& Error, char (&Digits)[2][12], StopErrorLine& Line);

// Fills Table, lookups included, from the stops as typed (1-based columns).
// A first stop of 1 stands for the left margin and is skipped. On a bad stop
// returns false and tells why in Error; the stops are checked in order and
// the first bad one is reported.
bool BuildTabStops(TabStopTable& Table, std::span<const std::string_view> Texts,
                   TabStopError& Error);

// The two lookups, worked out by scanning the entries. The engines read the
// same answers from LookupsOf(Table).

// Spaces from Column to the first stop strictly to its right (1 to 255).
uint16_t NextStopAfter(const TabStopTable& Table, uint16_t Column);

// The first stop at or to the right of Column, never more than MaxColumn.
uint16_t StopAtOrAfter(const TabStopTable& Table, uint16_t Column);
