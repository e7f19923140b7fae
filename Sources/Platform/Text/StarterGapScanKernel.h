#pragma once

// The body of the pass over UTF-8 bytes that StarterGapScan.h describes, written once over the
// operations of one width of vectors (`Lanes`) and compiled in one source per width, with that
// width's instructions. It names no template of the standard library: a source compiled for
// wider vectors must emit no function that another source could take for its own and run on a
// processor without them.
//
// Well-formedness is told by looking up each byte's high nibble and the nibbles of the byte
// before it in three tables of error classes, which meet only for an invalid pair of bytes, and
// by checking that exactly the bytes two or three places after a lead byte of three or four
// bytes are continuation bytes. Starters are told by looking up a byte's nibbles, and those of
// the byte before it, in tables of the blocks where they lie.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Text/StarterGapScan.h"

namespace platform::text::gapscan {

// The pass over `size` bytes from the scalar boundary `from`, with the operations of one width
// of vectors. Defined in the source compiled for that width.
StarterGapScan scanWith256BitVectors(const unsigned char* text, std::size_t size, std::size_t from,
                                     std::size_t bytesBefore);
StarterGapScan scanWith512BitVectors(const unsigned char* text, std::size_t size, std::size_t from,
                                     std::size_t bytesBefore);

// Whether the `size` bytes are well-formed UTF-8, told with the operations of 256-bit vectors.
// Defined in the source compiled for them.
bool wellFormedWith256BitVectors(const unsigned char* text, std::size_t size);

// Error classes of a pair of bytes: set in all three tables for the byte before and the byte,
// the pair is invalid. A continuation byte after a continuation byte is marked too, and is
// valid exactly where the byte two or three places before leads a longer sequence.
inline constexpr std::uint8_t tooShort = 1 << 0;      // a lead byte not followed by a continuation
inline constexpr std::uint8_t tooLong = 1 << 1;       // a continuation after ASCII
inline constexpr std::uint8_t overlong3 = 1 << 2;     // E0 80..9F
inline constexpr std::uint8_t tooLarge = 1 << 3;      // F4 90..BF, F5..FF
inline constexpr std::uint8_t surrogate = 1 << 4;     // ED A0..BF
inline constexpr std::uint8_t overlong2 = 1 << 5;     // C0, C1
inline constexpr std::uint8_t tooLarge1000 = 1 << 6;  // F5..FF 80..8F
inline constexpr std::uint8_t overlong4 = 1 << 6;     // F0 80..8F
inline constexpr std::uint8_t twoContinuations = 1 << 7;
inline constexpr std::uint8_t carried = tooShort | tooLong | twoContinuations;

// The tables, a row for each four nibbles.
// clang-format off

// By the high nibble of the byte before.
inline constexpr std::uint8_t firstHighTable[16] = {
    tooLong, tooLong, tooLong, tooLong,
    tooLong, tooLong, tooLong, tooLong,
    twoContinuations, twoContinuations, twoContinuations, twoContinuations,
    tooShort | overlong2, tooShort, tooShort | overlong3 | surrogate,
        tooShort | tooLarge | tooLarge1000 | overlong4};

// By the low nibble of the byte before.
inline constexpr std::uint8_t firstLowTable[16] = {
    carried | overlong3 | overlong2 | overlong4, carried | overlong2, carried, carried,
    carried | tooLarge, carried | tooLarge | tooLarge1000, carried | tooLarge | tooLarge1000,
        carried | tooLarge | tooLarge1000,
    carried | tooLarge | tooLarge1000, carried | tooLarge | tooLarge1000,
        carried | tooLarge | tooLarge1000, carried | tooLarge | tooLarge1000,
    carried | tooLarge | tooLarge1000, carried | tooLarge | tooLarge1000 | surrogate,
        carried | tooLarge | tooLarge1000, carried | tooLarge | tooLarge1000};

// By the high nibble of the byte.
inline constexpr std::uint8_t secondHighTable[16] = {
    tooShort, tooShort, tooShort, tooShort,
    tooShort, tooShort, tooShort, tooShort,
    tooLong | overlong2 | twoContinuations | overlong3 | tooLarge1000 | overlong4,
        tooLong | overlong2 | twoContinuations | overlong3 | tooLarge,
        tooLong | overlong2 | twoContinuations | surrogate | tooLarge,
        tooLong | overlong2 | twoContinuations | surrogate | tooLarge,
    tooShort, tooShort, tooShort, tooShort};

// Bytes that start a starter on their own, as rectangles of high and low nibbles, one bit each:
// ASCII (1); C2..CB, U+0080 to U+02FF (2); CE, CF (4); D0, D1, D3..D5, DA, DE (8); E4..E9,
// ideographs, and EB..EE, Hangul syllables and private use (16); F1..F4, the planes beyond the
// first four (32).
inline constexpr std::uint8_t leadHighTable[16] = {
    1, 1, 1, 1,
    1, 1, 1, 1,
    0, 0, 0, 0,
    2 | 4, 8, 16, 32};
inline constexpr std::uint8_t leadLowTable[16] = {
    1 | 8, 1 | 8 | 32, 1 | 2 | 32, 1 | 2 | 8 | 32,
    1 | 2 | 8 | 16 | 32, 1 | 2 | 8 | 16, 1 | 2 | 16, 1 | 2 | 16,
    1 | 2 | 16, 1 | 2 | 16, 1 | 2 | 8, 1 | 2 | 16,
    1 | 16, 1 | 16, 1 | 4 | 8 | 16, 1 | 4};

// The second byte of a scalar led by E2, E3 or EF (bit 0), but for the blocks of 64 scalars that
// hold a non-starter, each a rectangle of the four nibbles of the lead and second byte: E3 80,
// E3 82 (bit 1); EF AC (bit 2); EF B8, EF BE (bit 3); E2 83 (bit 4); E2 B3, B5, B7 (bit 5). The
// byte tells a starter where the nibbles meet in bit 0 alone.
inline constexpr std::uint8_t pairedBlock = 1;
inline constexpr std::uint8_t pairedBits = 0x3F;
inline constexpr std::uint8_t pairLeadHighTable[16] = {
    0, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, pairedBits, 0};
inline constexpr std::uint8_t pairLeadLowTable[16] = {
    0, 0, 1 | 16 | 32, 1 | 2,
    0, 0, 0, 0,
    0, 0, 0, 0,
    0, 0, 0, 1 | 4 | 8};
inline constexpr std::uint8_t pairSecondHighTable[16] = {
    0, 0, 0, 0,
    0, 0, 0, 0,
    1 | 2 | 16, 1, 1 | 4, 1 | 8 | 32,
    0, 0, 0, 0};
inline constexpr std::uint8_t pairSecondLowTable[16] = {
    1 | 2, 1, 1 | 2, 1 | 16 | 32,
    1, 1 | 32, 1, 1 | 32,
    1 | 8, 1, 1, 1,
    1 | 4, 1, 1 | 8, 1};

// clang-format on

// Whether the 64 bits of starters (a bit per byte, the first byte lowest) hold more than
// `mostBytesWithoutStarter` clear bits in a row: each step keeps a bit where the run from it is
// at least twice as long, then the last where it is at least 29 long.
inline bool holdsLongStretch(std::uint64_t starters) {
    std::uint64_t without = ~starters;
    without &= without >> 1;
    without &= without >> 2;
    without &= without >> 4;
    without &= without >> 8;
    without &= without >> (mostBytesWithoutStarter + 1 - 16);
    return without != 0;
}

// The block of a vector's bytes at `at`, the three bytes before it readable too: a block at the
// text's edges is copied into `padded`, with blanks before the text and after it, which are
// starters and no continuation. A template of the vectors' own type, as every function here is,
// so that no source compiled for other instructions shares it.
template <typename Lanes>
const unsigned char* blockAt(const unsigned char* text, std::size_t size, std::size_t at,
                             unsigned char (&padded)[3 + Lanes::width]) {
    constexpr std::size_t width = Lanes::width;
    if (at >= 3 && size - at >= width) {
        return text + at;
    }
    std::memset(padded, ' ', sizeof padded);
    const std::size_t copyFrom = at < 3 ? 0 : at - 3;
    const std::size_t copyTo = size - at < width ? size : at + width;
    std::memcpy(padded + 3 - (at - copyFrom), text + copyFrom, copyTo - copyFrom);
    return padded + 3;
}

// The tables of error classes, loaded into vectors once for a pass.
template <typename Lanes>
struct ErrorTables {
    typename Lanes::Bytes firstHigh = Lanes::table(firstHighTable);
    typename Lanes::Bytes firstLow = Lanes::table(firstLowTable);
    typename Lanes::Bytes secondHigh = Lanes::table(secondHighTable);
};

// The errors of the block's bytes: none set where each pair of bytes is valid and exactly the
// bytes two or three places after a longer lead are continuation bytes.
template <typename Lanes>
typename Lanes::Bytes errorsOfBlock(const ErrorTables<Lanes>& tables, const unsigned char* block) {
    using Bytes = typename Lanes::Bytes;
    const Bytes bytes = Lanes::load(block);
    const Bytes before1 = Lanes::load(block - 1);
    const Bytes pairErrors =
        Lanes::andOf(Lanes::lookup(tables.firstHigh, Lanes::highNibbles(before1)),
                     Lanes::lookup(tables.firstLow, Lanes::lowNibbles(before1)),
                     Lanes::lookup(tables.secondHigh, Lanes::highNibbles(bytes)));
    const Bytes thirdOrFourth =
        Lanes::highBits(Lanes::orOf(Lanes::saturatingMinus(Lanes::load(block - 2), 0xE0 - 0x80),
                                    Lanes::saturatingMinus(Lanes::load(block - 3), 0xF0 - 0x80)));
    return Lanes::exclusiveOr(pairErrors, thirdOrFourth);
}

// Whether the `size` bytes are well-formed UTF-8, a block at a time. A block at the end of the
// text, empty where the last block ended with it, tells a sequence cut short there.
template <typename Lanes>
bool wellFormedBlocks(const unsigned char* text, std::size_t size) {
    constexpr std::size_t width = Lanes::width;
    const ErrorTables<Lanes> tables;
    typename Lanes::Bytes errors = Lanes::zero();
    unsigned char padded[3 + width];
    for (std::size_t at = 0; at <= size; at += width) {
        errors = Lanes::orOf(errors, errorsOfBlock(tables, blockAt<Lanes>(text, size, at, padded)));
    }
    return Lanes::allZero(errors);
}

template <typename Lanes>
StarterGapScan scanBlocks(const unsigned char* text, std::size_t size, std::size_t from,
                          std::size_t bytesBefore) {
    using Bytes = typename Lanes::Bytes;
    constexpr std::size_t width = Lanes::width;
    // The bits above a narrower vector's, set as starters so that no stretch runs through them.
    constexpr std::uint64_t beyondWidth = width == 64 ? 0 : ~std::uint64_t{0} << width;
    const ErrorTables<Lanes> tables;
    const Bytes leadHigh = Lanes::table(leadHighTable);
    const Bytes leadLow = Lanes::table(leadLowTable);
    const Bytes pairLeadHigh = Lanes::table(pairLeadHighTable);
    const Bytes pairLeadLow = Lanes::table(pairLeadLowTable);
    const Bytes pairSecondHigh = Lanes::table(pairSecondHighTable);
    const Bytes pairSecondLow = Lanes::table(pairSecondLowTable);
    Bytes errors = Lanes::zero();
    unsigned char padded[3 + width];
    std::size_t withoutStarter = bytesBefore;
    std::size_t lastStarter = from;
    bool starterSeen = false;
    // A block at the end of the text, empty where the last block ended with it, tells a
    // sequence cut short there.
    for (std::size_t at = from; at <= size; at += width) {
        const unsigned char* block = blockAt<Lanes>(text, size, at, padded);
        const Bytes bytes = Lanes::load(block);
        const Bytes before1 = Lanes::load(block - 1);
        const Bytes high = Lanes::highNibbles(bytes);
        const Bytes low = Lanes::lowNibbles(bytes);
        const Bytes before1High = Lanes::highNibbles(before1);
        const Bytes before1Low = Lanes::lowNibbles(before1);
        errors = Lanes::orOf(errors, errorsOfBlock(tables, block));

        const std::uint64_t leads = Lanes::nonZero(
            Lanes::andOf(Lanes::lookup(leadHigh, high), Lanes::lookup(leadLow, low)));
        const std::uint64_t seconds = Lanes::equalTo(
            Lanes::andOf(Lanes::lookup(pairLeadHigh, before1High),
                         Lanes::lookup(pairLeadLow, before1Low),
                         Lanes::andOf(Lanes::lookup(pairSecondHigh, high),
                                      Lanes::lookup(pairSecondLow, low), Lanes::all(pairedBits))),
            pairedBlock);
        const std::uint64_t starters = leads | seconds | beyondWidth;
        const auto leading =
            static_cast<std::size_t>(starters == 0 ? 64 : __builtin_ctzll(starters));
        if (withoutStarter + leading > mostBytesWithoutStarter || holdsLongStretch(starters)) {
            const std::size_t scannedTo = size - at < width ? size : at + width;
            if (!Lanes::allZero(errors)) {
                return {.wellFormed = false, .scannedTo = scannedTo};
            }
            std::size_t lookFrom = lastStarter;
            // The last starter told may be the second byte of its scalar.
            while (starterSeen && lookFrom > from && (text[lookFrom] & 0xC0U) == 0x80) {
                --lookFrom;
            }
            return {.wellFormed = true,
                    .scannedTo = scannedTo,
                    .lookFrom = lookFrom,
                    .foundStretch = true};
        }
        const std::uint64_t inBlock = starters & ~beyondWidth;
        if (inBlock == 0) {
            withoutStarter += width;
        } else {
            const auto last = static_cast<std::size_t>(63 - __builtin_clzll(inBlock));
            withoutStarter = width - 1 - last;
            lastStarter = at + last;
            starterSeen = true;
        }
    }
    return {.wellFormed = Lanes::allZero(errors), .scannedTo = size};
}

}  // namespace platform::text::gapscan
