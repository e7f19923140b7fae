/*
 * Folds one model run into the streaming state. streamingUpdate checks the sizes, splits the
 * chunk's probabilities into confirmed and tentative ones, and pushes the chunk's core through the
 * FIFO into the speaker cache. Frames leaving the FIFO first feed the silence mean, which
 * compressSpkcache later uses to fill its silence slots, so that order matters. Throughout, the
 * embedding and probability arrays are frame-major and must stay in step with the frame counts
 * beside them: D values a frame in one, N in the other.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerStateUpdater.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Sonavex/Diarizer/Sortformer/SortformerError.h"

namespace sonavex {

namespace {

constexpr std::int64_t N = SortformerConfig::numSpeakers;
constexpr std::int64_t D = SortformerConfig::preEncoderDims;
// The two boosts handed to the score booster: ln4 for the strong one, twice the ln2 of the weak
// one.
constexpr float ln4 = 1.3862944f;
constexpr float ln2 = 0.6931472f;

std::string shortfall(const char* text, std::int64_t required, std::size_t actual) {
    return text + std::to_string(required) + " > " + std::to_string(actual);
}

// A view of the half-open range from..to, counted in values and not in frames. subspan does not
// check its bounds, so the sizes must be tested beforehand.
std::span<const float> values(std::span<const float> array, std::int64_t from, std::int64_t to) {
    return array.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The source must not be a view into the destination, because the insertion may reallocate the
// storage it points to.
void append(std::vector<float>& to, std::span<const float> values) {
    to.insert(to.end(), values.begin(), values.end());
}

}  // namespace

SortformerStateUpdater::SortformerStateUpdater(SortformerConfig config)
    : config_(std::move(config)) {}

StreamingUpdateResult SortformerStateUpdater::streamingUpdate(SortformerStreamingState& state,
                                                              std::span<const float> chunk,
                                                              std::span<const float> preds,
                                                              std::int64_t leftContext,
                                                              std::int64_t rightContext) const {
    // Both lengths are read before the state changes, because preds is laid out by the lengths the
    // model was run with. With S = 4, F = 3, L = 1, R = 1 and a chunk of 8 frames, the core is 6
    // frames, B is 8, confirmed is frames 8 to 13 and tentative is frame 14.
    const std::int64_t S = state.spkcacheLength;
    const std::int64_t F = state.fifoLength;
    const std::int64_t L = leftContext;
    const std::int64_t R = rightContext;

    // 1. The model's fresh probabilities for the frames waiting in the FIFO.
    if (F > 0) {
        if (static_cast<std::int64_t>(preds.size()) < (S + F) * N) {
            throw SortformerError::insufficientPredsLength(
                shortfall("Not enough predictions for FIFO in streaming update: ", (S + F) * N,
                          preds.size()));
        }
        const auto fresh = values(preds, S * N, (S + F) * N);
        if (state.fifoPreds) {
            state.fifoPreds->assign(fresh.begin(), fresh.end());
        } else {
            state.fifoPreds.emplace(fresh.begin(), fresh.end());
        }
    }

    // 2. The chunk's core, its contexts dropped. A chunk shorter than its contexts has no core.
    const auto T = static_cast<std::int64_t>(chunk.size()) / D;
    const std::int64_t core = T - L - R;
    // A core of exactly zero passes: nothing is confirmed and the FIFO gains no frames, but the
    // tentative frames are still returned.
    if (core < 0 || L < 0 || R < 0 || static_cast<std::int64_t>(chunk.size()) < (L + core) * D) {
        throw SortformerError::insufficientChunkLength(
            shortfall("Not enough chunk embeddings for streaming update: ",
                      (L + std::max<std::int64_t>(core, 0) + std::max<std::int64_t>(R, 0)) * D,
                      chunk.size()));
    }
    const auto coreEmbeddings = values(chunk, L * D, (L + core) * D);

    // 3. The chunk's probabilities: its core's final, its right context's provisional.
    const std::int64_t B = S + F + L;
    const auto available = static_cast<std::int64_t>(preds.size());
    // The second test only picks the message. In the example above 15 frames are needed: 14 lack
    // just the tentative part, while 13 already cut into the core.
    if (available < (B + core + R) * N) {
        if (available >= (B + core) * N) {
            throw SortformerError::insufficientPredsLength(
                shortfall("Not enough predictions for tentative predictions in streaming update: ",
                          (B + core + R) * N, preds.size()));
        }
        throw SortformerError::insufficientPredsLength(
            shortfall("Not enough predictions for chunk in streaming update: ", (B + core) * N,
                      preds.size()));
    }
    StreamingUpdateResult result;
    const auto confirmed = values(preds, B * N, (B + core) * N);
    const auto tentative = values(preds, (B + core) * N, (B + core + R) * N);
    result.confirmed.assign(confirmed.begin(), confirmed.end());
    result.tentative.assign(tentative.begin(), tentative.end());
    result.numSpeakers = N;

    // 4. The core joins the FIFO.
    append(state.fifo, coreEmbeddings);
    state.fifoLength = F + core;
    // Reached without probabilities when the FIFO has been empty since the start, as step 1
    // creates them only for waiting frames.
    if (!state.fifoPreds) {
        state.fifoPreds.emplace();
    }
    append(*state.fifoPreds, confirmed);

    // 5. An overflowing FIFO moves at least an update period of its oldest frames to the cache.
    if (state.fifoLength > config_.fifoLen) {
        // With fifoLen 40, a period of 10 and 46 frames, the overflow is 6 but 10 frames move,
        // leaving 36. The outer minimum stops a long period from taking more frames than the FIFO
        // holds.
        const std::int64_t pop =
            std::min(state.fifoLength, std::max<std::int64_t>(state.fifoLength - config_.fifoLen,
                                                              config_.spkcacheUpdatePeriod));
        auto& fifoPreds = *state.fifoPreds;
        // Both spans look into the FIFO's own storage, so they must be used up before the erase
        // below shifts it.
        const std::span<const float> poppedEmbeddings(state.fifo.data(),
                                                      static_cast<std::size_t>(pop * D));
        const std::span<const float> poppedPreds(fifoPreds.data(),
                                                 static_cast<std::size_t>(pop * N));
        updateSilenceProfile(state, poppedEmbeddings, poppedPreds, pop);

        append(state.spkcache, poppedEmbeddings);
        state.spkcacheLength += pop;
        const bool compress = state.spkcacheLength > config_.spkcacheLen;
        // Until the first overflow no cache probabilities are kept, because each run's preds begin
        // with fresh ones for the cache frames. From then on the stored ones are extended instead.
        if (state.spkcachePreds) {
            append(*state.spkcachePreds, poppedPreds);
        } else if (compress) {
            // The model's probabilities for this step's cache frames, then the popped frames'.
            std::vector<float> cachePreds(preds.begin(), preds.begin() + S * N);
            append(cachePreds, poppedPreds);
            state.spkcachePreds = std::move(cachePreds);
        }
        state.fifo.erase(state.fifo.begin(), state.fifo.begin() + pop * D);
        fifoPreds.erase(fifoPreds.begin(), fifoPreds.begin() + pop * N);
        state.fifoLength -= pop;
        result.movedFrames = pop;
        if (compress) {
            compressSpkcache(state);
        }
    }
    return result;
}

void SortformerStateUpdater::updateSilenceProfile(SortformerStreamingState& state,
                                                  std::span<const float> embs,
                                                  std::span<const float> preds,
                                                  std::int64_t frameCount) const {
    for (std::int64_t t = 0; t < frameCount; ++t) {
        float sum = 0;
        for (std::int64_t s = 0; s < N; ++s) {
            const auto i = static_cast<std::size_t>(t * N + s);
            // A probability beyond the end of preds counts as zero.
            if (i < preds.size()) {
                sum += preds[i];
            }
        }
        // A sum equal to the threshold is not silent. Written as a negation, the test also skips a
        // frame whose sum is NaN, which would otherwise spoil the mean for good.
        if (!(config_.silenceThreshold > sum)) {
            continue;
        }
        const auto c = static_cast<float>(state.silenceFrameCount);
        auto& mean = state.meanSilenceEmbedding;
        for (std::size_t d = 0; d < mean.size(); ++d) {
            const auto i = static_cast<std::size_t>(t * D) + d;
            if (i < embs.size()) {
                // Running mean with c frames already in it: a mean of 0.2 over 3 frames and a new
                // value of 0.6 give (0.6 + 0.6) / 4 = 0.3.
                mean[d] = (mean[d] * c + embs[i]) / (c + 1);
            }
        }
        state.silenceFrameCount += 1;
    }
}

void SortformerStateUpdater::compressSpkcache(SortformerStreamingState& state) const {
    if (!state.spkcachePreds) {
        return;
    }
    const std::int64_t C = config_.spkcacheLen;
    const std::int64_t M = state.spkcacheLength;
    const std::int64_t Z = config_.spkcacheSilFramesPerSpk;
    const auto& cachePreds = *state.spkcachePreds;

    // Each speaker's share of the cache after its silence slots. Were C 100, N 4 and Z 3, the
    // budget would be 22, and a rate of 0.75 would give 16 frames, the fraction of 16.5 being
    // dropped.
    const auto budget = static_cast<float>(C / N - Z);
    const auto strong = static_cast<std::int64_t>(config_.strongBoostRate * budget);
    const auto weak = static_cast<std::int64_t>(config_.weakBoostRate * budget);
    const auto minPos = static_cast<std::int64_t>(config_.minPosScoresRate * budget);

    // The names bind to Scratch's members in declaration order. Its last two have the same type,
    // so swapping them there would silently swap them here.
    auto& [workspace, scores, top, cache, preds] = scratch_;
    SortformerCacheScores::getLogPredScores(cachePreds, M, N, config_.predScoreThreshold, scores,
                                            workspace);
    SortformerCacheScores::disableLowScores(cachePreds, scores, M, N, minPos, workspace);
    // The frames that have just come in beyond the capacity.
    for (std::int64_t t = C; t < M; ++t) {
        for (std::int64_t s = 0; s < N; ++s) {
            scores[static_cast<std::size_t>(t * N + s)] += config_.scoresBoostLatest;
        }
    }
    if (M > 0) {
        if (strong > 0) {
            SortformerCacheScores::boostTopKScores(scores, M, N, std::min(strong, M), ln4,
                                                   workspace);
        }
        if (weak > 0) {
            SortformerCacheScores::boostTopKScores(scores, M, N, std::min(weak, M), ln2, workspace);
        }
    }
    // Each speaker's silence slots: frames that outrank every real one.
    scores.resize(static_cast<std::size_t>((M + Z) * N), std::numeric_limits<float>::infinity());
    SortformerCacheScores::getTopKIndices(scores, M + Z, N, C, Z, SortformerConfig::maxIndex, top,
                                          workspace);

    // Room for the frames the next moves bring before the next compression, so that they never
    // reallocate the cache.
    const auto room = C + std::max<std::int64_t>(config_.spkcacheUpdatePeriod, 0);
    cache.clear();
    preds.clear();
    cache.reserve(static_cast<std::size_t>(room * D));
    preds.reserve(static_cast<std::size_t>(room * N));
    for (std::size_t j = 0; j < top.indices.size(); ++j) {
        // A disabled entry becomes a silence slot: the mean silence embedding with zero
        // probability for every speaker. It is handled first so that its index is not used to read
        // the cache.
        if (top.disabled[j]) {
            append(cache, state.meanSilenceEmbedding);
            preds.insert(preds.end(), static_cast<std::size_t>(N), 0.0f);
            continue;
        }
        const std::int64_t frame = top.indices[j];
        append(cache, values(state.spkcache, frame * D, (frame + 1) * D));
        append(preds, values(cachePreds, frame * N, (frame + 1) * N));
    }
    // The old arrays' storage serves the next compression.
    std::swap(state.spkcache, cache);
    std::swap(*state.spkcachePreds, preds);
    // Holds because the loop gathers one frame per selected index, so the selection must return C
    // entries.
    state.spkcacheLength = C;
}

std::vector<float> SortformerStateUpdater::applySigmoid(std::span<const float> values) {
    std::vector<float> result(values.size());
    // Zero maps to 0.5. For a very negative x the exponential overflows to infinity and the result
    // is 0.
    std::transform(values.begin(), values.end(), result.begin(),
                   [](float x) { return 1.0f / (1.0f + std::exp(-x)); });
    return result;
}

}  // namespace sonavex
