// SPDX-License-Identifier: MIT
// The conversions written the plainest way: the whole stream at once, one
// byte at a time, with the stops found by walking the columns. The engines
// must give exactly these bytes and the same verdict on over-long lines.
//
// Mode holds the ConversionState's mode bits: with ModeUnixLines a line feed
// starts a line as a carriage return does; with ModeLeadingOnly only the
// blanks before the first byte of a line that is neither a space, a tab nor a
// line feed are converted, and the rest of the line is copied while its
// columns are counted as usual.
#pragma once

#include <string>

#include "tests/EngineHarness.h"

inline bool StartsLine(char Byte, uint8_t Mode) {
    return Byte == '\r' || (Byte == '\n' && (Mode & ModeUnixLines) != 0);
}

inline StreamResult ExpandOracle(const std::string& Input, const TabStopTable& Table,
                                 uint8_t Mode = 0) {
    const std::vector<bool> Stops = StopColumns(Table);
    StreamResult Result = {"", true};
    size_t Column = 0;
    bool Indentation = true;
    for (const char Byte : Input) {
        if (Byte == '\t') {
            size_t Stop = Column + 1;
            while (!Stops[Stop]) {
                ++Stop;
            }
            if (Stop > MaxColumn) {
                return {Result.Output, false};
            }
            if (Indentation || (Mode & ModeLeadingOnly) == 0) {
                Result.Output.append(Stop - Column, ' ');
            } else {
                Result.Output += '\t';
            }
            Column = Stop;
        } else {
            if (StartsLine(Byte, Mode)) {
                Column = 0;
                Indentation = true;
            } else if (Byte != '\n') {
                if (++Column > MaxColumn) {
                    return {Result.Output, false};
                }
                Indentation = Indentation && Byte == ' ';
            }
            Result.Output += Byte;
        }
    }
    return Result;
}

// Column MaxColumn counts as a stop: a line can go no further.
inline StreamResult ContractOracle(const std::string& Input, const TabStopTable& Table,
                                   uint8_t Mode = 0) {
    std::vector<bool> Stops = StopColumns(Table);
    Stops[MaxColumn] = true;
    StreamResult Result = {"", true};
    size_t Column = 0;
    size_t Held = 0;
    bool Indentation = true;
    for (const char Byte : Input) {
        const bool Convert = Indentation || (Mode & ModeLeadingOnly) == 0;
        if (Byte == ' ' && Convert) {
            if (++Column > MaxColumn) {
                return {Result.Output, false};
            }
            if (Stops[Column]) {
                Result.Output += '\t';
                Held = 0;
            } else {
                ++Held;
            }
        } else if (Byte == '\t') {
            if (++Column > MaxColumn) {
                return {Result.Output, false};
            }
            while (!Stops[Column]) {
                ++Column;
            }
            // Held-back spaces before it vanish; past the indentation there
            // are none.
            Result.Output += '\t';
            Held = 0;
        } else {
            Result.Output.append(Held, ' ');
            Held = 0;
            Result.Output += Byte;
            if (StartsLine(Byte, Mode)) {
                Column = 0;
                Indentation = true;
            } else if (Byte != '\n') {
                if (++Column > MaxColumn) {
                    return {Result.Output, false};
                }
                Indentation = Indentation && Byte == ' ';
            }
        }
    }
    Result.Output.append(Held, ' ');
    return Result;
}
