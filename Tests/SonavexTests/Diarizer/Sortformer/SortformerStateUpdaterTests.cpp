// The Sortformer state update: the chunk split into confirmed and tentative frames, the FIFO and
// the speaker cache over a long stream, the failures and what they leave, the silence profile,
// and one compression worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStateUpdater.h"

using sonavex::SortformerConfig;
using sonavex::SortformerError;
using sonavex::SortformerStateUpdater;
using sonavex::SortformerStreamingState;

namespace {

constexpr std::int64_t N = 4;
constexpr std::int64_t D = 512;

// `frames` embedding frames, frame t holding `first + t` in every dimension.
std::vector<float> embeddings(std::int64_t frames, float first = 0) {
    std::vector<float> values;
    for (std::int64_t t = 0; t < frames; ++t) {
        values.insert(values.end(), D, first + static_cast<float>(t));
    }
    return values;
}

// `frames` frames in which speaker (t mod 4) speaks with 0.9 and the others with 0.05.
std::vector<float> turns(std::int64_t frames, std::int64_t offset = 0) {
    std::vector<float> values;
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t s = 0; s < N; ++s) {
            values.push_back((t + offset) % N == s ? 0.9f : 0.05f);
        }
    }
    return values;
}

float at(const std::vector<float>& values, std::int64_t frame, std::int64_t width,
         std::int64_t column) {
    return values[static_cast<std::size_t>(frame * width + column)];
}

}  // namespace

TEST(SortformerStateUpdaterTest, TheFirstChunkSplitsItsCoreFromItsRightContext) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig());
    SortformerStreamingState state(updater.config());
    auto preds = turns(13);
    const auto result = updater.streamingUpdate(state, embeddings(13), preds, 0, 7);
    EXPECT_EQ(result.confirmed.size(), 24u);
    EXPECT_EQ(result.tentative.size(), 28u);
    EXPECT_EQ(result.confirmed, std::vector<float>(preds.begin(), preds.begin() + 24));
    EXPECT_EQ(state.fifoLength, 6);
    EXPECT_EQ(state.fifo.size(), 6u * D);
    EXPECT_EQ(*state.fifoPreds, result.confirmed);
    EXPECT_EQ(state.spkcacheLength, 0);
    EXPECT_FALSE(state.spkcachePreds);

    // The next chunk's left context is dropped, and the FIFO's probabilities are the model's
    // fresh ones.
    auto next = std::vector<float>(24, 0.7f);  // FIFO frames
    const auto chunkPreds = turns(14, 1);
    next.insert(next.end(), chunkPreds.begin(), chunkPreds.end());
    const auto second = updater.streamingUpdate(state, embeddings(14, 100), next, 1, 7);
    EXPECT_EQ(second.confirmedFrameCount(), 6);
    EXPECT_EQ(at(second.confirmed, 0, N, 2), 0.9f);  // chunk frame 1: (1 + 1) mod 4
    EXPECT_EQ(state.fifoLength, 12);
    EXPECT_EQ(at(state.fifo, 6, D, 0), 101.0f);
    EXPECT_EQ(at(*state.fifoPreds, 5, N, 0), 0.7f);
    EXPECT_EQ(at(*state.fifoPreds, 6, N, 2), 0.9f);
}

TEST(SortformerStateUpdaterTest, TheFifoOverflowsIntoTheCacheWhichIsCompressedToItsCapacity) {
    struct Geometry {
        const SortformerConfig& config;
        int firstMove;      // the update whose FIFO first overflows
        int firstMoveSize;  // the cache's frames after it
    };
    const std::vector<Geometry> geometries = {
        {SortformerConfig::fastV2_1(), 7, 31},
        {SortformerConfig::balancedV2_1(), 32, 144},
        // All 340 frames move at once and the cache is compressed at once.
        {SortformerConfig::highContextV2_1(), 1, 188},
    };
    for (const auto& g : geometries) {
        const SortformerStateUpdater updater(g.config);
        SortformerStreamingState state(g.config);
        const std::int64_t core = g.config.chunkLen;
        const std::int64_t right = g.config.chunkRightContext;
        bool compressed = false;
        for (int update = 1; update <= 80; ++update) {
            const std::int64_t left = update == 1 ? 0 : 1;
            const std::int64_t frames = left + core + right;
            auto preds = std::vector<float>(
                static_cast<std::size_t>((state.spkcacheLength + state.fifoLength) * N), 0.6f);
            const auto chunkPreds = turns(frames, update);
            preds.insert(preds.end(), chunkPreds.begin(), chunkPreds.end());
            const auto cacheBefore = state.spkcacheLength;
            const auto fifoBefore = state.fifoLength;
            const auto result =
                updater.streamingUpdate(state, embeddings(frames), preds, left, right);
            // Frames leave the FIFO only for the cache, and the update says how many.
            EXPECT_EQ(result.movedFrames, fifoBefore + core - state.fifoLength) << update;
            if (update == g.firstMove) {
                EXPECT_GT(result.movedFrames, 0) << update;
            }

            if (update == g.firstMove) {
                EXPECT_EQ(state.spkcacheLength, g.firstMoveSize) << update;
            } else if (update < g.firstMove) {
                EXPECT_EQ(state.spkcacheLength, 0) << update;
            }
            ASSERT_LE(state.fifoLength, g.config.fifoLen) << update;
            ASSERT_LE(state.spkcacheLength, g.config.spkcacheLen) << update;
            ASSERT_EQ(state.fifo.size(), static_cast<std::size_t>(state.fifoLength * D));
            ASSERT_EQ(state.spkcache.size(), static_cast<std::size_t>(state.spkcacheLength * D));
            ASSERT_EQ(state.fifoPreds->size(), static_cast<std::size_t>(state.fifoLength * N));
            if (state.spkcachePreds) {
                ASSERT_EQ(state.spkcachePreds->size(),
                          static_cast<std::size_t>(state.spkcacheLength * N));
            }
            // The cache probabilities appear with the first compression, which fills the cache.
            if (!compressed && state.spkcachePreds) {
                compressed = true;
                EXPECT_EQ(state.spkcacheLength, g.config.spkcacheLen);
                EXPECT_GT(cacheBefore + g.config.spkcacheUpdatePeriod, g.config.spkcacheLen);
            }
        }
        EXPECT_TRUE(compressed);
        EXPECT_EQ(state.spkcacheLength, g.config.spkcacheLen);
    }
}

TEST(SortformerStateUpdaterTest, ShortInputFailsBeforeTheFifoOrCacheChange) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig());
    SortformerStreamingState state(updater.config());
    updater.streamingUpdate(state, embeddings(13), turns(13), 0, 7);
    const auto fifoBefore = state.fifo;

    struct Case {
        std::int64_t chunkFrames;
        std::int64_t predValues;
        SortformerError::Case error;
        const char* message;
    };
    // S 0, F 6, L 1, R 7; a 14-frame chunk has a core of 6: B = 7.
    const std::vector<Case> cases = {
        {14, 23, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for FIFO in streaming update: 24 > 23"},
        {14, 51, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for chunk in streaming update: 52 > "
         "51"},
        {14, 20 * 4 - 1, SortformerError::Case::insufficientPredsLength,
         "Insufficient preds length: Not enough predictions for tentative predictions in "
         "streaming update: 80 > 79"},
        {7, 80, SortformerError::Case::insufficientChunkLength,
         "Insufficient chunk length: Not enough chunk embeddings for streaming update: 4096 > "
         "3584"},
    };
    for (const auto& c : cases) {
        const std::vector<float> preds(static_cast<std::size_t>(c.predValues), 0.3f);
        try {
            updater.streamingUpdate(state, embeddings(c.chunkFrames), preds, 1, 7);
            FAIL() << c.message;
        } catch (const SortformerError& error) {
            EXPECT_EQ(error.errorCase(), c.error);
            if (std::string(c.message).find("chunk in") == std::string::npos) {
                EXPECT_EQ(std::string(error.what()), c.message);
            } else {
                EXPECT_EQ(
                    std::string(error.what())
                        .rfind("Insufficient preds length: Not enough predictions for chunk", 0),
                    0u);
            }
        }
        EXPECT_EQ(state.fifoLength, 6);
        EXPECT_EQ(state.fifo, fifoBefore);
        EXPECT_EQ(state.spkcacheLength, 0);
    }
    // A failure after the first check keeps only the refreshed FIFO probabilities.
    EXPECT_EQ(*state.fifoPreds, std::vector<float>(24, 0.3f));
}

TEST(SortformerStateUpdaterTest, SilentFramesAverageIntoTheSilenceProfile) {
    const SortformerStateUpdater updater(SortformerConfig::defaultConfig());
    SortformerStreamingState state(updater.config());
    // Frame 0 sums to 0.19 (silent), frame 1 to 0.2 (not: strictly below), frame 2 to 0.
    const std::vector<float> preds = {0.1f, 0.09f, 0, 0, 0.05f, 0.05f, 0.05f, 0.05f, 0, 0, 0, 0};
    auto embs = embeddings(3, 2);
    updater.updateSilenceProfile(state, embs, preds, 3);
    EXPECT_EQ(state.silenceFrameCount, 2);
    EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(D, 3.0f));  // (2 + 4) ÷ 2
    // Probabilities beyond the array count as absent: a frame without any is silent.
    updater.updateSilenceProfile(state, embeddings(1, 6), {}, 1);
    EXPECT_EQ(state.silenceFrameCount, 3);
    EXPECT_EQ(state.meanSilenceEmbedding[0], 4.0f);
}

TEST(SortformerStateUpdaterTest, CompressionKeepsEachSpeakersBestFramesAndItsSilenceSlots) {
    auto config = SortformerConfig::defaultConfig();
    config.spkcacheLen = 20;
    config.spkcacheSilFramesPerSpk = 1;  // a budget of 4: strong 3, weak 6, minPos 2
    const SortformerStateUpdater updater(config);
    SortformerStreamingState state(config);
    state.spkcache = embeddings(24);
    state.spkcacheLength = 24;
    state.spkcachePreds = turns(24);
    state.meanSilenceEmbedding.assign(D, -1.0f);
    updater.compressSpkcache(state);

    ASSERT_EQ(state.spkcacheLength, 20);
    ASSERT_EQ(state.spkcache.size(), 20u * D);
    ASSERT_EQ(state.spkcachePreds->size(), 20u * N);
    // Every speaker's newest frame and its two earliest (strong), then by position: speaker 0
    // takes three more of its frames and speaker 1 one; each ends with its silence slot.
    const std::vector<float> frames = {0,  4,  8, 12, 16, 20, -1, 1, 5,  9,
                                       21, -1, 2, 6,  22, -1, 3,  7, 23, -1};
    for (std::int64_t j = 0; j < 20; ++j) {
        EXPECT_EQ(at(state.spkcache, j, D, 7), frames[static_cast<std::size_t>(j)]) << j;
        const bool silence = frames[static_cast<std::size_t>(j)] < 0;
        EXPECT_EQ(
            at(*state.spkcachePreds, j, N, 0),
            silence
                ? 0.0f
                : (static_cast<int>(frames[static_cast<std::size_t>(j)]) % 4 == 0 ? 0.9f : 0.05f))
            << j;
    }

    // Without cache probabilities nothing happens.
    SortformerStreamingState untouched(config);
    untouched.spkcache = embeddings(24);
    untouched.spkcacheLength = 24;
    updater.compressSpkcache(untouched);
    EXPECT_EQ(untouched.spkcacheLength, 24);
}

TEST(SortformerStateUpdaterTest, SigmoidOfEveryValue) {
    const auto values = SortformerStateUpdater::applySigmoid(std::vector<float>{0, 2, -2});
    EXPECT_FLOAT_EQ(values[0], 0.5f);
    EXPECT_FLOAT_EQ(values[1], 1 / (1 + std::exp(-2.0f)));
    EXPECT_FLOAT_EQ(values[1] + values[2], 1.0f);
}
