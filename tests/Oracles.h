// SPDX-License-Identifier: MIT
// The conversions written the plainest way: the whole stream at once, one
// byte at a time, with the stops found by walking the columns. The engines
// must give exactly these bytes and the same verdict on over-long lines.
//
// Mode holds the ConversionState's mode bits: with ModeUnixLines a line feed
// starts a line as a carriage return does; with ModeLeadingOnly only the
// blanks before the first byte of a line that is neither a space, a tab nor a
// line feed are converted, and the rest of the line is copied while its
// columns are counted as usual. With ModeWidth a well-formed UTF-8 character
// takes the columns utf8proc gives it (a C1 control character one), and any
// other byte from 0x80 up one column.
#pragma once

#include <utf8proc.h>

#include <string>

#include "tests/EngineHarness.h"

inline bool StartsLine(char Byte, uint8_t Mode) {
    return Byte == '\r' || (Byte == '\n' && (Mode & ModeUnixLines) != 0);
}

// A character of the text: its bytes and its columns.
struct OracleChar {
    size_t Length;
    size_t Columns;
};

// The well-formed UTF-8 sequences of two bytes and more, as the Unicode
// standard lists them: a range of first bytes, and the range of each byte
// after it.
struct WellFormedSequence {
    uint8_t FirstLow;
    uint8_t FirstHigh;
    size_t Length;
    uint8_t Low[3];
    uint8_t High[3];
};
inline constexpr WellFormedSequence WellFormed[] = {
    {0xC2, 0xDF, 2, {0x80}, {0xBF}},
    {0xE0, 0xE0, 3, {0xA0, 0x80}, {0xBF, 0xBF}},
    {0xE1, 0xEC, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xED, 0xED, 3, {0x80, 0x80}, {0x9F, 0xBF}},
    {0xEE, 0xEF, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xF0, 0xF0, 4, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF1, 0xF3, 4, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF4, 0xF4, 4, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}},
};

// The character at Pos, a byte from 0x80 up: a well-formed one whole, or the
// byte alone in one column.
inline OracleChar CharOf(const std::string& Text, size_t Pos) {
    const auto Byte = [&Text](size_t At) { return static_cast<uint8_t>(Text[At]); };
    for (const WellFormedSequence& Form : WellFormed) {
        if (Byte(Pos) < Form.FirstLow || Byte(Pos) > Form.FirstHigh ||
            Pos + Form.Length > Text.size()) {
            continue;
        }
        uint32_t Code = Byte(Pos) & (0x7Fu >> Form.Length);
        for (size_t I = 1; I < Form.Length; ++I) {
            if (Byte(Pos + I) < Form.Low[I - 1] || Byte(Pos + I) > Form.High[I - 1]) {
                return {1, 1};
            }
            Code = Code << 6 | (Byte(Pos + I) & 0x3Fu);
        }
        const int Width = Code < 0xA0 ? 1 : utf8proc_charwidth(static_cast<int32_t>(Code));
        return {Form.Length, static_cast<size_t>(Width)};
    }
    return {1, 1};
}

// The next character of Input at Pos, with ModeWidth; every other byte is
// one byte of one column.
inline OracleChar NextChar(const std::string& Input, size_t Pos, uint8_t Mode) {
    if ((Mode & ModeWidth) != 0 && static_cast<uint8_t>(Input[Pos]) >= 0x80) {
        return CharOf(Input, Pos);
    }
    return {1, 1};
}

inline StreamResult ExpandOracle(const std::string& Input, const TabStopTable& Table,
                                 uint8_t Mode = 0) {
    const std::vector<bool> Stops = StopColumns(Table);
    StreamResult Result = {"", true};
    size_t Column = 0;
    bool Indentation = true;
    for (size_t Pos = 0; Pos < Input.size();) {
        const char Byte = Input[Pos];
        const OracleChar Char = NextChar(Input, Pos, Mode);
        if (Char.Length > 1 || Char.Columns != 1) {
            if ((Column += Char.Columns) > MaxColumn) {
                return {Result.Output, false};
            }
            Indentation = false;
            Result.Output += Input.substr(Pos, Char.Length);
            Pos += Char.Length;
            continue;
        }
        ++Pos;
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
    for (size_t Pos = 0; Pos < Input.size();) {
        const char Byte = Input[Pos];
        const OracleChar Char = NextChar(Input, Pos, Mode);
        if (Char.Length > 1 || Char.Columns != 1) {
            Result.Output.append(Held, ' ');
            Held = 0;
            Result.Output += Input.substr(Pos, Char.Length);
            Pos += Char.Length;
            if ((Column += Char.Columns) > MaxColumn) {
                return {Result.Output, false};
            }
            Indentation = false;
            continue;
        }
        ++Pos;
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
