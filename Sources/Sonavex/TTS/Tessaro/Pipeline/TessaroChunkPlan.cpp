#include "Sonavex/TTS/Tessaro/Pipeline/TessaroChunkPlan.h"

#include <cmath>
#include <utility>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroSymbols.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"

namespace sonavex {

namespace {

// The most samples one chunk makes: every frame of the largest bucket.
constexpr std::size_t tessaroMostChunkSamples =
    static_cast<std::size_t>(TessaroConstants::maxFrames) * TessaroConstants::hopLength;

// A quarter more than the joined chunks' rate, for chunks that speak slower.
constexpr double tessaroRateMargin = 1.25;

// The silence after a chunk, by its last character once spaces and tabs are trimmed.
std::size_t tessaroPauseAfter(std::string_view chunk) {
    const std::u32string scalars = platform::text::unicodeScalars(chunk);
    const auto trimmed = platform::text::trimmingScalars(scalars, platform::text::isSpaceOrTab);
    if (trimmed.empty()) {
        return 1920;
    }
    const auto characters = platform::text::graphemeClusters(platform::text::utf8(trimmed));
    const std::string& last = characters.back();
    if (last == "?")
        return 6720;
    if (last == "!")
        return 5760;
    if (last == ".")
        return 5280;
    if (last == ";")
        return 3840;
    if (last == ":")
        return 3120;
    if (last == ",")
        return 2160;
    return 1920;
}

}  // namespace

TessaroChunkPlan::TessaroChunkPlan(std::vector<std::string> chunks)
    : chunks_(std::move(chunks)), symbolCounts_(chunks_.size()), pauses_(chunks_.size()) {
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
        symbolCounts_[chunk] = TessaroSymbols::sequence(chunks_[chunk]).size();
        if (chunk > 0 && symbolCounts_[chunk] > 0) {
            pauses_[chunk] = tessaroPauseAfter(chunks_[chunk - 1]);
        }
    }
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
        const double likely = std::ceil(samplesPerId * tessaroRateMargin *
                                        static_cast<double>(2 * symbolCounts_[chunk] + 1));
        expected += pauses_[chunk] + (likely < static_cast<double>(tessaroMostChunkSamples)
                                          ? static_cast<std::size_t>(likely)
                                          : tessaroMostChunkSamples);
    }
    return expected;
}

}  // namespace sonavex
