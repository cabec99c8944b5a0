// SPDX-License-Identifier: MIT
// The conversions written the plainest way: the whole stream at once, one
// byte at a time, with the stops found by walking the columns. The engines
// must give exactly these bytes and the same verdict on over-long lines.
#pragma once

#include <string>

#include "tests/EngineHarness.h"

inline StreamResult ExpandOracle(const std::string& Input, const TabStopTable& Table) {
    const std::vector<bool> Stops = StopColumns(Table);
    StreamResult Result = {"", true};
    size_t Column = 0;
    for (const char Byte : Input) {
        if (Byte == '\t') {
            size_t Stop = Column + 1;
            while (!Stops[Stop]) {
                ++Stop;
            }
            if (Stop > MaxColumn) {
                return {Result.Output, false};
            }
            Result.Output.append(Stop - Column, ' ');
            Column = Stop;
        } else {
            if (Byte == '\r') {
                Column = 0;
            } else if (Byte != '\n' && ++Column > MaxColumn) {
                return {Result.Output, false};
            }
            Result.Output += Byte;
        }
    }
    return Result;
}

// Column MaxColumn counts as a stop: a line can go no further.
inline StreamResult ContractOracle(const std::string& Input, const TabStopTable& Table) {
    std::vector<bool> Stops = StopColumns(Table);
    Stops[MaxColumn] = true;
    StreamResult Result = {"", true};
    size_t Column = 0;
    size_t Held = 0;
    for (const char Byte : Input) {
        if (Byte == ' ') {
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
            Result.Output += '\t';
            Held = 0;
        } else {
            Result.Output.append(Held, ' ');
            Held = 0;
            Result.Output += Byte;
            if (Byte == '\r') {
                Column = 0;
            } else if (Byte != '\n' && ++Column > MaxColumn) {
                return {Result.Output, false};
            }
        }
    }
    Result.Output.append(Held, ' ');
    return Result;
}
