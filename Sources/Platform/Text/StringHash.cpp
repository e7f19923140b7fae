#include "Platform/Text/StringHash.h"

#include <random>

namespace platform::text {

namespace {

std::uint64_t processSeed() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        return static_cast<std::uint64_t>(device()) << 32 | device();
    }();
    return seed;
}

// The finaliser of SplitMix64: spreads every input bit over the whole word.
std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    value ^= value >> 31;
    return value;
}

}  // namespace

std::int64_t seededStringHash(std::string_view text) {
    // FNV-1a over the bytes, started from the seed, then mixed.
    std::uint64_t hash = 0xCBF29CE484222325ULL ^ processSeed();
    for (const char character : text) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 0x100000001B3ULL;
    }
    return static_cast<std::int64_t>(mix(hash ^ text.size()));
}

}  // namespace platform::text
