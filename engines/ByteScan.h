// SPDX-License-Identifier: MIT
// The scanning primitive both engines share: a chunk of input bytes is
// loaded, stored to the output as it stands, and turned into bit masks of the
// bytes that matter (bit I stands for byte I of the chunk). Ordinary bytes
// therefore cost nothing beyond the copy; the engines only look closer at a
// chunk whose mask is not empty.
//
// Everything here has internal linkage: the file is compiled once for the
// baseline processor and once more for each wider build, and the copies must
// not be mixed up by the linker.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "engines/ConversionState.h"
#include "tabstops/TabStopTable.h"

// Where an engine's bulk pass starts and how far it got.
struct BulkCursor {
    const uint8_t* In;
    const uint8_t* InEnd;
    uint8_t* Out;
    uint8_t* OutEnd;
    unsigned Column;
    bool PastIndentation; // as in ConversionState
    WidthCache* Widths;   // the record's, for ModeWidth
};

// Converts bytes while it can do so without looking at the ends of the slice
// and the buffer, or at the end of the longest line; the engine finishes the
// rest one byte at a time. Each pass is built for one mode. False when a line
// would pass MaxColumn.
using BulkPass = bool (*)(BulkCursor& Cursor, const uint8_t* Floor, const TabStopTable& Table);

// A bit for each byte of a chunk: bit I stands for byte I. Chunks of 64
// bytes fill it; narrower ones leave the high bits clear.
using ChunkMask = uint64_t;

namespace {

// A cursor at the record's place in its slice and output buffer.
inline BulkCursor CursorAt(ConversionState& State) {
    return {State.InBuffer + State.InPos,
            State.InBuffer + State.BytesRead,
            State.OutBuffer + State.OutPos,
            State.OutBuffer + State.OutSize,
            State.Column,
            State.PastIndentation,
            &State.Widths};
}

// Leaves the record where the cursor got to.
inline void SaveCursor(ConversionState& State, const BulkCursor& Cursor) {
    State.InPos = static_cast<uint32_t>(Cursor.In - State.InBuffer);
    State.OutPos = static_cast<uint32_t>(Cursor.Out - State.OutBuffer);
    State.Column = static_cast<uint16_t>(Cursor.Column);
    State.PastIndentation = Cursor.PastIndentation;
}

// The byte besides CR that starts a line: LF with Unix line ends, else CR
// once more, so that testing for it finds nothing new.
inline uint8_t UnixFeed(uint8_t Mode) {
    return (Mode & ModeUnixLines) != 0 ? '\n' : '\r';
}

// Whether a bulk pass with chunks of the kind Chunk (none when void) can get
// on with InLeft bytes of input and OutRoom of output: two chunks of each.
template <typename Chunk> inline bool BulkCanRun(long InLeft, long OutRoom) {
    if constexpr (std::is_void_v<Chunk>) {
        return false;
    } else {
        return InLeft >= 2 * Chunk::Width && OutRoom >= 2 * Chunk::Width;
    }
}

// A bulk pass that leaves every byte to the engine's bytewise loop.
inline bool NoBulk(BulkCursor&, const uint8_t*, const TabStopTable&) {
    return true;
}

inline long Smaller(long A, long B) {
    return A < B ? A : B;
}

// The lowest N bits (N up to 64).
inline ChunkMask LowBits(unsigned N) {
#if defined(__BMI2__)
    return _bzhi_u64(~ChunkMask{0}, N);
#else
    return N < 64 ? (ChunkMask{1} << N) - 1 : ~ChunkMask{0};
#endif
}

inline unsigned LowestBit(ChunkMask Mask) {
    return static_cast<unsigned>(__builtin_ctzll(Mask));
}

inline unsigned HighestBit(ChunkMask Mask) {
    return 63u - static_cast<unsigned>(__builtin_clzll(Mask));
}

// Bit I is set for I below Width when column Column + I is one where
// StopAtOrAfter gives the column itself (a stop, or MaxColumn); the bits from
// Width up mean nothing. Column is at most MaxColumn + 1. One load of the
// bitmap gives 57 columns, two give 64.
template <long Width> inline ChunkMask StopsFrom(const StopLookups& Lookups, long Column) {
    uint64_t Word;
    std::memcpy(&Word, Lookups.StopMap + (Column >> 3), sizeof Word);
    const unsigned Shift = static_cast<unsigned>(Column & 7);
    if constexpr (Width <= 57) {
        return Word >> Shift;
    } else {
        uint64_t Next;
        std::memcpy(&Next, Lookups.StopMap + (Column >> 3) + sizeof Word, sizeof Next);
        return (Word >> Shift) | (Next << 1 << (63 - Shift));
    }
}

#if defined(__SSE2__)
struct Sse2Chunk {
    using Type = __m128i;
    static constexpr long Width = 16;
    static Type Load(const uint8_t* From) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(From));
    }
    static void Store(uint8_t* To, Type Chunk) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(To), Chunk);
    }
    static Type Splat(uint8_t Byte) { return _mm_set1_epi8(static_cast<char>(Byte)); }
    static Type Or(Type A, Type B) { return _mm_or_si128(A, B); }
    static ChunkMask Equal(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(Chunk, Splat(Byte))));
    }
    // The bytes from 0x80 up.
    static ChunkMask High(Type Chunk) { return static_cast<uint32_t>(_mm_movemask_epi8(Chunk)); }
    // The bytes from Byte up.
    static ChunkMask AtLeast(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(Chunk, Splat(Byte)), Chunk)));
    }
    // The bytes equal to Byte and those from 0x80 up.
    static ChunkMask EqualOrHigh(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(Chunk, Splat(Byte)), Chunk)));
    }
    // Tabs, line feeds and carriage returns, and spaces and the bytes from
    // 0x80 up too when asked.
    template <bool WithSpace, bool WithHigh = false> static ChunkMask Special(Type Chunk) {
        __m128i Hits =
            _mm_or_si128(_mm_cmpeq_epi8(Chunk, Splat('\t')), _mm_cmpeq_epi8(Chunk, Splat('\n')));
        Hits = _mm_or_si128(Hits, _mm_cmpeq_epi8(Chunk, Splat('\r')));
        if (WithSpace) {
            Hits = _mm_or_si128(Hits, _mm_cmpeq_epi8(Chunk, Splat(' ')));
        }
        if (WithHigh) {
            Hits = _mm_or_si128(Hits, Chunk); // the top bit is what counts
        }
        return static_cast<uint32_t>(_mm_movemask_epi8(Hits));
    }
    // Spaces, tabs, line feeds and backspaces.
    static ChunkMask Blanks(Type Chunk) {
        const __m128i Hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(Chunk, Splat(' ')), _mm_cmpeq_epi8(Chunk, Splat('\t'))),
            _mm_or_si128(_mm_cmpeq_epi8(Chunk, Splat('\n')), _mm_cmpeq_epi8(Chunk, Splat('\b'))));
        return static_cast<uint32_t>(_mm_movemask_epi8(Hits));
    }
    // Without a population-count instruction; the masks counted here have a
    // bit or two.
    static unsigned CountBits(ChunkMask Mask) {
        unsigned Count = 0;
        for (; Mask != 0; Mask &= Mask - 1) {
            ++Count;
        }
        return Count;
    }
};
#endif

#if defined(__AVX2__)
struct Avx2Chunk {
    using Type = __m256i;
    static constexpr long Width = 32;
    static Type Load(const uint8_t* From) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(From));
    }
    static void Store(uint8_t* To, Type Chunk) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(To), Chunk);
    }
    static Type Splat(uint8_t Byte) { return _mm256_set1_epi8(static_cast<char>(Byte)); }
    static Type Or(Type A, Type B) { return _mm256_or_si256(A, B); }
    static ChunkMask Equal(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(Chunk, Splat(Byte))));
    }
    static ChunkMask High(Type Chunk) { return static_cast<uint32_t>(_mm256_movemask_epi8(Chunk)); }
    static ChunkMask AtLeast(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(Chunk, Splat(Byte)), Chunk)));
    }
    static ChunkMask EqualOrHigh(Type Chunk, uint8_t Byte) {
        return static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(Chunk, Splat(Byte)), Chunk)));
    }
    // One table lookup by the low four bits of each byte: the entry equals the
    // byte only for the bytes asked for (a byte with its top bit set looks up
    // 0, and entry 0 is never 0). The bytes from 0x80 up have their top bit
    // set already.
    template <bool WithSpace, bool WithHigh = false> static ChunkMask Special(Type Chunk) {
        const char Z = static_cast<char>(0xFF);
        const char Nul = WithSpace ? ' ' : Z;
        const __m256i Table =
            _mm256_setr_epi8(Nul, Z, Z, Z, Z, Z, Z, Z, Z, '\t', '\n', Z, Z, '\r', Z, Z, Nul, Z, Z,
                             Z, Z, Z, Z, Z, Z, '\t', '\n', Z, Z, '\r', Z, Z);
        const __m256i Looked = _mm256_shuffle_epi8(Table, Chunk);
        __m256i Hits = _mm256_cmpeq_epi8(Looked, Chunk);
        if (WithHigh) {
            Hits = _mm256_or_si256(Hits, Chunk);
        }
        return static_cast<uint32_t>(_mm256_movemask_epi8(Hits));
    }
    // Spaces, tabs, line feeds and backspaces, by the same kind of lookup.
    static ChunkMask Blanks(Type Chunk) {
        const char Z = static_cast<char>(0xFF);
        const __m256i Table =
            _mm256_setr_epi8(' ', Z, Z, Z, Z, Z, Z, Z, '\b', '\t', '\n', Z, Z, Z, Z, Z, ' ', Z, Z,
                             Z, Z, Z, Z, Z, '\b', '\t', '\n', Z, Z, Z, Z, Z);
        return static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(Table, Chunk), Chunk)));
    }
    static unsigned CountBits(ChunkMask Mask) {
        return static_cast<unsigned>(__builtin_popcountll(Mask));
    }
};

#endif

#if defined(__AVX512BW__)
struct Avx512Chunk {
    using Type = __m512i;
    static constexpr long Width = 64;
    static Type Load(const uint8_t* From) { return _mm512_loadu_si512(From); }
    static void Store(uint8_t* To, Type Chunk) { _mm512_storeu_si512(To, Chunk); }
    static Type Splat(uint8_t Byte) { return _mm512_set1_epi8(static_cast<char>(Byte)); }
    static Type Or(Type A, Type B) { return _mm512_or_si512(A, B); }
    static ChunkMask Equal(Type Chunk, uint8_t Byte) {
        return _mm512_cmpeq_epi8_mask(Chunk, Splat(Byte));
    }
    static ChunkMask High(Type Chunk) { return _mm512_movepi8_mask(Chunk); }
    static ChunkMask AtLeast(Type Chunk, uint8_t Byte) {
        return _mm512_cmpge_epu8_mask(Chunk, Splat(Byte));
    }
    static ChunkMask EqualOrHigh(Type Chunk, uint8_t Byte) {
        return Equal(Chunk, Byte) | High(Chunk);
    }
    // The same table lookup as with AVX2, in each 16-byte lane: the lane
    // holds, from its low byte up, Nul, seven bytes 0xFF, 0xFF again, tab,
    // line feed, 0xFF, 0xFF, carriage return, 0xFF, 0xFF.
    template <bool WithSpace, bool WithHigh = false> static ChunkMask Special(Type Chunk) {
        const long long Low = WithSpace ? -224 : -1; // Nul (a space or 0xFF), then 0xFF
        const long long Upper = static_cast<long long>(0xFFFF0DFFFF0A09FFull);
        const __m512i Table = _mm512_set_epi64(Upper, Low, Upper, Low, Upper, Low, Upper, Low);
        const ChunkMask Hits = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(Table, Chunk), Chunk);
        return WithHigh ? Hits | High(Chunk) : Hits;
    }
    // Spaces, tabs, line feeds and backspaces: each lane holds a space, seven
    // bytes 0xFF, backspace, tab, line feed and five bytes 0xFF.
    static ChunkMask Blanks(Type Chunk) {
        const auto Low = static_cast<long long>(0xFFFFFFFFFFFFFF20ull);
        const auto Upper = static_cast<long long>(0xFFFFFFFFFF0A0908ull);
        const __m512i Table = _mm512_set_epi64(Upper, Low, Upper, Low, Upper, Low, Upper, Low);
        return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(Table, Chunk), Chunk);
    }
    static unsigned CountBits(ChunkMask Mask) {
        return static_cast<unsigned>(__builtin_popcountll(Mask));
    }
    // The bytes of Chunk whose bits are set in Keep, packed from byte 0 on.
    static Type Compress(Type Chunk, ChunkMask Keep) {
        return _mm512_maskz_compress_epi8(Keep, Chunk);
    }
    // Chunk with the bytes whose bits are set in Where replaced by Byte.
    static Type Put(Type Chunk, ChunkMask Where, uint8_t Byte) {
        return _mm512_mask_mov_epi8(Chunk, Where, Splat(Byte));
    }
};
#endif

// Two chunks of a narrower kind taken as one chunk twice as wide: the work
// done once a chunk, and the masks, serve twice the bytes.
template <typename Half> struct DoubleChunk {
    struct Type {
        typename Half::Type Low;
        typename Half::Type High;
    };
    static constexpr long Width = 2 * Half::Width;
    static Type Load(const uint8_t* From) {
        return {Half::Load(From), Half::Load(From + Half::Width)};
    }
    static void Store(uint8_t* To, Type Chunk) {
        Half::Store(To, Chunk.Low);
        Half::Store(To + Half::Width, Chunk.High);
    }
    static Type Splat(uint8_t Byte) { return {Half::Splat(Byte), Half::Splat(Byte)}; }
    static Type Or(Type A, Type B) { return {Half::Or(A.Low, B.Low), Half::Or(A.High, B.High)}; }
    static ChunkMask Equal(Type Chunk, uint8_t Byte) {
        return Half::Equal(Chunk.Low, Byte) | Half::Equal(Chunk.High, Byte) << Half::Width;
    }
    static ChunkMask High(Type Chunk) {
        return Half::High(Chunk.Low) | Half::High(Chunk.High) << Half::Width;
    }
    static ChunkMask AtLeast(Type Chunk, uint8_t Byte) {
        return Half::AtLeast(Chunk.Low, Byte) | Half::AtLeast(Chunk.High, Byte) << Half::Width;
    }
    static ChunkMask EqualOrHigh(Type Chunk, uint8_t Byte) {
        return Half::EqualOrHigh(Chunk.Low, Byte) | Half::EqualOrHigh(Chunk.High, Byte)
                                                        << Half::Width;
    }
    template <bool WithSpace, bool WithHigh = false> static ChunkMask Special(Type Chunk) {
        return Half::template Special<WithSpace, WithHigh>(Chunk.Low) |
               Half::template Special<WithSpace, WithHigh>(Chunk.High) << Half::Width;
    }
    static ChunkMask Blanks(Type Chunk) {
        return Half::Blanks(Chunk.Low) | Half::Blanks(Chunk.High) << Half::Width;
    }
    static unsigned CountBits(ChunkMask Mask) { return Half::CountBits(Mask); }
};

// Counts the spaces just before End, going back no further than Floor, one
// byte at a time: for short stretches, the ends of buffers and other
// processors.
// Whether a byte from From up to To is from 0x80 up: when none is, the
// display widths of the bytes are their count, and an engine with ModeWidth
// can take its byte path for them. Eight chunks (or words, without chunks)
// are folded together before each look at the top bits.
template <typename Chunk> inline bool HasHighByte(const uint8_t* From, const uint8_t* To) {
    if constexpr (!std::is_void_v<Chunk>) {
        constexpr long Width = Chunk::Width;
        for (; To - From >= 8 * Width; From += 8 * Width) {
            typename Chunk::Type All = Chunk::Load(From);
            for (long Next = 1; Next < 8; ++Next) {
                All = Chunk::Or(All, Chunk::Load(From + Next * Width));
            }
            if (Chunk::High(All) != 0) {
                return true;
            }
        }
    }
    uint64_t All = 0;
    for (; To - From >= 8; From += 8) {
        uint64_t Word;
        std::memcpy(&Word, From, sizeof Word);
        All |= Word;
    }
    for (; From < To; ++From) {
        All |= *From;
    }
    return (All & 0x8080808080808080ull) != 0;
}

// Whether an engine call with ModeWidth may go by bytes: no character is
// open, no blank from 0x80 up is held back, and no byte from 0x80 up lies
// in the rest of the slice, up to the Most bytes that the call can take at
// most. Every byte then takes its column as it does without ModeWidth, so
// most text in a UTF-8 locale, plain ASCII, runs at the byte path's speed.
template <typename Chunk>
inline bool PlainSlice(const ConversionState& State, uint32_t Most = ~uint32_t{0}) {
    const uint32_t Left = State.BytesRead - State.InPos;
    const uint8_t* const From = State.InBuffer + State.InPos;
    return State.Partial.Held == 0 && State.HeldCount == 0 &&
           !HasHighByte<Chunk>(From, From + (Left < Most ? Left : Most));
}

inline unsigned SpacesBeforeBytewise(const uint8_t* End, const uint8_t* Floor) {
    unsigned Count = 0;
    while (End > Floor && End[-1] == ' ') {
        ++Count;
        --End;
    }
    return Count;
}

// The same a chunk at a time.
template <typename Chunk> unsigned SpacesBefore(const uint8_t* End, const uint8_t* Floor) {
    unsigned Count = 0;
    while (End - Floor >= Chunk::Width) {
        const ChunkMask Others =
            ~Chunk::Equal(Chunk::Load(End - Chunk::Width), ' ') & LowBits(Chunk::Width);
        if (Others != 0) {
            return Count + static_cast<unsigned>(Chunk::Width - 1) - HighestBit(Others);
        }
        Count += Chunk::Width;
        End -= Chunk::Width;
    }
    return Count + SpacesBeforeBytewise(End, Floor);
}

} // namespace
