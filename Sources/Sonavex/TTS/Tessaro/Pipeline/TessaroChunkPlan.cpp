/*
 * Works out symbol counts and pauses for all chunks once, in the constructor, so that later
 * queries and the size forecast read stored numbers. Only ids() goes back to the text and converts
 * it again. Chunk indexes are not checked and must be below size().
 */
#include "Sonavex/TTS/Tessaro/Pipeline/TessaroChunkPlan.h"

#include <cmath>
#include <utility>

#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace sonavex {

namespace {

// The most samples one chunk makes: every frame of the largest bucket.
constexpr std::size_t tessaroMostChunkSamples =
    static_cast<std::size_t>(TessaroConstants::maxFrames) * TessaroConstants::hopLength;

// A quarter more than the joined chunks' rate, for chunks that speak slower.
constexpr double tessaroRateMargin = 1.25;

}  // namespace

// chunks_ must stay declared before the two vectors, since members initialize in declaration order
// and both are sized from it.
TessaroChunkPlan::TessaroChunkPlan(std::vector<std::string> chunks)
    : chunks_(std::move(chunks)), symbolCounts_(chunks_.size()), pauses_(chunks_.size()) {
    const PunctuationPauses table = pauses();
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        symbolCounts_[chunk] = TessaroSymbols::sequence(chunks_[chunk]).size();
        // For "a.", "" and "b", the middle chunk keeps pause 0 and "b" gets 1920, chosen by the
        // empty chunk before it.
        if (chunk > 0 && symbolCounts_[chunk] > 0) {
            pauses_[chunk] = table.after(chunks_[chunk - 1]);
        }
    }
}

PunctuationPauses TessaroChunkPlan::pauses() {
    return {.byLastCharacter =
                {{"?", 6720}, {"!", 5760}, {".", 5280}, {";", 3840}, {":", 3120}, {",", 2160}},
            .otherwise = 1920};
}

std::vector<std::int32_t> TessaroChunkPlan::ids(std::size_t chunk) const {
    return TessaroSymbols::intersperse(TessaroSymbols::sequence(chunks_[chunk]));
}

std::size_t TessaroChunkPlan::pauseBefore(std::size_t chunk) const {
    return pauses_[chunk];
}

std::size_t TessaroChunkPlan::expectedSamples(std::size_t next, std::size_t joinedSamples,
                                              double samplesPerId) const {
    std::size_t expected = joinedSamples;
    for (std::size_t chunk = next; chunk < chunks_.size(); ++chunk) {
        if (!isSpoken(chunk)) {
            continue;
        }
        // At 400 samples per id, 10 symbols make 21 ids and 400 × 1.25 × 21 = 10500 samples before
        // the cap. The comparison is made in double because converting an out-of-range value to
        // size_t is undefined.
        const double likely = std::ceil(samplesPerId * tessaroRateMargin *
                                        static_cast<double>(2 * symbolCounts_[chunk] + 1));
        expected += pauses_[chunk] + (likely < static_cast<double>(tessaroMostChunkSamples)
                                          ? static_cast<std::size_t>(likely)
                                          : tessaroMostChunkSamples);
    }
    return expected;
}

}  // namespace sonavex
