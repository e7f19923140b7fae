#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkLayoutPlanning.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Sonavex/Shared/ASRConstants.h"

namespace sonavex::ChunkLayoutPlanning {

namespace {

constexpr std::int64_t frameSamples = ASRConstants::samplesPerEncoderFrame;
constexpr std::int64_t windowSamples = ASRConstants::maxModelSamples;
// Kept free at the end of the model window when sizing a chunk.
constexpr std::int64_t windowMarginSamples = 160;
constexpr double samplesPerSecond = 16000;
// Frames around a regular start searched for a quiet point, widely first and then narrowly.
constexpr std::int64_t wideSearchRadiusFrames = 50;
constexpr std::int64_t narrowSearchRadiusFrames = 6;
// A chunk never overlaps the one before it by less than this (0.48 s).
constexpr std::int64_t minimumOverlapSamples = 7680;
constexpr std::int64_t scoreHalfWidthSamples = 1280;
// A minimum counts as quiet at these fractions of the median energy around it; a boundary
// counts as loud above the last.
constexpr float wideQuietFraction = 0.05f;
constexpr float narrowQuietFraction = 0.35f;
constexpr float loudFraction = 0.8f;
// The warm-up test listens to 200 ms after a start in 20 ms windows.
constexpr std::int64_t warmupWindowSamples = 320;
constexpr std::int64_t warmupSpanSamples = 3200;
constexpr float warmupSoundLevel = 0.003f;
constexpr std::int64_t speechScanWindowSamples = 1280;
constexpr float speechLevel = 0.0005f;

// Whole frames at or below the value (also for negative values).
std::int64_t flooredToFrame(std::int64_t samples) {
    const std::int64_t frames = samples / frameSamples;
    return (samples % frameSamples < 0 ? frames - 1 : frames) * frameSamples;
}

// The median of the scores: the element at index count ÷ 2 of their ascending order.
float median(std::vector<float> scores) {
    const auto middle = scores.begin() + static_cast<std::ptrdiff_t>(scores.size() / 2);
    std::nth_element(scores.begin(), middle, scores.end());
    return *middle;
}

bool isQuiet(float best, float median, float fraction) {
    return median > 0 ? best <= fraction * median : best <= 0;
}

// Mean of the squared samples in [from, to), within the recording; 0 when nothing is there.
float energyOf(const ChunkProcessor& processor, std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, processor.totalSamples);
    if (from >= to) {
        return 0;
    }
    std::vector<float> samples(static_cast<std::size_t>(to - from), 0.0f);
    processor.sampleSource.copySamples(samples.data(), from, to - from);
    float sumOfSquares = 0;
    for (const float sample : samples) {
        sumOfSquares += sample * sample;
    }
    return sumOfSquares / static_cast<float>(samples.size());
}

// Whether sound follows the position closely enough that the decoder should be warmed up
// before it: a 20 ms window within 200 ms after it reaches the warm-up level, or the
// recording ends first.
bool shouldUseWarmupPrefix(const ChunkProcessor& processor, std::int64_t position) {
    for (std::int64_t examined = 0; examined < warmupSpanSamples; examined += warmupWindowSamples) {
        const std::int64_t start = position + examined;
        if (start >= processor.totalSamples) {
            return true;
        }
        const float level = std::sqrt(energyOf(processor, start, start + warmupWindowSamples));
        if (!(level < warmupSoundLevel)) {
            return true;
        }
    }
    return false;
}

// The energy of the samples within the half width around the centre.
float boundaryEnergyScore(const ChunkProcessor& processor, std::int64_t centre,
                          std::int64_t halfWindowSamples) {
    return energyOf(processor, centre - halfWindowSamples, centre + halfWindowSamples);
}

}  // namespace

ChunkLayout chunkLayout(const ChunkProcessor& processor, bool melChunkContext,
                        std::optional<AsrModelVersion> modelVersion) {
    const std::int64_t context = melChunkContext ? processor.melContextSamples : 0;
    const std::int64_t chunk =
        flooredToFrame(std::max(windowSamples - context - windowMarginSamples, frameSamples));
    const bool canWarmUp = !melChunkContext && modelVersion && isV3Family(*modelVersion);
    return {
        .chunkSamples = chunk,
        .strideSamples = strideSamples(processor, chunk),
        .melContextSamples = context,
        .warmupPrefixSamples = canWarmUp ? processor.noMelWarmupPrefixFrames * frameSamples : 0,
    };
}

std::int64_t strideSamples(const ChunkProcessor& processor, std::int64_t chunkSamples) {
    const auto wantedOverlap =
        static_cast<std::int64_t>(processor.overlapSeconds * samplesPerSecond);
    const std::int64_t overlap = flooredToFrame(std::min(chunkSamples / 2, wantedOverlap));
    return flooredToFrame(std::max(chunkSamples - overlap, frameSamples));
}

std::int64_t speechEndSamples(const ChunkProcessor& processor) {
    const std::int64_t totalSamples = processor.totalSamples;
    for (std::int64_t end = totalSamples; end > 0; end -= speechScanWindowSamples) {
        const std::int64_t start = std::max<std::int64_t>(end - speechScanWindowSamples, 0);
        if (std::sqrt(energyOf(processor, start, end)) >= speechLevel) {
            return end;
        }
    }
    return totalSamples;
}

std::vector<ChunkStartDecision> regularChunkStarts(const ChunkProcessor& processor,
                                                   std::int64_t strideSamples) {
    if (strideSamples < 1) {
        throw std::invalid_argument("A chunk stride must be at least one sample");
    }
    std::vector<ChunkStartDecision> starts = {{0, false}};
    for (std::int64_t start = strideSamples; start < processor.totalSamples;
         start += strideSamples) {
        starts.push_back({start, false});
    }
    return starts;
}

std::vector<ChunkStartDecision> silenceAlignedChunkStarts(const ChunkProcessor& processor,
                                                          std::int64_t chunkSamples,
                                                          std::int64_t strideSamples,
                                                          bool canUseWarmupPrefix) {
    const std::int64_t totalSamples = processor.totalSamples;
    if (strideSamples < 1) {
        throw std::invalid_argument("A chunk stride must be at least one sample");
    }
    struct Search {
        std::vector<float> scores;
        std::int64_t best = 0;
        float bestScore = 0;
    };
    std::vector<ChunkStartDecision> starts = {{0, false}};
    std::int64_t previous = 0;
    for (std::int64_t regular = strideSamples; regular < totalSamples; regular += strideSamples) {
        const std::int64_t earliest = previous + frameSamples;
        const std::int64_t latest = previous + chunkSamples - minimumOverlapSamples;
        const std::int64_t regularFrame = regular / frameSamples;
        const std::int64_t lastFrame = (totalSamples - 1) / frameSamples;
        const std::int64_t fallback =
            std::min(latest, std::max(regularFrame * frameSamples, earliest));

        // Every frame within the wide radius that keeps the chunk after the previous one and
        // its overlap with it, scored once: the narrow search looks at some of them again.
        std::vector<std::pair<std::int64_t, float>> scoredFrames;
        for (std::int64_t frame = std::max<std::int64_t>(regularFrame - wideSearchRadiusFrames, 1);
             frame <= std::min(regularFrame + wideSearchRadiusFrames, lastFrame); ++frame) {
            const std::int64_t candidate = frame * frameSamples;
            if (candidate <= previous || candidate > latest) {
                continue;
            }
            scoredFrames.emplace_back(frame, energyOf(processor, candidate - scoreHalfWidthSamples,
                                                      candidate + scoreHalfWidthSamples));
        }
        // The scored frames within the radius; the best is the first of the lowest scores.
        const auto search = [&](std::int64_t radius) {
            Search found;
            for (const auto& [frame, score] : scoredFrames) {
                if (frame < regularFrame - radius || frame > regularFrame + radius) {
                    continue;
                }
                if (found.scores.empty() || score < found.bestScore) {
                    found.best = frame * frameSamples;
                    found.bestScore = score;
                }
                found.scores.push_back(score);
            }
            return found;
        };

        std::optional<ChunkStartDecision> decision;
        const Search wide = search(wideSearchRadiusFrames);
        if (!wide.scores.empty()) {
            const float wideMedian = median(wide.scores);
            if (isQuiet(wide.bestScore, wideMedian, wideQuietFraction)) {
                decision = ChunkStartDecision{wide.best, false};
                if (canUseWarmupPrefix) {
                    decision->useWarmupPrefix = shouldUseWarmupPrefix(processor, wide.best);
                    const std::int64_t end = wide.best + chunkSamples - minimumOverlapSamples;
                    // A quiet point that speech follows at once, before a loud regular start,
                    // only helps when the chunk it opens ends in a quieter place than speech.
                    if (wideMedian > 0 && decision->useWarmupPrefix && wide.best < fallback &&
                        end < totalSamples &&
                        boundaryEnergyScore(processor, fallback, scoreHalfWidthSamples) >
                            loudFraction * wideMedian &&
                        boundaryEnergyScore(processor, end, scoreHalfWidthSamples) >
                            loudFraction * wideMedian) {
                        decision = ChunkStartDecision{fallback, false};
                    }
                }
            }
        }
        if (!decision) {
            const Search narrow = search(narrowSearchRadiusFrames);
            const bool quiet =
                !narrow.scores.empty() &&
                isQuiet(narrow.bestScore, median(narrow.scores), narrowQuietFraction);
            decision = ChunkStartDecision{quiet ? narrow.best : fallback, false};
        }
        if (decision->start <= previous) {
            decision->start = std::min(totalSamples, previous + strideSamples);
        }
        starts.push_back(*decision);
        previous = decision->start;
    }
    return starts;
}

}  // namespace sonavex::ChunkLayoutPlanning
