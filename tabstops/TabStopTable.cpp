// SPDX-License-Identifier: MIT
#include "tabstops/TabStopTable.h"

#include <algorithm>
#include <iterator>

#include "tabstops/StopLookups.h"

namespace {

// Entries are columns counted from 0. Past the last entry the last gap repeats, so {0, 8} gives a
// stop every 8 columns.
constexpr uint16_t DefaultEntries[] = {0, 8};

constexpr int DefaultCount = static_cast<int>(std::size(DefaultEntries));

void SetDefaultEntries(TabStopTable& Table) {
    Table.Count = DefaultCount;
    std::copy_n(DefaultEntries, DefaultCount, Table.Stops);
}

// Compares the entries, so a user's table equal to the default also shares the built-in lookups.
bool IsDefault(const TabStopTable& Table) {
    return Table.Count == DefaultCount &&
           std::equal(DefaultEntries, DefaultEntries + DefaultCount, Table.Stops);
}

} // namespace

// The default table's lookups, in the program's read-only data.
constexpr StopLookups DefaultStopLookups = MakeLookups(DefaultEntries, DefaultCount);

void SetDefaultStops(TabStopTable& Table) {
    SetDefaultEntries(Table);
    FillStopLookups(Table);
}

void FillStopLookups(TabStopTable& Table) {
    // Own is written only for a table that differs from the default.
    Table.BuiltInLookups = IsDefault(Table);
    if (!Table.BuiltInLookups) {
        FillLookups(Table.Own, Table.Stops, Table.Count);
    }
}

// Accepts leading spaces, an optional sign, then either '$' and hex digits or plain decimal.
// Trailing spaces, an empty number or any other byte are refused.
bool ConvertNumber(std::string_view Text, int32_t& Value) {
    size_t Pos = 0;
    while (Pos < Text.size() && Text[Pos] == ' ') {
        ++Pos;
    }
    bool Negative = false;
    if (Pos < Text.size() && (Text[Pos] == '+' || Text[Pos] == '-')) {
        Negative = Text[Pos] == '-';
        ++Pos;
    }
    uint32_t Magnitude = 0;
    if (Pos < Text.size() && Text[Pos] == '$') {
        ++Pos;
        int Significant = 0;
        size_t Digits = 0;
        for (; Pos < Text.size(); ++Pos, ++Digits) {
            const char C = Text[Pos];
            uint32_t Digit;
            if (C >= '0' && C <= '9') {
                Digit = static_cast<uint32_t>(C - '0');
            } else if (C >= 'A' && C <= 'F') {
                Digit = static_cast<uint32_t>(C - 'A' + 10);
            } else if (C >= 'a' && C <= 'f') {
                Digit = static_cast<uint32_t>(C - 'a' + 10);
            } else {
                return false;
            }
            // Leading zeros are free, but at most 8 significant hex digits are taken, so
            // "$FFFFFFFF" is read and, wrapping into int32_t, gives -1.
            if (Significant > 0 || Digit != 0) {
                if (++Significant > 8) {
                    return false;
                }
            }
            Magnitude = (Magnitude << 4) | Digit;
        }
        if (Digits == 0) {
            return false;
        }
    } else {
        size_t Digits = 0;
        for (; Pos < Text.size(); ++Pos, ++Digits) {
            const char C = Text[Pos];
            if (C < '0' || C > '9') {
                return false;
            }
            const uint64_t Wide = uint64_t{Magnitude} * 10 + static_cast<uint32_t>(C - '0');
            // Decimal input stops at 2^31 - 1 before the sign is applied, so "-2147483648" is
            // refused.
            if (Wide > 2147483647u) {
                return false;
            }
            Magnitude = static_cast<uint32_t>(Wide);
        }
        if (Digits == 0) {
            return false;
        }
    }
    if (Negative) {
        // Negated in unsigned arithmetic, so it wraps instead of overflowing: "-5" gives 0u - 5,
        // which the cast turns into -5.
        Magnitude = 0u - Magnitude;
    }
    Value = static_cast<int32_t>(Magnitude);
    return true;
}

bool BuildTabStops(TabStopTable& Table, std::span<const std::string_view> Texts,
                   TabStopError& Error) {
    // Entry 0, column 0, stays from the default and serves as the previous stop for the first
    // argument.
    SetDefaultEntries(Table);
    Error = {StopErrorKind::None, {}, 0, 0};
    size_t K = 0;
    int32_t Value;
    // A leading "1" names column 0, which is already entry 0, so it is skipped: "1,9" gives the
    // entries {0, 8}.
    if (K < Texts.size() && ConvertNumber(Texts[K], Value) && Value == 1) {
        ++K;
    }
    if (K == Texts.size()) {
        FillStopLookups(Table);
        return true;
    }
    // One more than the arguments left, to account for entry 0.
    const size_t Count = Texts.size() - K + 1;
    if (Count > MaxStops) {
        Error.Kind = StopErrorKind::TooMany;
        return false;
    }
    for (size_t I = 1; I < Count; ++I) {
        const std::string_view Text = Texts[K + I - 1];
        // Arguments count columns from 1 but are stored from 0, so "9" becomes entry 8.
        if (!ConvertNumber(Text, Value) || Value < 1 || Value > MaxColumn) {
            Error = {StopErrorKind::NotInRange, Text, 0, 0};
            return false;
        }
        const int32_t Previous = Table.Stops[I - 1];
        if (Previous >= Value - 1) {
            // Error.Previous is again counted from 1, so "9,5" reports 5 and 9.
            Error = {StopErrorKind::NotAfterPrevious, Text, Value, Previous + 1};
            return false;
        }
        if (Value - 1 - Previous > MaxStopGap) {
            Error = {StopErrorKind::GapTooWide, Text, Value, Previous + 1};
            return false;
        }
        Table.Stops[I] = static_cast<uint16_t>(Value - 1);
    }
    Table.Count = static_cast<uint8_t>(Count);
    FillStopLookups(Table);
    return true;
}

namespace {

// Value in plain decimal, written into Digits.
std::string_view Decimal(int32_t Value, char (&Digits)[12]) {
    // Digits are written backward from the end. The unsigned magnitude covers INT32_MIN, and
    // "-2147483648" needs 11 of the 12 bytes.
    char* End = Digits + sizeof Digits;
    char* At = End;
    uint32_t Magnitude =
        Value < 0 ? 0u - static_cast<uint32_t>(Value) : static_cast<uint32_t>(Value);
    do {
        *--At = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Value < 0) {
        *--At = '-';
    }
    return {At, static_cast<size_t>(End - At)};
}

} // namespace

void DescribeStopError(const TabStopError& Error, char (&Digits)[2][12], StopErrorLine& Line) {
    // Literals of known length: a string_view made from a plain literal
    // measures it with a function not declared noexcept, and clang then asks
    // for the C++ runtime's exception support, a static constructor with it.
    using namespace std::string_view_literals;
    switch (Error.Kind) {
    case StopErrorKind::NotInRange:
        Line = {{"Tab stop must be integer between 1 and 32767: "sv, Error.Text}, 2};
        break;
    case StopErrorKind::NotAfterPrevious:
    case StopErrorKind::GapTooWide: {
        // The two lines about the previous stop differ only in their words.
        const bool Gap = Error.Kind == StopErrorKind::GapTooWide;
        // Each number gets its own buffer, since both views stay in Line together.
        Line = {{"Tab stop at "sv, Decimal(Error.Value, Digits[0]),
                 Gap ? " must not exceed previous tab stop at "sv
                     : " must exceed the previous tab stop at "sv,
                 Decimal(Error.Previous, Digits[1]), Gap ? " by more than 255."sv : "."sv},
                5};
        break;
    }
    case StopErrorKind::TooMany:
        Line = {{"Too many tab stops: at most 49 may be given."sv}, 1};
        break;
    default:
        // None, or any other kind, gives an empty line of 0 pieces.
        Line = {{}, 0};
        break;
    }
}

// Returns the distance from Column to the first entry right of it. Past the list, the last gap
// repeats from the entry before the last: {0, 8} and Column 13 give 8 - (13 - 0) % 8 = 3, reaching
// 16.
uint16_t NextStopAfter(const TabStopTable& Table, uint16_t Column) {
    for (int I = 0; I < Table.Count; ++I) {
        if (Table.Stops[I] > Column) {
            return static_cast<uint16_t>(Table.Stops[I] - Column);
        }
    }
    const int Last = Table.Stops[Table.Count - 1];
    const int Previous = Table.Stops[Table.Count - 2];
    const int Gap = Last - Previous;
    return static_cast<uint16_t>(Gap - (Column - Previous) % Gap);
}

// Returns the first entry at or after Column. Past the list, it is the first Previous + k * Gap at
// or after Column: {0, 8} and Column 9 give 8 + 8 - 8 % 8 = 16.
uint16_t StopAtOrAfter(const TabStopTable& Table, uint16_t Column) {
    for (int I = 0; I < Table.Count; ++I) {
        if (Table.Stops[I] >= Column) {
            return Table.Stops[I];
        }
    }
    const int Last = Table.Stops[Table.Count - 1];
    const int Previous = Table.Stops[Table.Count - 2];
    const int Gap = Last - Previous;
    const int Stop = Column - 1 + Gap - (Column - 1 - Previous) % Gap;
    // The repeat may reach past MaxColumn, where no line goes, so the stop is held at MaxColumn.
    return static_cast<uint16_t>(Stop > MaxColumn ? MaxColumn : Stop);
}
