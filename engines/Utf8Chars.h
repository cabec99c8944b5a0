// SPDX-License-Identifier: MIT
// Reading UTF-8 characters for columns counted by display width: byte by
// byte, carrying a character cut short from call to call, and whole
// characters at a time in the bulk passes. A byte that does not start or
// continue a well-formed character (a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, a character cut short by
// another byte) takes one column; every byte is copied as it stands.
//
// Internal linkage: compiled once for each build of the engines.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engines/CharWidth.h"
#include "engines/ConversionState.h"

namespace {

// What a byte from 0x80 up opens: the continuation bytes still to come
// (0 when it opens no character), the range of the first of them, which
// shuts out overlong forms, surrogates and code points past U+10FFFF, and
// the code point's bits in the byte.
struct CharLead {
    uint8_t Need;
    uint8_t Low;
    uint8_t High;
    uint8_t Bits;
};

inline CharLead LeadOf(uint8_t Byte) {
    const auto Bits = [Byte](unsigned Mask) { return static_cast<uint8_t>(Byte & Mask); };
    if (Byte < 0xC2) {
        return {0, 0, 0, 0}; // a continuation byte, or an overlong lead
    }
    if (Byte < 0xE0) {
        return {1, 0x80, 0xBF, Bits(0x1F)};
    }
    if (Byte < 0xF0) {
        return {2, Byte == 0xE0 ? uint8_t{0xA0} : uint8_t{0x80},
                Byte == 0xED ? uint8_t{0x9F} : uint8_t{0xBF}, Bits(0x0F)};
    }
    if (Byte < 0xF5) {
        return {3, Byte == 0xF0 ? uint8_t{0x90} : uint8_t{0x80},
                Byte == 0xF4 ? uint8_t{0x8F} : uint8_t{0xBF}, Bits(0x07)};
    }
    return {0, 0, 0, 0};
}

// Closes the open character when Byte does not continue it; its bytes then
// take a column each. Returns the columns that this adds.
inline unsigned EndPartial(PartialChar& Partial, uint8_t Byte) {
    if (Partial.Held == 0 || (Byte >= Partial.Low && Byte <= Partial.High)) {
        return 0;
    }
    const unsigned Columns = Partial.Held;
    Partial.Held = 0;
    return Columns;
}

// Takes a byte from 0x80 up, after EndPartial: it continues the open
// character, opens one, or takes a column alone. Returns the columns that
// this adds: a character's width once its last byte has come.
inline unsigned TakeHighByte(PartialChar& Partial, uint8_t Byte) {
    if (Partial.Held != 0) {
        Partial.Code = Partial.Code << 6 | (Byte & 0x3Fu);
        ++Partial.Held;
        Partial.Low = 0x80;
        Partial.High = 0xBF;
        if (--Partial.Need != 0) {
            return 0;
        }
        Partial.Held = 0;
        return CharColumns(Partial.Code);
    }
    const CharLead Lead = LeadOf(Byte);
    if (Lead.Need == 0) {
        return 1;
    }
    Partial = {Lead.Bits, 1, Lead.Need, Lead.Low, Lead.High};
    return 0;
}

// The bytes, in a little-endian word, of a character whose lead is the
// byte from 0xC0 up with the low bits Low: the lead and one, two or three
// continuation bytes. A lead that starts no character keeps only itself,
// which is never a key of the cache.
inline constexpr auto CharSpans = [] {
    std::array<uint32_t, 64> Spans{};
    for (unsigned Low = 0; Low < 64; ++Low) {
        Spans[Low] = Low < 0x02 || Low > 0x34 ? 0xFFu
                     : Low < 0x20             ? 0xFFFFu
                     : Low < 0x30             ? 0xFF'FFFFu
                                              : 0xFFFF'FFFFu;
    }
    return Spans;
}();

// The four bytes at At as a little-endian word: the first in the low bits.
inline uint32_t LittleWordAt(const uint8_t* At) {
    uint32_t Word;
    std::memcpy(&Word, At, sizeof Word);
    if constexpr (std::endian::native == std::endian::big) {
        Word = __builtin_bswap32(Word);
    }
    return Word;
}

// The key of the character whose lead, a byte from 0xC0 up, is the first
// byte of Word, four bytes read as LittleWordAt reads them.
inline uint32_t LeadKey(uint32_t Word) {
    return Word & CharSpans[Word & 0x3F];
}

// The slot of the cache for the character of Key.
inline unsigned SlotOf(uint32_t Key) {
    return (Key * 0x9E37'79B1u) >> 22;
}
static_assert(WidthCacheSlots == 1024);

// The length of the character of Key, a key of the cache.
inline long KeyLength(uint32_t Key) {
    return Key > 0xFF'FFFF ? 4 : Key > 0xFFFF ? 3 : 2;
}

// Keeps the columns of the well-formed character of Length bytes Key.
inline void Remember(WidthCache& Cache, uint32_t Key, long Length, unsigned Columns) {
    const unsigned Slot = SlotOf(Key);
    Cache.Bytes[Slot] = Key;
    Cache.Columns[Slot] = static_cast<uint8_t>(Columns);
    Cache.Beyond[Slot] = static_cast<uint8_t>(((1u << Length) - 1) & ~((1u << Columns) - 1));
}

// The character that starts at In[Pos], a byte from 0x80 up, with no byte
// read at or past End: its length, with its columns in Columns. A byte that
// starts no well-formed character is one byte of one column. 0 when the
// bytes up to End begin a character that End cuts short.
inline long CharAt(const uint8_t* In, long Pos, long End, WidthCache& Cache, unsigned& Columns) {
    if (End - Pos >= 4) {
        const uint32_t Word = LittleWordAt(In + Pos);
        // A character looked up lately is found by its bytes alone.
        const uint32_t Key = (Word & 0xC0) == 0xC0 ? LeadKey(Word) : 0xFF;
        const unsigned Slot = SlotOf(Key);
        if (Cache.Bytes[Slot] == Key) {
            Columns = Cache.Columns[Slot];
            return KeyLength(Key);
        }
        // Otherwise the usual well-formed characters are decoded at once,
        // and checked by their code point's range (which shuts out overlong
        // forms, surrogates and code points past U+10FFFF).
        const uint32_t B0 = In[Pos];
        const uint32_t B1 = In[Pos + 1];
        const uint32_t B2 = In[Pos + 2];
        const uint32_t B3 = In[Pos + 3];
        uint32_t Code = 0;
        long Length = 0;
        if ((B0 & 0xE0) == 0xC0 && (B1 & 0xC0) == 0x80) {
            Code = (B0 & 0x1F) << 6 | (B1 & 0x3F);
            Length = Code >= 0x80 ? 2 : 0;
        } else if ((B0 & 0xF0) == 0xE0 && ((B1 | B2 << 8) & 0xC0C0) == 0x8080) {
            Code = (B0 & 0x0F) << 12 | (B1 & 0x3F) << 6 | (B2 & 0x3F);
            Length = Code >= 0x800 && (Code < 0xD800 || Code > 0xDFFF) ? 3 : 0;
        } else if ((B0 & 0xF8) == 0xF0 && ((B1 | B2 << 8 | B3 << 16) & 0xC0C0C0) == 0x808080) {
            Code = (B0 & 0x07) << 18 | (B1 & 0x3F) << 12 | (B2 & 0x3F) << 6 | (B3 & 0x3F);
            Length = Code >= 0x10000 && Code <= 0x10FFFF ? 4 : 0;
        }
        if (Length != 0) {
            Columns = CharColumns(Code);
            Remember(Cache, Key, Length, Columns);
            return Length;
        }
    }
    const CharLead Lead = LeadOf(In[Pos]);
    Columns = 1;
    if (Lead.Need == 0) {
        return 1;
    }
    uint32_t Code = Lead.Bits;
    uint32_t Key = In[Pos];
    uint8_t Low = Lead.Low;
    uint8_t High = Lead.High;
    for (long Next = Pos + 1; Next <= Pos + Lead.Need; ++Next) {
        if (Next == End) {
            return 0;
        }
        const uint8_t Byte = In[Next];
        if (Byte < Low || Byte > High) {
            return 1;
        }
        Code = Code << 6 | (Byte & 0x3Fu);
        Key |= uint32_t{Byte} << 8 * (Next - Pos);
        Low = 0x80;
        High = 0xBF;
    }
    Columns = CharColumns(Code);
    Remember(Cache, Key, 1 + Lead.Need, Columns);
    return 1 + Lead.Need;
}

// The columns of the bytes from From up to To, which hold no tab and no
// line start (a LF among them takes none), From being where a character
// starts and To a byte that no character open before it takes in.
inline long ColumnsBetween(const uint8_t* In, long From, long To, WidthCache& Cache) {
    long Columns = 0;
    for (long Pos = From; Pos < To;) {
        const uint8_t Byte = In[Pos];
        if (Byte < 0x80) {
            Columns += Byte != '\n';
            ++Pos;
            continue;
        }
        unsigned Width = 1;
        const long Length = CharAt(In, Pos, To, Cache, Width);
        Columns += Width;
        Pos += Length != 0 ? Length : 1;
    }
    return Columns;
}

// Reads the characters from At[From] on, up to the byte To, which no
// character takes in, with no byte read at or past End; a character that
// starts before To may end past it when To is where the caller's chunk ends.
// Stops early before a character that End cuts short, or where Stop says.
// Col moves on by each character's columns and by one for each other byte,
// but a line feed, which sets it to 0. Returns where it stopped.
template <typename StopBefore>
inline long WalkColumns(const uint8_t* At, long From, long To, long End, WidthCache& Cache,
                        uint64_t& Col, StopBefore Stop) {
    long Pos = From;
    while (Pos < To) {
        const uint8_t Byte = At[Pos];
        if (Byte < 0x80) {
            Col = Byte == '\n' ? 0 : Col + 1;
            ++Pos;
            continue;
        }
        if ((Byte & 0xF0) == 0xE0 && End - Pos >= 3) {
            // Most characters of CJK text: three bytes, two columns.
            const uint32_t B1 = At[Pos + 1];
            const uint32_t B2 = At[Pos + 2];
            const uint32_t Code = (Byte & 0x0Fu) << 12 | (B1 & 0x3F) << 6 | (B2 & 0x3F);
            if (((B1 | B2 << 8) & 0xC0C0) == 0x8080 && InWideBlock(Code)) {
                Col += 2;
                Pos += 3;
                continue;
            }
        }
        if (Stop(At + Pos, End - Pos)) {
            break;
        }
        unsigned Width = 1;
        const long Length = CharAt(At, Pos, End, Cache, Width);
        if (Length == 0) {
            break;
        }
        Col += Width;
        Pos += Length;
    }
    return Pos;
}

// Pos, or the start of the character that Pos cuts short, found no further
// back than Floor: a place where reading may start afresh.
inline long CharStartBefore(const uint8_t* In, long Floor, long Pos) {
    for (long Back = Pos - 1; Back >= Floor && Back >= Pos - 3; --Back) {
        if ((In[Back] & 0xC0u) != 0x80) {
            return LeadOf(In[Back]).Need >= Pos - Back ? Back : Pos;
        }
    }
    return Pos;
}

} // namespace
