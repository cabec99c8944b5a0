// SPDX-License-Identifier: MIT
// The blanks that contraction with ModeGnu holds back in the record while a
// run of them lasts (see GnuContractRules.h): a count of spaces
// (LongPending), the bytes as read when a blank from 0x80 up is among them
// (HeldBytes), or one space on a stop (LoneAtStop); and how they are held,
// dropped for a tab, or written as read.
//
// Internal linkage: compiled once for each build of the engines.
#pragma once

#include <cstdint>
#include <cstring>

#include "engines/ConversionState.h"

namespace {

// Whether the bytes at At are a blank from 0x80 up (all are three bytes
// long), when Left bytes may be read.
inline bool IsWideBlank(const uint8_t* At, long Left) {
    if (Left < 3) {
        return false;
    }
    switch (At[0]) {
    case 0xE1:
        return At[1] == 0x9A && At[2] == 0x80; // U+1680
    case 0xE2:
        return (At[1] == 0x80 && At[2] >= 0x80 && At[2] <= 0x8A && At[2] != 0x87) ||
               (At[1] == 0x81 && At[2] == 0x9F); // U+2000 to U+200A but U+2007, U+205F
    case 0xE3:
        return At[1] == 0x80 && At[2] == 0x80; // U+3000
    default:
        return false;
    }
}

inline bool HoldsBlanks(const ConversionState& State) {
    return State.LoneAtStop || State.HeldCount != 0 || State.LongPending != 0;
}

// Writes the blanks held back as they were read, as far as there is room;
// true when all of them are out.
inline bool PutHeldBlanks(ConversionState& State, uint8_t*& Out, uint8_t* OutEnd) {
    if (State.LoneAtStop) {
        if (Out == OutEnd) {
            return false;
        }
        *Out++ = ' ';
        State.LoneAtStop = false;
    }
    if (State.HeldCount != 0) {
        const auto Room = static_cast<size_t>(OutEnd - Out);
        const size_t Now = State.HeldCount < Room ? State.HeldCount : Room;
        std::memcpy(Out, State.HeldBytes, Now);
        std::memmove(State.HeldBytes, State.HeldBytes + Now, State.HeldCount - Now);
        State.HeldCount = static_cast<uint8_t>(State.HeldCount - Now);
        Out += Now;
        if (State.HeldCount != 0) {
            return false;
        }
    }
    const uint64_t Room = static_cast<uint64_t>(OutEnd - Out);
    const uint64_t Now = State.LongPending < Room ? State.LongPending : Room;
    std::memset(Out, ' ', Now);
    Out += Now;
    State.LongPending -= Now;
    return State.LongPending == 0;
}

inline void DropHeldBlanks(ConversionState& State) {
    State.HeldCount = 0;
    State.LongPending = 0;
}

// Holds back the Length bytes of a blank from 0x80 up, with its bytes when
// they fit after those held already; false when they must be written first.
inline bool HoldWideBlank(ConversionState& State, const uint8_t* At, long Length) {
    if (State.HeldCount == 0 && State.LongPending != 0) {
        // The spaces held so far become bytes, so that the order stays.
        if (State.LongPending + static_cast<uint64_t>(Length) > sizeof State.HeldBytes) {
            return false;
        }
        std::memset(State.HeldBytes, ' ', State.LongPending);
        State.HeldCount = static_cast<uint8_t>(State.LongPending);
        State.LongPending = 0;
    }
    if (State.LongPending != 0 ||
        State.HeldCount + static_cast<size_t>(Length) > sizeof State.HeldBytes) {
        return false;
    }
    std::memcpy(State.HeldBytes + State.HeldCount, At, static_cast<size_t>(Length));
    State.HeldCount = static_cast<uint8_t>(State.HeldCount + Length);
    return true;
}

// Holds back one more space, as a byte when bytes are held.
inline void HoldSpace(ConversionState& State) {
    if (State.HeldCount != 0 && State.HeldCount < sizeof State.HeldBytes && State.LongPending == 0) {
        State.HeldBytes[State.HeldCount++] = ' ';
    } else {
        ++State.LongPending;
    }
}

} // namespace
