/*
 * Answers every question about a window size from one constexpr table, read through facts(). The
 * size's enum value is the row index, so the rows have to stand in the order of the enumerators.
 * Only the frame duration is computed; the other functions return a column as it stands.
 */
#include "Sonavex/ASR/Parakeet/Streaming/StreamingChunkSize.h"

#include <array>
#include <cmath>

namespace sonavex {

namespace {

struct ChunkFacts {
    StreamingChunkSize size;
    std::int64_t chunkSamples;
    int durationMs;
    int melFrames;
    std::int64_t shiftSamples;
    int validOutputLen;
    int preCacheSize;
    std::string_view modelSubdirectory;
    Repo repo;
};

// The columns depend on each other and change together: 10,080 samples at 16 kHz last 630 ms and
// give 10,080 / 160 + 1 = 64 mel frames.
constexpr std::array<ChunkFacts, 3> chunkFacts = {{
    {StreamingChunkSize::ms160, 2560, 160, 17, 1280, 2, 16, "160ms", Repo::parakeetEou160},
    {StreamingChunkSize::ms320, 10080, 630, 64, 5120, 4, 9, "320ms", Repo::parakeetEou320},
    {StreamingChunkSize::ms1280, 20480, 1280, 129, 20480, 16, 16, "1280ms", Repo::parakeetEou1280},
}};

constexpr std::array<StreamingChunkSize, chunkFacts.size()> chunkCases = {
    StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280};

const ChunkFacts& facts(StreamingChunkSize size) {
    return chunkFacts[static_cast<std::size_t>(size)];
}

}  // namespace

template <>
std::span<const StreamingChunkSize> allCases<StreamingChunkSize>() {
    return chunkCases;
}

std::int64_t chunkSamples(StreamingChunkSize size) {
    return facts(size).chunkSamples;
}

int durationMs(StreamingChunkSize size) {
    return facts(size).durationMs;
}

int melFrames(StreamingChunkSize size) {
    return facts(size).melFrames;
}

std::int64_t shiftSamples(StreamingChunkSize size) {
    return facts(size).shiftSamples;
}

int validOutputLen(StreamingChunkSize size) {
    return facts(size).validOutputLen;
}

int preCacheSize(StreamingChunkSize size) {
    return facts(size).preCacheSize;
}

std::string_view modelSubdirectory(StreamingChunkSize size) {
    return facts(size).modelSubdirectory;
}

Repo repo(StreamingChunkSize size) {
    return facts(size).repo;
}

int frameDurationMs(StreamingChunkSize size) {
    const auto& chunk = facts(size);
    // For the 320 ms size this is 5,120 × 1,000 / (4 × 16,000) = 80. Working in double keeps a
    // fraction for lround() to round, where integer division would cut it off.
    return static_cast<int>(std::lround(static_cast<double>(chunk.shiftSamples) * 1000.0 /
                                        (chunk.validOutputLen * 16000.0)));
}

}  // namespace sonavex
