// The pass over UTF-8 bytes with 512-bit vectors; compiled with AVX-512 (with its byte
// operations), run only where the processor has it.

#include <immintrin.h>

#include "Platform/Text/StarterGapScanKernel.h"

namespace platform::text::gapscan {

namespace {

// The same operations as the 256-bit source supplies, on 64 bytes. Here a compare yields a bit per
// byte directly, with no vector to condense, and those bits fill the whole 64-bit word, so the
// kernel has no unused upper bits to mask.
struct Lanes512 {
    using Bytes = __m512i;
    static constexpr std::size_t width = 64;

    static Bytes load(const unsigned char* bytes) { return _mm512_loadu_si512(bytes); }
    static Bytes table(const std::uint8_t (&entries)[16]) {
        // Masked to all lanes: the unmasked form leaves GCC warning of an undefined operand.
        constexpr __mmask16 allLanes = 0xFFFF;
        // Four copies of the 16 entries, one for each 128-bit lane, because the byte shuffle
        // cannot reach into another lane.
        return _mm512_maskz_broadcast_i32x4(
            allLanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    }
    static Bytes zero() { return _mm512_setzero_si512(); }
    static Bytes all(std::uint8_t value) { return _mm512_set1_epi8(static_cast<char>(value)); }
    // An index with its high bit set would give 0 whatever the table holds, so indices must be
    // nibbles from 0 to 15.
    static Bytes lookup(Bytes table, Bytes nibbles) { return _mm512_shuffle_epi8(table, nibbles); }
    static Bytes highNibbles(Bytes bytes) {
        return _mm512_and_si512(_mm512_srli_epi16(bytes, 4), all(0x0F));
    }
    static Bytes lowNibbles(Bytes bytes) { return _mm512_and_si512(bytes, all(0x0F)); }
    static Bytes andOf(Bytes first, Bytes second, Bytes third) {
        // A truth table indexed by the three input bits: only bit 7 is set, for 1, 1, 1, so one
        // instruction does the work of two ANDs.
        constexpr int allThree = 0x80;
        return _mm512_ternarylogic_epi32(first, second, third, allThree);
    }
    static Bytes andOf(Bytes first, Bytes second) { return _mm512_and_si512(first, second); }
    static Bytes orOf(Bytes first, Bytes second) { return _mm512_or_si512(first, second); }
    static Bytes exclusiveOr(Bytes first, Bytes second) { return _mm512_xor_si512(first, second); }
    static Bytes saturatingMinus(Bytes bytes, std::uint8_t value) {
        return _mm512_subs_epu8(bytes, all(value));
    }
    static Bytes highBits(Bytes bytes) { return _mm512_and_si512(bytes, all(0x80)); }
    // Tests each byte against itself, which sets its bit exactly when the byte is not zero.
    static std::uint64_t nonZero(Bytes bytes) { return _mm512_test_epi8_mask(bytes, bytes); }
    static std::uint64_t equalTo(Bytes bytes, std::uint8_t value) {
        return _mm512_cmpeq_epi8_mask(bytes, all(value));
    }
    static bool allZero(Bytes bytes) { return _mm512_test_epi8_mask(bytes, bytes) == 0; }
};

}  // namespace

StarterGapScan scanWith512BitVectors(const unsigned char* text, std::size_t size, std::size_t from,
                                     std::size_t bytesBefore) {
    // If no long stretch stops it, a text of 64 bytes scanned from 0 takes two blocks; the second
    // holds only padding, whose blanks expose a sequence cut off at byte 63.
    return scanBlocks<Lanes512>(text, size, from, bytesBefore);
}

}  // namespace platform::text::gapscan
