// SPDX-License-Identifier: MIT
// The table of tab stops: where they lie, how it is built from the command
// line, and the two lookups the engines use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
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

// Stops[0] is the left margin (column 0); Stops[1] .. Stops[Count - 1] are the
// user's stops as 0-based columns, strictly increasing, neighbours 1 to 255
// apart. Beyond the last entry the stops go on at the distance between the
// last two entries.
//
// Distance and StopMap are worked out once from the entries by
// FillStopLookups, so that the engines answer "where is the next stop" with
// one load.
struct TabStopTable {
    uint8_t Count;
    uint16_t Stops[MaxStops];
    // Distance[C] = NextStopAfter(C) for every column C.
    uint8_t Distance[MaxColumn + 1];
    // Bit C % 8 of byte C / 8 is set when column C is a stop or MaxColumn,
    // the columns where StopAtOrAfter(C) = C.
    uint8_t StopMap[StopMapBytes];
};

// Stops at every 8th column: the entries 0 and 8, lookups included.
void SetDefaultStops(TabStopTable& Table);

// Works out Distance and StopMap from Count and Stops.
void FillStopLookups(TabStopTable& Table);

// Reads a tab-stop argument as a signed 32-bit number: leading spaces, an
// optional sign, then decimal digits (at most 2147483647) or "$" and at most
// 8 significant hexadecimal digits taken as a 32-bit pattern. Nothing may
// follow the digits.
bool ConvertNumber(std::string_view Text, int32_t& Value);

// Fills Table, lookups included, from Args[FirstStopArg] onwards, where Args[0] is the program's
// name and Args[1] the first argument. On a bad argument returns false with
// the line that explains it in Message (without a line end).
bool BuildTabStops(TabStopTable& Table, std::span<const char* const> Args, unsigned FirstStopArg,
                   std::string& Message);

// The two lookups, worked out by scanning the entries. The engines read the
// same answers from Distance and StopMap.

// Spaces from Column to the first stop strictly to its right (1 to 255).
uint16_t NextStopAfter(const TabStopTable& Table, uint16_t Column);

// The first stop at or to the right of Column, never more than MaxColumn.
uint16_t StopAtOrAfter(const TabStopTable& Table, uint16_t Column);
