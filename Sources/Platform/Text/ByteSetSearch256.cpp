// The search for a set of bytes with 256-bit vectors; compiled with AVX2, run only where the
// processor has it.

#include <immintrin.h>

#include <bit>

#include "Platform/Text/ByteSetSearch.h"

namespace platform::text {

namespace {

// The bits of the 32 bytes from `bytes` that are in the set.
std::uint32_t membersOf(const char* bytes, __m256i byLowHalf, __m256i byHighHalf) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i lowHalves = _mm256_and_si256(block, _mm256_set1_epi8(0x0F));
    const __m256i highHalves =
        _mm256_and_si256(_mm256_srli_epi16(block, 4), _mm256_set1_epi8(0x0F));
    const __m256i kinds = _mm256_and_si256(_mm256_shuffle_epi8(byLowHalf, lowHalves),
                                           _mm256_shuffle_epi8(byHighHalf, highHalves));
    const __m256i none = _mm256_cmpeq_epi8(kinds, _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
}

__m256i tableOf(const std::array<std::uint8_t, 16>& entries) {
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data())));
}

}  // namespace

std::size_t firstOfByteSetWith256BitVectors(std::string_view text, std::size_t from,
                                            const ByteSet& set) {
    constexpr std::size_t width = 32;
    if (text.size() < width) {
        return firstOfByteSetByBytes(text, from, set);
    }
    const __m256i byLowHalf = tableOf(set.byLowHalf);
    const __m256i byHighHalf = tableOf(set.byHighHalf);
    for (; from + width <= text.size(); from += width) {
        if (const std::uint32_t found = membersOf(text.data() + from, byLowHalf, byHighHalf)) {
            return from + static_cast<std::size_t>(std::countr_zero(found));
        }
    }
    if (from >= text.size()) {
        return text.size();
    }
    // The last bytes, in the vector that ends with the text, past those looked at already.
    const std::size_t start = text.size() - width;
    const std::uint32_t found =
        membersOf(text.data() + start, byLowHalf, byHighHalf) >> (from - start);
    return found != 0 ? from + static_cast<std::size_t>(std::countr_zero(found)) : text.size();
}

}  // namespace platform::text
