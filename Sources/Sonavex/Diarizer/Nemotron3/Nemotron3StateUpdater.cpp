/*
 * Advances a streaming state by one chunk: the chunk's core frames become the result and join the
 * FIFO, the FIFO's oldest rows move into the speaker cache, and a cache that would overflow is cut
 * back to its fixed length. That cut runs in two steps that must stay in order: selectFrames
 * scores the rows and records its choice, then gather copies the chosen rows out. The methods are
 * const but share one scratch record, so calls must not overlap, and a returned reference holds
 * only until a later call reuses that storage.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StateUpdater.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/SortformerCacheScores.h"

namespace sonavex {

namespace {

constexpr std::int64_t S = Nemotron3Config::numSpeakers;
constexpr std::int64_t D = Nemotron3Config::preEncoderDims;
constexpr std::int64_t U = Nemotron3Config::upsampleFactor;
constexpr float ln2 = 0.6931472f;

// subspan does not check its bounds, so callers must have established that the rows exist; update
// does so with its size checks before the first read.
std::span<const float> rows(std::span<const float> array, std::int64_t first, std::int64_t count,
                            std::int64_t width) {
    return array.subspan(static_cast<std::size_t>(first * width),
                         static_cast<std::size_t>(count * width));
}

void append(std::vector<float>& to, std::span<const float> values) {
    to.insert(to.end(), values.begin(), values.end());
}

// The detail is written only when the check fails, so that passing checks cost nothing.
template <typename Detail>
void require(bool holds, const Detail& detail) {
    if (!holds) {
        throw Nemotron3Error::invalidState(detail());
    }
}

void requireValues(std::span<const float> array, std::int64_t needed, const char* name) {
    // A minimum, not an exact size: model outputs cover the full packed length, and values past
    // the rows in use are ignored.
    require(static_cast<std::int64_t>(array.size()) >= needed, [&] {
        return std::string(name) + " holds " + std::to_string(array.size()) +
               " values, the update reads " + std::to_string(needed);
    });
}

// A share of the per-speaker budget as a count; the configuration keeps the rate finite.
std::int64_t share(float budget, float rate) {
    // The clamp keeps the cast within the integer's range, and the cast drops the fraction: a
    // budget of 10 at a rate of 0.75 gives 7. A negative product stays negative.
    return static_cast<std::int64_t>(std::clamp(budget * rate, -1.0e9f, 1.0e9f));
}

}  // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config,
                                             std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {
    config_.validate();
    // gather appends this vector whole for each silent slot, so another length would shift all
    // cache rows after it.
    require(static_cast<std::int64_t>(silenceEmbedding_.size()) == D, [&] {
        return "the silence embedding holds " + std::to_string(silenceEmbedding_.size()) +
               " values, not " + std::to_string(D);
    });
}

const Nemotron3ChunkResult& Nemotron3StateUpdater::update(Nemotron3StreamingState& state,
                                                          std::span<const float> chunkEmbeddings,
                                                          std::int64_t chunkEncLength,
                                                          std::span<const float> predictions,
                                                          std::span<const float> highResPredictions,
                                                          std::int64_t lc, std::int64_t rc) const {
    const std::int64_t C = config_.spkcacheLen;
    const std::int64_t F = config_.fifoLen;
    const std::int64_t P = config_.spkcacheUpdatePeriod;
    const std::int64_t W = config_.chunkEncFrames();
    const std::int64_t m = state.spkcacheLength;
    const std::int64_t q = state.fifoLength;
    // All argument checks come before the first write to the state, so a rejected call leaves it
    // as it was. The arrays must have their full configured size even when few rows are valid, as
    // rows are written in place by index.
    require(m >= 0 && m <= C && q >= 0 && q <= F &&
                static_cast<std::int64_t>(state.spkcache.size()) == C * D &&
                static_cast<std::int64_t>(state.spkcachePreds.size()) == C * S &&
                static_cast<std::int64_t>(state.fifo.size()) == F * D &&
                static_cast<std::int64_t>(state.fifoPreds.size()) == F * S,
            [] { return "the streaming state does not fit the configuration"; });
    require(lc >= 0 && rc >= 0, [&] {
        return "negative chunk context (left " + std::to_string(lc) + ", right " +
               std::to_string(rc) + ")";
    });
    require(lc <= W, [&] {
        return "left context of " + std::to_string(lc) + " frames beyond a chunk of " +
               std::to_string(W);
    });
    require(chunkEncLength >= 0 && chunkEncLength <= W, [&] {
        return "chunk length of " + std::to_string(chunkEncLength) +
               " encoder frames for a chunk of " + std::to_string(W);
    });

    // 1–3. The core and its 10 ms rows.
    const std::int64_t a = coreLength(chunkEncLength, lc, rc);
    // The model's rows are packed as cache, FIFO, chunk, so the core starts after the left
    // context. With m = 10, q = 4, lc = 1 and a = 6, base is 15: the core is rows 15 to 20, or
    // rows 120 to 167 at 10 ms.
    const std::int64_t base = m + q + lc;
    requireValues(predictions, (base + a) * S, "speaker_preds");
    requireValues(highResPredictions, U * (base + a) * S, "speaker_preds_10ms");
    requireValues(chunkEmbeddings, (lc + a) * D, "chunk_pre_encode_embs");
    auto& result = scratch_.result;
    const auto core = rows(highResPredictions, U * base, U * a, S);
    result.probabilities.assign(core.begin(), core.end());
    result.frameCount = U * a;
    result.numSpeakers = S;

    // 4. The grown FIFO: the state's q rows, then the core; its probabilities the model's
    // fresh ones for the old rows, then the core's. Read in place rather than built.
    const std::int64_t M = q + a;
    const auto grownRow = [&](std::int64_t i) {
        return i < q ? rows(state.fifo, i, 1, D) : rows(chunkEmbeddings, lc + i - q, 1, D);
    };
    const auto grownPreds = [&](std::int64_t i) {
        return rows(predictions, i < q ? m + i : base + i - q, 1, S);
    };

    // 5. Without a core the whole FIFO moves on; otherwise an overflow moves at least an
    // update period of its oldest rows.
    std::int64_t N = 0;
    if (a == 0) {
        N = q;
    } else if (M > F) {
        // With F = 10, P = 6, q = 8 and a = 6, M is 14 and overflows by 4, yet 6 rows move and 8
        // stay. The outer min matters when P exceeds the rows there are; M − F as a lower bound
        // makes the rest fit.
        N = std::min(std::max(P, M - F), M);
    }

    // 7 (before the FIFO changes, as it holds the popped rows). The popped rows join the
    // cache, which is compressed once it overflows.
    const std::int64_t X = m + N;
    result.movedFrames = N;
    if (X > C) {
        auto& preds = scratch_.preds;
        preds.clear();
        // Until the first compression the cache rows take this run's fresh probabilities; after
        // it, the ones stored with them, since silence slots hold zeros that must stay paired with
        // their embeddings.
        append(preds, rows(state.spkcacheCompressed ? std::span<const float>(state.spkcachePreds)
                                                    : predictions,
                           0, m, S));
        for (std::int64_t i = 0; i < N; ++i) {
            append(preds, grownPreds(i));
        }
        // The chosen rows are gathered from the cache and the grown FIFO where they lie; the old
        // arrays' storage serves the next compression.
        selectFrames(preds, X);
        gather(preds, [&](std::int64_t frame) {
            return frame < m ? rows(state.spkcache, frame, 1, D) : grownRow(frame - m);
        });
        // gather has read the old cache by now, so its storage can be given away. The state needs
        // exactly C rows back, or the size check of the next update fails.
        std::swap(state.spkcache, scratch_.cache.embeddings);
        std::swap(state.spkcachePreds, scratch_.cache.predictions);
        // The cache is now full, so from here on a single popped row is enough to trigger another
        // compression.
        state.spkcacheLength = C;
        state.spkcacheCompressed = true;
    } else {
        for (std::int64_t i = 0; i < N; ++i) {
            std::ranges::copy(grownRow(i), state.spkcache.begin() + (m + i) * D);
            std::ranges::copy(grownPreds(i), state.spkcachePreds.begin() + (m + i) * S);
        }
        state.spkcacheLength = X;
    }

    // 6. The FIFO keeps rows N to M − 1 of the grown FIFO, zeros after them. Old rows move
    // towards the front, so copying in order never overwrites a row still to be read.
    for (std::int64_t i = N; i < M; ++i) {
        if (i >= q) {
            std::ranges::copy(grownRow(i), state.fifo.begin() + (i - N) * D);
        } else if (N > 0) {
            // With N = 0 the old embeddings already lie in place and only their probabilities are
            // refreshed below.
            std::copy_n(state.fifo.begin() + i * D, D, state.fifo.begin() + (i - N) * D);
        }
        std::ranges::copy(grownPreds(i), state.fifoPreds.begin() + (i - N) * S);
    }
    std::fill(state.fifo.begin() + (M - N) * D, state.fifo.end(), 0.0f);
    std::fill(state.fifoPreds.begin() + (M - N) * S, state.fifoPreds.end(), 0.0f);
    state.fifoLength = M - N;
    return result;
}

// Runs the same selection and copy as update, but on rows the caller supplies and without touching
// a state. The inputs must not lie in the scratch cache, which gather clears before it reads them.
const Nemotron3StateUpdater::Cache& Nemotron3StateUpdater::compressSpkcache(
    std::span<const float> embs, std::span<const float> preds, std::int64_t frameCount) const {
    requireValues(embs, frameCount * D, "the cache embeddings");
    requireValues(preds, frameCount * S, "the cache predictions");
    selectFrames(preds, frameCount);
    gather(preds, [&](std::int64_t frame) { return rows(embs, frame, 1, D); });
    return scratch_.cache;
}

void Nemotron3StateUpdater::selectFrames(std::span<const float> preds,
                                         std::int64_t frameCount) const {
    const std::int64_t C = config_.spkcacheLen;
    const std::int64_t B = config_.spkcacheSilFramesPerSpk;
    const std::int64_t X = frameCount;
    // Integer division first: C = 100 with 8 speakers and B = 2 leaves 12 − 2 = 10 rows a speaker
    // for real frames.
    const auto budget = static_cast<float>(C / S - B);
    const auto strongK = share(budget, config_.strongBoostRate);
    const auto weakK = share(budget, config_.weakBoostRate);
    const auto minPos = share(budget, config_.minPosScoresRate);

    auto& workspace = scratch_.workspace;
    auto& scores = scratch_.scores;
    // Fills scratch_.scores, which the reference above already names; the steps below edit it in
    // place.
    logPredScores(preds, X);
    SortformerCacheScores::disableLowScores(preds, scores, X, S, minPos, workspace);
    // Favours rows past the cache's capacity, the newest ones: with C = 100 and X = 106, rows 100
    // to 105 are raised. Non-finite scores are left alone.
    if (config_.scoresBoostLatest > 0 && X > C) {
        for (auto i = static_cast<std::size_t>(C * S); i < scores.size(); ++i) {
            if (std::isfinite(scores[i])) {
                scores[i] += config_.scoresBoostLatest;
            }
        }
    }
    if (X > 0) {
        if (strongK > 0) {
            SortformerCacheScores::boostTopKScores(scores, X, S, strongK, 2 * ln2, workspace);
        }
        // This pass ranks scores the strong pass has already raised, so swapping the two could
        // change which frames are picked.
        if (weakK > 0) {
            SortformerCacheScores::boostTopKScores(scores, X, S, weakK, ln2, workspace);
        }
    }
    // Each speaker's silence slots: frames that outrank every real one.
    scores.resize(static_cast<std::size_t>((X + B) * S), std::numeric_limits<float>::infinity());
    SortformerCacheScores::getTopKIndices(scores, X + B, S, C, B, Nemotron3Config::maxIndex,
                                          scratch_.chosen, workspace);
}

template <typename EmbeddingOf>
void Nemotron3StateUpdater::gather(std::span<const float> preds,
                                   const EmbeddingOf& embeddingOf) const {
    const auto& chosen = scratch_.chosen;
    auto& cache = scratch_.cache;
    cache.embeddings.clear();
    cache.predictions.clear();
    for (std::size_t j = 0; j < chosen.indices.size(); ++j) {
        // Tested before the index is used: a disabled entry becomes the silence embedding with
        // zero probabilities, and its index is never read.
        if (chosen.disabled[j]) {
            append(cache.embeddings, silenceEmbedding_);
            cache.predictions.insert(cache.predictions.end(), static_cast<std::size_t>(S), 0.0f);
        } else {
            append(cache.embeddings, embeddingOf(chosen.indices[j]));
            append(cache.predictions, rows(preds, chosen.indices[j], 1, S));
        }
    }
}

// Scores how well each speaker alone explains a frame: the log of its own probability plus the
// logs of the others' complements, plus ln 2. A lone speaker at 0.5 scores 0 and one at 0.9 about
// 0.59, while two speakers both at 0.9 score about −1.7 each, so overlapped speech ranks low.
const std::vector<float>& Nemotron3StateUpdater::logPredScores(std::span<const float> preds,
                                                               std::int64_t frameCount) const {
    const float theta = config_.predScoreThreshold;
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0) * S);
    requireValues(preds, static_cast<std::int64_t>(count), "the cache predictions");
    const auto values = preds.first(count);
    constexpr float largest = std::numeric_limits<float>::max();

    auto& logP = scratch_.workspace.logProbabilities;
    auto& logQ = scratch_.workspace.logComplements;
    logP.resize(count);
    logQ.resize(count);
    // Only the lower bound matters here: theta keeps a probability of 0, and below a complement of
    // 0, from giving an infinite logarithm.
    platform::dsp::clip(values, theta, largest, logP);
    platform::dsp::logarithmWithFloor(logP, theta, logP);
    std::transform(values.begin(), values.end(), logQ.begin(), [](float p) { return 1 - p; });
    platform::dsp::clip(logQ, theta, largest, logQ);
    platform::dsp::logarithmWithFloor(logQ, theta, logQ);

    auto& scores = scratch_.scores;
    scores.resize(count);
    for (std::size_t t = 0; t < count / S; ++t) {
        float frameSum = 0;
        for (std::size_t s = 0; s < S; ++s) {
            frameSum += logQ[t * S + s];
        }
        for (std::size_t s = 0; s < S; ++s) {
            const auto i = t * S + s;
            // frameSum includes this speaker's own complement, so subtracting logQ[i] leaves just
            // the other speakers'.
            scores[i] = logP[i] - logQ[i] + frameSum + ln2;
        }
    }
    return scores;
}

}  // namespace sonavex
