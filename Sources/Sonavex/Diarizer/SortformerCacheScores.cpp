/*
 * Scores how clearly each cached frame belongs to one speaker and picks the frames a compressed
 * cache keeps. One score array carries the data: getLogPredScores sizes and fills it,
 * disableLowScores and boostTopKScores change it in place, and getTopKIndices only reads it. −∞ is
 * the shared mark for a score out of the running: disabling writes it, boosting passes over it,
 * and selection turns it into a disabled slot. The functions overwrite the workspace they are
 * given, so one workspace cannot serve two calls at once.
 */
#include "Sonavex/Diarizer/SortformerCacheScores.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"

namespace sonavex::SortformerCacheScores {

namespace {

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();
constexpr float ln2 = 0.6931472f;

// No bounds check: callers limit frame and speaker first. Frame 2, speaker 1 of 4 speakers is
// element 9.
std::size_t at(std::int64_t frame, std::int64_t numSpeakers, std::int64_t speaker) {
    return static_cast<std::size_t>(frame * numSpeakers + speaker);
}

// NaN ranks with −∞, so that every ordering below is total.
float rankOf(float score) {
    return std::isnan(score) ? minusInfinity : score;
}

}  // namespace

// A speaker's own complement cancels out of the frame sum, which leaves ln(2 × p × the product of
// the other speakers' 1 − p). With θ = 0.25 and probabilities 0.75 and 0.25, the first speaker
// scores ln(2 × 0.75 × 0.75) ≈ 0.118 and the second ln(2 × 0.25 × 0.25) ≈ −2.08. A score is
// therefore positive only when that product, before doubling, exceeds one half.
void getLogPredScores(std::span<const float> preds, std::int64_t frameCount,
                      std::int64_t numSpeakers, float predScoreThreshold,
                      std::vector<float>& scores, Workspace& workspace) {
    // A negative frame count counts as zero, and a short array limits the work to the values it
    // has.
    const auto count =
        std::min(preds.size(),
                 static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0) * numSpeakers));
    const auto values = preds.first(count);
    auto& logProbabilities = workspace.logProbabilities;
    auto& logComplements = workspace.logComplements;
    logProbabilities.resize(count);
    logComplements.resize(count);
    platform::dsp::clip(values, predScoreThreshold, std::numeric_limits<float>::max(),
                        logProbabilities);
    platform::dsp::logarithmWithFloor(logProbabilities, predScoreThreshold, logProbabilities);
    // Capping at 1 − θ keeps 1 − p from falling below θ, so for a positive θ a probability of 1
    // gives a finite logarithm instead of −∞ that would spoil the whole frame's sum.
    platform::dsp::clip(values, 0.0f, 1.0f - predScoreThreshold, logComplements);
    platform::dsp::logarithmOfOneMinus(logComplements, logComplements);

    scores.resize(count);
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
}

void disableLowScores(std::span<const float> preds, std::span<float> scores,
                      std::int64_t frameCount, std::int64_t numSpeakers, std::int64_t minPosScores,
                      Workspace& workspace) {
    const auto frames = std::min<std::int64_t>(
        frameCount, static_cast<std::int64_t>(std::min(preds.size(), scores.size())) / numSpeakers);
    auto& positive = workspace.positiveFrames;
    // Clears the counts an earlier call left in the workspace.
    positive.assign(static_cast<std::size_t>(numSpeakers), 0);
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
}

void boostTopKScores(std::span<float> scores, std::int64_t frameCount, std::int64_t numSpeakers,
                     std::int64_t k, float scaleFactor, Workspace& workspace) {
    const auto frames =
        std::min<std::int64_t>(frameCount, static_cast<std::int64_t>(scores.size()) / numSpeakers);
    auto& candidates = workspace.frames;
    for (std::int64_t s = 0; s < numSpeakers; ++s) {
        candidates.clear();
        for (std::int64_t t = 0; t < frames; ++t) {
            // Leaving out NaN as well as −∞ gives the comparison below the consistent order that
            // nth_element requires.
            if (rankOf(scores[at(t, numSpeakers, s)]) != minusInfinity) {
                candidates.push_back(t);
            }
        }
        // May be fewer than k. The check for zero must stay ahead of nth_element, whose pivot is
        // at chosen − 1.
        const auto chosen = std::min<std::int64_t>(k, static_cast<std::int64_t>(candidates.size()));
        if (chosen <= 0) {
            continue;
        }
        // Only which frames are chosen matters, not their order.
        std::nth_element(candidates.begin(), candidates.begin() + (chosen - 1), candidates.end(),
                         [&](std::int64_t a, std::int64_t b) {
                             const float left = scores[at(a, numSpeakers, s)];
                             const float right = scores[at(b, numSpeakers, s)];
                             return left > right || (left == right && a < b);
                         });
        for (std::int64_t i = 0; i < chosen; ++i) {
            // Raised only after the selection is done, because the comparison reads these same
            // scores.
            scores[at(candidates[static_cast<std::size_t>(i)], numSpeakers, s)] += scaleFactor;
        }
    }
}

// With 2 speakers, 4 frames, k = 3, maxIndex 100 and one silence frame, suppose only positions 2
// and 5 have finite scores. The sorted slots are 2, 5, 100, which become frames 2, 1, 0 with the
// last one disabled. A frame chosen for two speakers appears twice.
void getTopKIndices(std::span<const float> scores, std::int64_t frameCount,
                    std::int64_t numSpeakers, std::int64_t k, std::int64_t silenceFramesPerSpeaker,
                    std::int64_t maxIndex, TopK& topK, Workspace& workspace) {
    topK.indices.clear();
    topK.disabled.clear();
    if (k <= 0) {
        return;
    }
    const std::int64_t positions = frameCount * numSpeakers;
    auto& ranked = workspace.ranked;
    ranked.resize(static_cast<std::size_t>(std::max<std::int64_t>(positions, 0)));
    // Without frames the loop does not run, so neither the remainder nor the division meets a zero
    // frameCount.
    for (std::int64_t position = 0; position < positions; ++position) {
        // Turns the speaker-major position into the frame-major place of its score; a place past
        // the end of the array ranks as −∞.
        const auto i = at(position % frameCount, numSpeakers, position / frameCount);
        ranked[static_cast<std::size_t>(position)] = {
            i < scores.size() ? rankOf(scores[i]) : minusInfinity, position};
    }
    const auto chosen = std::min(k, positions);
    // Only which positions are chosen matters: they are sorted by position below.
    if (chosen > 0) {
        std::nth_element(ranked.begin(), ranked.begin() + (chosen - 1), ranked.end(),
                         [](const auto& a, const auto& b) {
                             return a.first > b.first ||
                                    (a.first == b.first && a.second < b.second);
                         });
    }

    // Slots beyond the available positions keep maxIndex, which sorts them behind every real
    // position.
    topK.indices.assign(static_cast<std::size_t>(k), maxIndex);
    for (std::int64_t rank = 0; rank < chosen; ++rank) {
        const auto& [score, position] = ranked[static_cast<std::size_t>(rank)];
        topK.indices[static_cast<std::size_t>(rank)] = score == minusInfinity ? maxIndex : position;
    }
    // Has to come before the reduction to frame numbers, which loses the speaker and with it the
    // speaker-major order.
    std::sort(topK.indices.begin(), topK.indices.end());
    topK.disabled.assign(static_cast<std::size_t>(k), false);
    for (std::size_t j = 0; j < topK.indices.size(); ++j) {
        auto& index = topK.indices[j];
        // Tested before the remainder is taken, since maxIndex % frameCount could look like a real
        // frame.
        bool disabled = index == maxIndex;
        if (!disabled) {
            index %= frameCount;
            disabled = index >= frameCount - silenceFramesPerSpeaker;
        }
        if (disabled) {
            index = 0;
        }
        topK.disabled[j] = disabled;
    }
}

}  // namespace sonavex::SortformerCacheScores
