#include "Sonavex/Diarizer/SortformerCacheScores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"

namespace sonavex::SortformerCacheScores {

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
constexpr float ln2 = 0.6931472f;

std::size_t at(std::int64_t frame, std::int64_t numSpeakers, std::int64_t speaker) {
    return static_cast<std::size_t>(frame * numSpeakers + speaker);
}

// NaN ranks with −∞, so that every ordering below is total.
float rankOf(float score) {
    return std::isnan(score) ? minusInfinity : score;
}

}  // namespace

std::vector<float> getLogPredScores(std::span<const float> preds, std::int64_t frameCount,
                                    std::int64_t numSpeakers, float predScoreThreshold) {
    const auto count =
        std::min(preds.size(),
                 static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0) * numSpeakers));
    const auto values = preds.first(count);
    std::vector<float> logProbabilities(count);
    std::vector<float> logComplements(count);
    platform::dsp::clip(values, predScoreThreshold, std::numeric_limits<float>::max(),
                        logProbabilities);
    platform::dsp::logarithmWithFloor(logProbabilities, predScoreThreshold, logProbabilities);
    platform::dsp::clip(values, 0.0f, 1.0f - predScoreThreshold, logComplements);
    platform::dsp::logarithmOfOneMinus(logComplements, logComplements);

    std::vector<float> scores(count);
    const auto frames = static_cast<std::int64_t>(count) / numSpeakers;
    for (std::int64_t t = 0; t < frames; ++t) {
        float frameSum = 0;
        for (std::int64_t s = 0; s < numSpeakers; ++s) {
            frameSum += logComplements[at(t, numSpeakers, s)];
        }
        for (std::int64_t s = 0; s < numSpeakers; ++s) {
            const auto i = at(t, numSpeakers, s);
            scores[i] = std::isnan(values[i])
                            ? minusInfinity
                            : logProbabilities[i] - logComplements[i] + ln2 + frameSum;
        }
    }
    // A frame cut short by the array keeps its own values' scores without a sum.
    for (auto i = static_cast<std::size_t>(frames * numSpeakers); i < count; ++i) {
        scores[i] =
            std::isnan(values[i]) ? minusInfinity : logProbabilities[i] - logComplements[i] + ln2;
    }
    return scores;
}

std::vector<float> disableLowScores(std::span<const float> preds, std::vector<float> scores,
                                    std::int64_t frameCount, std::int64_t numSpeakers,
                                    std::int64_t minPosScores) {
    const auto frames = std::min<std::int64_t>(
        frameCount, static_cast<std::int64_t>(std::min(preds.size(), scores.size())) / numSpeakers);
    std::vector<std::int64_t> positive(static_cast<std::size_t>(numSpeakers), 0);
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t s = 0; s < numSpeakers; ++s) {
            const auto i = at(t, numSpeakers, s);
            if (preds[i] > 0.5f && scores[i] > 0) {
                ++positive[static_cast<std::size_t>(s)];
            }
        }
    }
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t s = 0; s < numSpeakers; ++s) {
            const auto i = at(t, numSpeakers, s);
            // Written so that a NaN probability or score is disabled too.
            if (!(preds[i] > 0.5f) ||
                (!(scores[i] > 0) && positive[static_cast<std::size_t>(s)] >= minPosScores)) {
                scores[i] = minusInfinity;
            }
        }
    }
    return scores;
}

void boostTopKScores(std::span<float> scores, std::int64_t frameCount, std::int64_t numSpeakers,
                     std::int64_t k, float scaleFactor) {
    const auto frames =
        std::min<std::int64_t>(frameCount, static_cast<std::int64_t>(scores.size()) / numSpeakers);
    std::vector<std::int64_t> candidates;
    candidates.reserve(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    for (std::int64_t s = 0; s < numSpeakers; ++s) {
        candidates.clear();
        for (std::int64_t t = 0; t < frames; ++t) {
            if (rankOf(scores[at(t, numSpeakers, s)]) != minusInfinity) {
                candidates.push_back(t);
            }
        }
        const auto chosen = std::min<std::int64_t>(k, static_cast<std::int64_t>(candidates.size()));
        if (chosen <= 0) {
            continue;
        }
        std::partial_sort(candidates.begin(), candidates.begin() + chosen, candidates.end(),
                          [&](std::int64_t a, std::int64_t b) {
                              const float left = scores[at(a, numSpeakers, s)];
                              const float right = scores[at(b, numSpeakers, s)];
                              return left > right || (left == right && a < b);
                          });
        for (std::int64_t i = 0; i < chosen; ++i) {
            scores[at(candidates[static_cast<std::size_t>(i)], numSpeakers, s)] += scaleFactor;
        }
    }
}

TopK getTopKIndices(std::span<const float> scores, std::int64_t frameCount,
                    std::int64_t numSpeakers, std::int64_t k, std::int64_t silenceFramesPerSpeaker,
                    std::int64_t maxIndex) {
    if (k <= 0) {
        return {};
    }
    const std::int64_t positions = frameCount * numSpeakers;
    const auto scoreAt = [&](std::int64_t position) {
        const std::int64_t s = position / frameCount;
        const std::int64_t t = position % frameCount;
        const auto i = at(t, numSpeakers, s);
        return i < scores.size() ? rankOf(scores[i]) : minusInfinity;
    };
    std::vector<std::int64_t> ranked(static_cast<std::size_t>(positions));
    std::iota(ranked.begin(), ranked.end(), 0);
    const auto chosen = std::min(k, positions);
    std::partial_sort(ranked.begin(), ranked.begin() + chosen, ranked.end(),
                      [&](std::int64_t a, std::int64_t b) {
                          const float left = scoreAt(a);
                          const float right = scoreAt(b);
                          return left > right || (left == right && a < b);
                      });

    TopK result;
    result.indices.assign(static_cast<std::size_t>(k), maxIndex);
    for (std::int64_t rank = 0; rank < chosen; ++rank) {
        const std::int64_t position = ranked[static_cast<std::size_t>(rank)];
        result.indices[static_cast<std::size_t>(rank)] =
            scoreAt(position) == minusInfinity ? maxIndex : position;
    }
    std::sort(result.indices.begin(), result.indices.end());
    result.disabled.assign(static_cast<std::size_t>(k), false);
    for (std::size_t j = 0; j < result.indices.size(); ++j) {
        auto& index = result.indices[j];
        bool disabled = index == maxIndex;
        if (!disabled) {
            index %= frameCount;
            disabled = index >= frameCount - silenceFramesPerSpeaker;
        }
        if (disabled) {
            index = 0;
        }
        result.disabled[j] = disabled;
    }
    return result;
}

}  // namespace sonavex::SortformerCacheScores
