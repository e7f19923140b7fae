// The pass over UTF-8 bytes with 256-bit vectors; compiled with AVX2, run only where the
// processor has it.

#include <immintrin.h>

#include "Platform/Text/StarterGapScanKernel.h"

namespace platform::text::gapscan {

namespace {

// The operations the kernel's templates call as `Lanes`, on 32 bytes at a time. The unnamed
// namespace makes the type, and so each template instantiated with it, local to this source, which
// keeps the linker from sharing AVX2 code with others.
struct Lanes256 {
    using Bytes = __m256i;
    static constexpr std::size_t width = 32;

    static Bytes load(const unsigned char* bytes) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    }
    static Bytes table(const std::uint8_t (&entries)[16]) {
        // The byte shuffle looks up within each 128-bit half separately, so both halves need their
        // own copy of the 16 entries.
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    }
    static Bytes zero() { return _mm256_setzero_si256(); }
    static Bytes all(std::uint8_t value) { return _mm256_set1_epi8(static_cast<char>(value)); }
    static Bytes lookup(Bytes table, Bytes nibbles) { return _mm256_shuffle_epi8(table, nibbles); }
    static Bytes highNibbles(Bytes bytes) {
        // There is no shift of single bytes, and the 16-bit one drags bits across: the bytes E3 82
        // become 2E 08, and the mask leaves 0E 08.
        return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), all(0x0F));
    }
    static Bytes lowNibbles(Bytes bytes) { return _mm256_and_si256(bytes, all(0x0F)); }
    static Bytes andOf(Bytes first, Bytes second, Bytes third) {
        return _mm256_and_si256(_mm256_and_si256(first, second), third);
    }
    static Bytes andOf(Bytes first, Bytes second) { return _mm256_and_si256(first, second); }
    static Bytes orOf(Bytes first, Bytes second) { return _mm256_or_si256(first, second); }
    static Bytes exclusiveOr(Bytes first, Bytes second) { return _mm256_xor_si256(first, second); }
    static Bytes saturatingMinus(Bytes bytes, std::uint8_t value) {
        // Stops at 0 instead of wrapping, so the high bit works as a comparison: less 0x60, E2
        // gives 82 with the bit set, DF gives 7F without it.
        return _mm256_subs_epu8(bytes, all(value));
    }
    static Bytes highBits(Bytes bytes) { return _mm256_and_si256(bytes, all(0x80)); }
    static std::uint64_t nonZero(Bytes bytes) {
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero())));
    }
    static std::uint64_t equalTo(Bytes bytes, std::uint8_t value) {
        // Widened straight from int, a match in byte 31 would be a sign bit and fill bits 32 to
        // 63.
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, all(value))));
    }
    static bool allZero(Bytes bytes) { return _mm256_testz_si256(bytes, bytes) != 0; }
};

}  // namespace

StarterGapScan scanWith256BitVectors(const unsigned char* text, std::size_t size, std::size_t from,
                                     std::size_t bytesBefore) {
    return scanBlocks<Lanes256>(text, size, from, bytesBefore);
}

bool wellFormedWith256BitVectors(const unsigned char* text, std::size_t size) {
    // Empty text passes: it is read as one block of blanks.
    return wellFormedBlocks<Lanes256>(text, size);
}

}  // namespace platform::text::gapscan
