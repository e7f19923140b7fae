#include "Sonavex/Diarizer/Nemotron3/Nemotron3StateUpdater.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/DSP/VectorArithmetic.h"
#include "Platform/DSP/VectorLogarithm.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Sortformer/SortformerCacheScores.h"

namespace sonavex {

namespace {

constexpr std::int64_t S = Nemotron3Config::numSpeakers;
constexpr std::int64_t D = Nemotron3Config::preEncoderDims;
constexpr std::int64_t U = Nemotron3Config::upsampleFactor;
constexpr float ln2 = 0.6931472f;

std::span<const float> rows(std::span<const float> array, std::int64_t first, std::int64_t count,
                            std::int64_t width) {
    return array.subspan(static_cast<std::size_t>(first * width),
                         static_cast<std::size_t>(count * width));
}

void append(std::vector<float>& to, std::span<const float> values) {
    to.insert(to.end(), values.begin(), values.end());
}

void require(bool holds, const std::string& detail) {
    if (!holds) {
        throw Nemotron3Error::invalidState(detail);
    }
}

void requireValues(std::span<const float> array, std::int64_t needed, const char* name) {
    require(static_cast<std::int64_t>(array.size()) >= needed,
            std::string(name) + " holds " + std::to_string(array.size()) +
                " values, the update reads " + std::to_string(needed));
}

// A share of the per-speaker budget as a count; the configuration keeps the rate finite.
std::int64_t share(float budget, float rate) {
    return static_cast<std::int64_t>(std::clamp(budget * rate, -1.0e9f, 1.0e9f));
}

// Rows [first, first + count) of `from` written over rows [0, count) of `to`, zeros after.
void keepRows(std::vector<float>& to, std::span<const float> from, std::int64_t first,
              std::int64_t count, std::int64_t width) {
    const auto kept = rows(from, first, count, width);
    std::copy(kept.begin(), kept.end(), to.begin());
    std::fill(to.begin() + static_cast<std::ptrdiff_t>(kept.size()), to.end(), 0.0f);
}

}  // namespace

Nemotron3StateUpdater::Nemotron3StateUpdater(Nemotron3Config config,
                                             std::vector<float> silenceEmbedding)
    : config_(std::move(config)), silenceEmbedding_(std::move(silenceEmbedding)) {
    config_.validate();
    require(static_cast<std::int64_t>(silenceEmbedding_.size()) == D,
            "the silence embedding holds " + std::to_string(silenceEmbedding_.size()) +
                " values, not " + std::to_string(D));
}

Nemotron3ChunkResult Nemotron3StateUpdater::update(Nemotron3StreamingState& state,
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
    require(m >= 0 && m <= C && q >= 0 && q <= F &&
                static_cast<std::int64_t>(state.spkcache.size()) == C * D &&
                static_cast<std::int64_t>(state.spkcachePreds.size()) == C * S &&
                static_cast<std::int64_t>(state.fifo.size()) == F * D &&
                static_cast<std::int64_t>(state.fifoPreds.size()) == F * S,
            "the streaming state does not fit the configuration");
    require(lc >= 0 && rc >= 0, "negative chunk context (left " + std::to_string(lc) + ", right " +
                                    std::to_string(rc) + ")");
    require(lc <= W, "left context of " + std::to_string(lc) + " frames beyond a chunk of " +
                         std::to_string(W));
    require(chunkEncLength >= 0 && chunkEncLength <= W,
            "chunk length of " + std::to_string(chunkEncLength) +
                " encoder frames for a chunk of " + std::to_string(W));

    // 1–3. The core and its 10 ms rows.
    const std::int64_t a = coreLength(chunkEncLength, lc, rc);
    const std::int64_t base = m + q + lc;
    requireValues(predictions, (base + a) * S, "speaker_preds");
    requireValues(highResPredictions, U * (base + a) * S, "speaker_preds_10ms");
    requireValues(chunkEmbeddings, (lc + a) * D, "chunk_pre_encode_embs");
    Nemotron3ChunkResult result;
    append(result.probabilities, rows(highResPredictions, U * base, U * a, S));
    result.frameCount = U * a;
    result.numSpeakers = S;

    // 4. The grown FIFO, with the model's fresh probabilities for its old rows.
    const std::int64_t M = q + a;
    std::vector<float> grown;
    std::vector<float> grownPreds;
    grown.reserve(static_cast<std::size_t>(M * D));
    grownPreds.reserve(static_cast<std::size_t>(M * S));
    append(grown, rows(state.fifo, 0, q, D));
    append(grown, rows(chunkEmbeddings, lc, a, D));
    append(grownPreds, rows(predictions, m, q, S));
    append(grownPreds, rows(predictions, base, a, S));

    // 5–6. Without a core the whole FIFO moves on; otherwise an overflow moves at least an
    // update period of its oldest rows.
    std::int64_t N = 0;
    if (a == 0) {
        N = q;
    } else if (M > F) {
        N = std::min(std::max(P, M - F), M);
    }
    keepRows(state.fifo, grown, N, M - N, D);
    keepRows(state.fifoPreds, grownPreds, N, M - N, S);
    state.fifoLength = M - N;

    // 7. The popped rows join the cache, which is compressed once it overflows.
    const std::int64_t X = m + N;
    const auto popped = rows(grown, 0, N, D);
    const auto poppedPreds = rows(grownPreds, 0, N, S);
    if (X > C) {
        std::vector<float> embs;
        std::vector<float> preds;
        embs.reserve(static_cast<std::size_t>(X * D));
        preds.reserve(static_cast<std::size_t>(X * S));
        append(embs, rows(state.spkcache, 0, m, D));
        append(embs, popped);
        append(preds, rows(state.spkcacheCompressed ? std::span<const float>(state.spkcachePreds)
                                                    : predictions,
                           0, m, S));
        append(preds, poppedPreds);
        auto compressed = compressSpkcache(embs, preds, X);
        state.spkcache = std::move(compressed.embeddings);
        state.spkcachePreds = std::move(compressed.predictions);
        state.spkcacheLength = C;
        state.spkcacheCompressed = true;
    } else if (N >= 1) {
        std::copy(popped.begin(), popped.end(), state.spkcache.begin() + m * D);
        std::copy(poppedPreds.begin(), poppedPreds.end(), state.spkcachePreds.begin() + m * S);
        state.spkcacheLength = X;
    }
    return result;
}

Nemotron3StateUpdater::Cache Nemotron3StateUpdater::compressSpkcache(
    std::span<const float> embs, std::span<const float> preds, std::int64_t frameCount) const {
    const std::int64_t C = config_.spkcacheLen;
    const std::int64_t B = config_.spkcacheSilFramesPerSpk;
    const std::int64_t X = frameCount;
    requireValues(embs, X * D, "the cache embeddings");
    requireValues(preds, X * S, "the cache predictions");

    const auto budget = static_cast<float>(C / S - B);
    const auto strongK = share(budget, config_.strongBoostRate);
    const auto weakK = share(budget, config_.weakBoostRate);
    const auto minPos = share(budget, config_.minPosScoresRate);

    auto scores = logPredScores(preds, X);
    scores = SortformerCacheScores::disableLowScores(preds, std::move(scores), X, S, minPos);
    if (config_.scoresBoostLatest > 0 && X > C) {
        for (auto i = static_cast<std::size_t>(C * S); i < scores.size(); ++i) {
            if (std::isfinite(scores[i])) {
                scores[i] += config_.scoresBoostLatest;
            }
        }
    }
    if (X > 0) {
        if (strongK > 0) {
            SortformerCacheScores::boostTopKScores(scores, X, S, strongK, 2 * ln2);
        }
        if (weakK > 0) {
            SortformerCacheScores::boostTopKScores(scores, X, S, weakK, ln2);
        }
    }
    // Each speaker's silence slots: frames that outrank every real one.
    scores.resize(static_cast<std::size_t>((X + B) * S), std::numeric_limits<float>::infinity());
    const auto top =
        SortformerCacheScores::getTopKIndices(scores, X + B, S, C, B, Nemotron3Config::maxIndex);

    Cache cache;
    cache.embeddings.reserve(static_cast<std::size_t>(C * D));
    cache.predictions.reserve(static_cast<std::size_t>(C * S));
    for (std::size_t j = 0; j < top.indices.size(); ++j) {
        if (top.disabled[j]) {
            append(cache.embeddings, silenceEmbedding_);
            cache.predictions.insert(cache.predictions.end(), static_cast<std::size_t>(S), 0.0f);
        } else {
            append(cache.embeddings, rows(embs, top.indices[j], 1, D));
            append(cache.predictions, rows(preds, top.indices[j], 1, S));
        }
    }
    return cache;
}

std::vector<float> Nemotron3StateUpdater::logPredScores(std::span<const float> preds,
                                                        std::int64_t frameCount) const {
    const float theta = config_.predScoreThreshold;
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0) * S);
    requireValues(preds, static_cast<std::int64_t>(count), "the cache predictions");
    const auto values = preds.first(count);
    constexpr float largest = std::numeric_limits<float>::max();

    std::vector<float> logP(count);
    std::vector<float> logQ(count);
    platform::dsp::clip(values, theta, largest, logP);
    platform::dsp::logarithmWithFloor(logP, theta, logP);
    std::transform(values.begin(), values.end(), logQ.begin(), [](float p) { return 1 - p; });
    platform::dsp::clip(logQ, theta, largest, logQ);
    platform::dsp::logarithmWithFloor(logQ, theta, logQ);

    std::vector<float> scores(count);
    for (std::size_t t = 0; t < count / S; ++t) {
        float frameSum = 0;
        for (std::size_t s = 0; s < S; ++s) {
            frameSum += logQ[t * S + s];
        }
        for (std::size_t s = 0; s < S; ++s) {
            const auto i = t * S + s;
            scores[i] = logP[i] - logQ[i] + frameSum + ln2;
        }
    }
    return scores;
}

}  // namespace sonavex
