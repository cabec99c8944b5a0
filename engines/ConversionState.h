// SPDX-License-Identifier: MIT
// The run's conversion record, shared by the driver and both engines, and the
// shape of an engine call.
#pragma once

#include <cstdint>

#include "tabstops/GnuTabStops.h"
#include "tabstops/TabStopTable.h"

// Size of each buffer, of each full read and of each full write. The engines
// take the sizes they are given and assume none.
inline constexpr uint32_t BlockSize = 32768;

// The run's mode, one bit for each switch.
// Contract runs of spaces into tabs; without it, expand tabs into spaces.
inline constexpr uint8_t ModeContract = 1;
// A line feed starts a line too, as a carriage return always does.
inline constexpr uint8_t ModeUnixLines = 2;
// Convert only the blanks before the first byte of a line that is neither a
// space nor a tab; copy the rest of the line as it stands, still counting its
// columns for the line limit.
inline constexpr uint8_t ModeLeadingOnly = 4;
// Columns by UTF-8 display width: a well-formed character takes the columns a
// terminal gives it (0, 1 or 2), and each byte that does not belong to one
// takes one column.
inline constexpr uint8_t ModeWidth = 8;
// The rules of the `expand` and `unexpand` commands: a line feed alone ends a
// line, a carriage return takes a column like any other byte, a backspace
// moves back one column (never before the first), columns have no limit
// (the engine fails only when one would pass 2^64 - 1), and the stops are
// GnuStops. Expanding, a tab after the last stop of a list becomes one
// space; contracting, nothing on a line is converted after its last stop, a
// single space that reaches a stop just after other text stays a space
// unless another blank follows, and the spaces held back may be any number
// (LongPending). ModeLeadingOnly converts only the line's leading blanks.
inline constexpr uint8_t ModeGnu = 16;
// The largest column with ModeGnu.
inline constexpr uint64_t LastLongColumn = ~uint64_t{0};

// The bytes read so far of a UTF-8 character that a slice or a full buffer
// cut short; all of them have already been copied. Only kept with ModeWidth.
struct PartialChar {
    uint32_t Code; // the bits of the code point read so far
    uint8_t Held;  // bytes read of it, 0 when no character is open
    uint8_t Need;  // continuation bytes still to come
    uint8_t Low;   // the range of the next continuation byte
    uint8_t High;
};

// The characters looked up lately, so that a character a text uses again
// and again is decoded and looked up once for as long as it stays here (a
// text with more characters in use than slots, such as Chinese prose, still
// misses now and then). A character is kept by its bytes as they stand,
// read as a little-endian word with the bytes past its end cleared; its
// slot is a hash of that word. Only well-formed characters of two bytes or
// more are kept, so no key is 0, which marks an empty slot: the record
// starts zeroed. Only used with ModeWidth.
inline constexpr unsigned WidthCacheSlots = 1024;
struct WidthCache {
    uint32_t Bytes[WidthCacheSlots];
    uint8_t Columns[WidthCacheSlots];
    // A bit for each of the character's bytes that takes no column: the
    // columns come first (a wide character's lead and first continuation
    // byte take one each), the rest of the bytes take none.
    uint8_t Beyond[WidthCacheSlots];
};

struct ConversionState {
    uint8_t* InBuffer;
    uint8_t* OutBuffer;
    uint32_t BytesRead;       // bytes returned by the last read: the end of the engine's slice
    uint32_t InPos;           // bytes of the current block already consumed
    uint32_t OutPos;          // bytes already placed in OutBuffer
    uint32_t OutSize;         // bytes OutBuffer holds: the engine stops when OutPos reaches it
    bool MoreInput;           // the last read returned a whole block
    uint16_t Column;          // column of the next byte of the current line
    uint16_t ExpandPending;   // spaces still owed for a tab cut short by a full buffer
    uint16_t ContractPending; // spaces read but not yet written while contracting
    const TabStopTable* Table;
    uint8_t Mode; // the Mode bits above
    // The current line has had a byte other than a space, a tab or a line
    // feed that does not start a line: with ModeLeadingOnly its blanks are
    // copied from here on. Only kept with ModeLeadingOnly.
    bool PastIndentation;
    PartialChar Partial;
    // With ModeGnu only.
    const GnuTabStops* GnuStops;
    uint64_t LongColumn;  // the column, in place of Column
    uint64_t LongPending; // spaces owed (expanding) or held back (contracting)
    bool LoneAtStop;      // contracting: one more space held back, which ends on a stop
    bool AfterText;       // contracting: the line's last byte was not a blank
    // Contracting with ModeWidth: when HeldCount is not 0, the blanks held
    // back start with these bytes as read (spaces and other blanks), and
    // LongPending spaces follow them.
    uint8_t HeldCount;
    uint8_t HeldBytes[48];
    WidthCache Widths;
};

// How many of the last bytes of a block of Size bytes begin a UTF-8
// character that the block cuts short (0 to 3). With ModeGnu and ModeWidth
// the caller holds them back for the next block, so that a blank from 0x80
// up is always seen whole.
inline uint32_t CutCharBytes(const uint8_t* Block, uint32_t Size) {
    for (uint32_t Back = 1; Back <= 3 && Back <= Size; ++Back) {
        const uint8_t Byte = Block[Size - Back];
        if ((Byte & 0xC0) == 0x80) {
            continue;
        }
        const uint32_t Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
        return Length > Back ? Back : 0;
    }
    return 0;
}

// Whether the line still fits once the input has ended, when the bytes of a
// character it cut short each take their column.
inline bool PartialCharFits(const ConversionState& State) {
    return State.Column + State.Partial.Held <= MaxColumn;
}

// An engine converts bytes from InBuffer[InPos] on until InPos reaches
// BytesRead or OutPos reaches OutSize, whichever comes first, and leaves
// InPos, OutPos, Column, its own Pending counter and PastIndentation so that
// the next call goes on exactly where this one stopped. It is called with
// InPos < BytesRead and OutPos < OutSize, and reads the mode and the table
// from the record. It returns false when a line would pass MaxColumn.
using EngineCall = bool (*)(ConversionState& State);
