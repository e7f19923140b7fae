/*
 * Reads a chunk's raw value, sample count and hop count from one table, which also supplies the
 * case list.
 */
#include "Sonavex/ModelNames/DovetoneChunk.h"

#include <array>

namespace sonavex {

namespace {

struct ChunkFacts {
    DovetoneChunk chunk;
    std::string_view rawValue;
    std::int64_t samplesPerCall;
    std::int64_t framesPerCall;
};

constexpr std::array<ChunkFacts, 2> chunkFacts = {{
    {DovetoneChunk::realtime16ms, "16ms", 256, 1},
    {DovetoneChunk::batch256ms, "256ms", 4096, 16},
}};

constexpr auto chunkCases = casesOf(chunkFacts, &ChunkFacts::chunk);

// The enumerator is the row index, so the rows follow the declaration order: batch256ms is 1 and
// gives 4096 samples, which are 16 hops of 256.
const ChunkFacts& facts(DovetoneChunk chunk) {
    return chunkFacts[static_cast<std::size_t>(chunk)];
}

}  // namespace

template <>
std::span<const DovetoneChunk> allCases<DovetoneChunk>() {
    return chunkCases;
}

std::string_view toString(DovetoneChunk chunk) {
    return facts(chunk).rawValue;
}

std::int64_t samplesPerCall(DovetoneChunk chunk) {
    return facts(chunk).samplesPerCall;
}

std::int64_t framesPerCall(DovetoneChunk chunk) {
    return facts(chunk).framesPerCall;
}

}  // namespace sonavex
