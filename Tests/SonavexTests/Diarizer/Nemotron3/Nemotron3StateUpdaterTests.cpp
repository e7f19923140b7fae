// The Nemotron 3 state update: how many rows move where, which probabilities go with them, the
// compression scores and choices on small tables, and inputs too short to read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StateUpdater.h"

using sonavex::Nemotron3ChunkResult;
using sonavex::Nemotron3Config;
using sonavex::Nemotron3Error;
using sonavex::Nemotron3StateUpdater;
using sonavex::Nemotron3StreamingState;

namespace {

// Every probability table here is flat and row-major, so row r, speaker s sits at r * 8 + s.
constexpr std::int64_t speakerSlots = 8;
constexpr std::int64_t embeddingWidth = 512;

// No other row in these tests holds -7, so a cache row starting with -7 can be recognised as a
// silence slot from its first column alone.
const std::vector<float> silence(embeddingWidth, -7.0f);

// What the network gives for one chunk: every packed row r (cache, FIFO, chunk) holds 1000 + r
// in column 0 of its encoder row and of each of its 10 ms rows (their sub-row in column 1), and
// chunk frame f's embedding holds 2000 + f everywhere.
struct NetworkOutput {
    // One row of 8 speakers per packed row.
    std::vector<float> predictions;
    // Eight 10 ms rows per packed row, so this table is eight times as long as the predictions.
    std::vector<float> highRes;
    // Chunk frames only: cache and FIFO embeddings are not among the network's outputs here, they
    // are already in the state.
    std::vector<float> embeddings;
};

// For 49 packed rows and 13 chunk frames this gives 392 predictions, 3136 high-resolution values
// and 6656 embedding values. Each value names the row it came from, so a test can tell where a
// moved row started.
NetworkOutput networkOutput(std::int64_t packedRows, std::int64_t chunkFrames) {
    NetworkOutput out;
    out.predictions.assign(static_cast<std::size_t>(packedRows * speakerSlots), 0.0f);
    out.highRes.assign(static_cast<std::size_t>(packedRows * 8 * speakerSlots), 0.0f);
    for (std::int64_t r = 0; r < packedRows; ++r) {
        out.predictions[static_cast<std::size_t>(r * speakerSlots)] = 1000.0f + r;
        for (std::int64_t u = 0; u < 8; ++u) {
            out.highRes[static_cast<std::size_t>((r * 8 + u) * speakerSlots)] = 1000.0f + r;
            // Column 1 tells the eight 10 ms rows of one encoder row apart, since column 0 is the
            // same for all of them.
            out.highRes[static_cast<std::size_t>((r * 8 + u) * speakerSlots + 1)] =
                static_cast<float>(u);
        }
    }
    out.embeddings.assign(static_cast<std::size_t>(chunkFrames * embeddingWidth), 0.0f);
    for (std::int64_t f = 0; f < chunkFrames; ++f) {
        std::fill_n(out.embeddings.begin() + f * embeddingWidth, embeddingWidth, 2000.0f + f);
    }
    return out;
}

// A state with `fifoRows` FIFO rows holding 3000 + row, their stored probabilities 5.
Nemotron3StreamingState stateWithFifo(const Nemotron3Config& config, std::int64_t fifoRows) {
    // The rows are written into buffers the state already has, so fifoRows must not exceed the
    // FIFO capacity of the config. The 5s are impossible as probabilities, which makes any stored
    // value that survives an update easy to spot.
    Nemotron3StreamingState state(config);
    for (std::int64_t r = 0; r < fifoRows; ++r) {
        std::fill_n(state.fifo.begin() + r * embeddingWidth, embeddingWidth, 3000.0f + r);
        std::fill_n(state.fifoPreds.begin() + r * speakerSlots, speakerSlots, 5.0f);
    }
    // The length is set by hand because filling the buffer alone does not make its rows count.
    state.fifoLength = fifoRows;
    return state;
}

// Reads column 0 of row r, the column that carries the row's mark.
float row(const std::vector<float>& values, std::int64_t r, std::int64_t width) {
    return values[static_cast<std::size_t>(r * width)];
}

}  // namespace

// The core is what remains of the chunk once lc and rc are taken off, and not less than zero. Core
// frames join the FIFO, and what leaves the FIFO goes to the cache, which is compressed when it
// would pass its capacity. The table fixes the resulting lengths, and the loop also follows the
// marks to see that the right rows were returned.
TEST(Nemotron3StateUpdaterTest, RowsMoveFromTheChunkThroughTheFifoIntoTheCache) {
    struct Case {
        const char* name;
        Nemotron3Config config;
        std::int64_t fifoRows;
        std::int64_t chunkEncLength;
        // Left context, in encoder frames at the start of the chunk, that yields no output.
        std::int64_t lc;
        // Right context, in encoder frames at the end of chunkEncLength, that yields no output.
        std::int64_t rc;
        // Counted in 10 ms rows, eight for each core frame.
        std::int64_t outputFrames;
        std::int64_t fifoAfter;
        std::int64_t cacheAfter;
        bool compressed;
    };
    // In the second case 13 - 0 - 4 = 9 core frames meet 36 FIFO rows: of the 45, 40 go to the
    // cache and 5 stay. In the offline case 380 - 40 = 340 core frames come in, 40 stay in the
    // FIFO and the 300 that leave are compressed to 264. In the last case 3 - 2 - 2 is negative,
    // which counts as no core, and the four FIFO rows still move on.
    const Case cases[] = {
        {"first fast chunk", Nemotron3Config::fast(), 0, 13, 0, 4, 72, 9, 0, false},
        {"fifo overflows by five", Nemotron3Config::fast(), 36, 13, 0, 4, 72, 5, 40, false},
        {"first offline chunk", Nemotron3Config::offline(), 0, 380, 0, 40, 2720, 40, 264, true},
        {"no core: the fifo moves on", Nemotron3Config::fast(), 7, 2, 2, 0, 0, 0, 7, false},
        {"last core without right context", Nemotron3Config::fast(), 3, 5, 0, 0, 40, 8, 0, false},
        // The audio ends inside the right context: its two frames are not core.
        {"right context cut short", Nemotron3Config::fast(), 0, 11, 0, 2, 72, 9, 0, false},
        {"chunk shorter than its contexts", Nemotron3Config::fast(), 4, 3, 2, 2, 0, 0, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Nemotron3StateUpdater updater(c.config, silence);
        auto state = stateWithFifo(c.config, c.fifoRows);
        // The network output has the full chunk width even when chunkEncLength is smaller, so the
        // updater has to go by the length it is given and not by the size of the tables.
        const std::int64_t W = c.config.chunkEncFrames();
        const auto out = networkOutput(c.fifoRows + W, W);
        const auto result = updater.update(state, out.embeddings, c.chunkEncLength, out.predictions,
                                           out.highRes, c.lc, c.rc);
        EXPECT_EQ(result.frameCount, c.outputFrames);
        EXPECT_EQ(result.numSpeakers, 8);
        ASSERT_EQ(result.probabilities.size(),
                  static_cast<std::size_t>(c.outputFrames * speakerSlots));
        // The 10 ms rows of the core, from the first core frame on.
        for (std::int64_t k = 0; k < c.outputFrames; ++k) {
            // The cache is empty in these cases, so the chunk starts at packed row fifoRows. For
            // 36 FIFO rows and k = 71 the mark is 1000 + 36 + 0 + 8 = 1044, the ninth core frame.
            EXPECT_EQ(row(result.probabilities, k, speakerSlots),
                      1000.0f + c.fifoRows + c.lc + k / 8);
            // Running through 0 to 7 shows that all eight 10 ms rows of a frame are returned in
            // order, and not one of them repeated.
            EXPECT_EQ(result.probabilities[static_cast<std::size_t>(k * speakerSlots + 1)],
                      static_cast<float>(k % 8));
        }
        EXPECT_EQ(state.fifoLength, c.fifoAfter);
        EXPECT_EQ(state.spkcacheLength, c.cacheAfter);
        EXPECT_EQ(state.spkcacheCompressed, c.compressed);
        // The buffers keep their capacity whatever the lengths say, so code that uses them must
        // read the lengths and not size().
        EXPECT_EQ(state.fifo.size(), static_cast<std::size_t>(c.config.fifoLen * embeddingWidth));
        EXPECT_EQ(state.spkcache.size(),
                  static_cast<std::size_t>(c.config.spkcacheLen * embeddingWidth));
        // Rows beyond the lengths are zero.
        EXPECT_EQ(state.fifo[static_cast<std::size_t>(state.fifoLength * embeddingWidth)], 0.0f);
    }
}

TEST(Nemotron3StateUpdaterTest, MovedRowsCarryTheModelsFreshProbabilities) {
    const auto config = Nemotron3Config::fast();
    const Nemotron3StateUpdater updater(config, silence);
    // With 36 rows and 9 core frames the FIFO overflows, so a single update moves rows of both
    // origins into the cache.
    auto state = stateWithFifo(config, 36);
    const auto out = networkOutput(36 + 13, 13);
    updater.update(state, out.embeddings, 13, out.predictions, out.highRes, 0, 4);

    // The cache took the 36 old FIFO rows and the first four core frames, each with the
    // model's probabilities for it (not the stored 5s).
    for (std::int64_t r = 0; r < 36; ++r) {
        EXPECT_EQ(state.spkcache[static_cast<std::size_t>(r * embeddingWidth)], 3000.0f + r);
        // The cache was empty, so FIFO row r was also packed row r. A 5 here would mean that the
        // stored probability had been moved instead of the fresh one.
        EXPECT_EQ(row(state.spkcachePreds, r, speakerSlots), 1000.0f + r);
    }
    for (std::int64_t r = 36; r < 40; ++r) {
        // Embeddings are numbered from the start of the chunk, probabilities from the start of the
        // packed rows. Cache row 36 therefore holds embedding 2000 but probability 1036.
        EXPECT_EQ(state.spkcache[static_cast<std::size_t>(r * embeddingWidth)], 2000.0f + (r - 36));
        EXPECT_EQ(row(state.spkcachePreds, r, speakerSlots), 1000.0f + r);
    }
    // The FIFO keeps core frames 4 to 8.
    for (std::int64_t r = 0; r < 5; ++r) {
        EXPECT_EQ(state.fifo[static_cast<std::size_t>(r * embeddingWidth)], 2004.0f + r);
        // Core frame 4 was packed row 36 + 4 = 40, which is where 1040 comes from.
        EXPECT_EQ(row(state.fifoPreds, r, speakerSlots), 1040.0f + r);
    }
}

// Before the first compression a cache row is scored with what the model says about it now,
// afterwards with the probabilities stored beside it. Stored and fresh values name different
// speakers here, so the speakers left in the cache show which of the two were read.
TEST(Nemotron3StateUpdaterTest, CompressionScoresCacheRowsWithStoredProbabilitiesOnceCompressed) {
    // A cache one row short of its capacity: the next pop overflows it.
    auto config = Nemotron3Config::fast();
    const Nemotron3StateUpdater updater(config, silence);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        Nemotron3StreamingState state(config);
        state.spkcacheLength = 263;
        state.spkcacheCompressed = compressed;
        // Stored: every cache row clearly speaker 2; the model says speaker 3.
        for (std::int64_t r = 0; r < 263; ++r) {
            state.spkcachePreds[static_cast<std::size_t>(r * speakerSlots + 2)] = 0.9f;
        }
        // The lambda copies the cache out of the old state before the assignment replaces it, so
        // the result joins that cache with a FIFO of 40 rows. The 9 core frames then push rows
        // out, and one free cache row cannot take them.
        state = [&] {
            auto withFifo = stateWithFifo(config, 40);
            withFifo.spkcache = state.spkcache;
            withFifo.spkcachePreds = state.spkcachePreds;
            withFifo.spkcacheLength = 263;
            withFifo.spkcacheCompressed = compressed;
            return withFifo;
        }();
        auto out = networkOutput(263 + 40 + 13, 13);
        for (std::int64_t r = 0; r < 263 + 40 + 13; ++r) {
            // Replaces the row marks of networkOutput, which would otherwise be scored as
            // probabilities of 1000 and more.
            std::fill_n(out.predictions.begin() + r * speakerSlots, speakerSlots, 0.02f);
            out.predictions[static_cast<std::size_t>(r * speakerSlots + 3)] = 0.9f;
        }
        updater.update(state, out.embeddings, 13, out.predictions, out.highRes, 0, 4);
        EXPECT_TRUE(state.spkcacheCompressed);
        EXPECT_EQ(state.spkcacheLength, 264);
        // Speaker 2 keeps slots only when the stored probabilities are read; the popped rows
        // are speaker 3's either way.
        const auto slotsOf = [&](std::int64_t speaker) {
            int slots = 0;
            for (std::int64_t r = 0; r < 264; ++r) {
                // Exact comparison works because the chosen rows carry their probabilities over
                // unchanged, while silence slots hold 0.
                slots +=
                    state.spkcachePreds[static_cast<std::size_t>(r * speakerSlots + speaker)] ==
                    0.9f;
            }
            return slots;
        };
        EXPECT_EQ(slotsOf(2) > 0, compressed);
        EXPECT_GT(slotsOf(3), 0);
        // No frame is clear for speaker 0, and slots are laid out speaker by speaker, so the cache
        // opens with that speaker's silence slot.
        EXPECT_EQ(state.spkcache[0], silence[0]);
    }
}

// Recomputes each score in double precision from the formula and compares it with logPredScores,
// including values at the floor and beyond the range of a probability.
TEST(Nemotron3StateUpdaterTest, ScoresFloorBothSidesEvenOutsideZeroToOne) {
    auto config = Nemotron3Config::fast();
    const Nemotron3StateUpdater updater(config, silence);
    const float theta = 0.25f;
    // Score of speaker s: log p[s] - log(1 - p[s]), plus the sum of log(1 - p) over all speakers,
    // plus log 2, each p and 1 - p raised to at least 0.25. In the first frame speaker 0 has log
    // 0.9 - log 0.25 + (log 0.25 + 7 log 0.95) + log 2, about 0.229. Speaker 1 comes to about
    // -2.387.
    const auto reference = [&](const std::vector<float>& p, std::size_t s) {
        double sum = 0;
        for (const float value : p) {
            sum += std::log(std::max(1.0 - value, double{theta}));
        }
        return std::log(std::max(double{p[s]}, double{theta})) -
               std::log(std::max(1.0 - p[s], double{theta})) + sum + std::log(2.0);
    };
    // The second frame puts 0.25 and 0.75 right on the floor. In the third, 1 - p is -1 for p = 2,
    // which is floored, and 4 for p = -3, which is kept: there is a lower bound but no upper one.
    const std::vector<std::vector<float>> frames = {
        {0.9f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f},
        {0.5f, 0.5f, 0.0f, 1.0f, 0.3f, 0.7f, 0.25f, 0.75f},
        {1.5f, -0.5f, 2.0f, -3.0f, 0.1f, 0.1f, 0.1f, 0.1f},
    };
    std::vector<float> flat;
    for (const auto& frame : frames) {
        flat.insert(flat.end(), frame.begin(), frame.end());
    }
    const auto scores = updater.logPredScores(flat, 3);
    ASSERT_EQ(scores.size(), 24u);
    for (std::size_t t = 0; t < 3; ++t) {
        for (std::size_t s = 0; s < 8; ++s) {
            EXPECT_NEAR(scores[t * 8 + s], reference(frames[t], s), 1e-5) << t << " " << s;
        }
    }
    // A NaN probability is floored like a small one and the scores stay numbers.
    const std::vector<float> withNaN = {std::nanf(""), 0.9f, 0, 0, 0, 0, 0, 0};
    // The sum runs over all speakers of a frame, so a single NaN let through would spoil all eight
    // scores and not just its own.
    for (const float score : updater.logPredScores(withNaN, 1)) {
        EXPECT_FALSE(std::isnan(score));
    }
}

TEST(Nemotron3StateUpdaterTest, CompressionKeepsEachSpeakersClearFramesThenItsSilenceSlots) {
    auto config = Nemotron3Config::fast();
    // A small cache keeps the whole expected layout readable: 16 slots for 20 frames.
    config.spkcacheLen = 16;
    const Nemotron3StateUpdater updater(config, silence);
    // 20 frames: speaker 0 clear in frames 2, 5 and 9, speaker 1 in frame 3, frame 7 not a
    // number, the rest silence.
    const std::int64_t X = 20;
    std::vector<float> preds(static_cast<std::size_t>(X * speakerSlots), 0.02f);
    for (const std::int64_t t : {2, 5, 9}) {
        preds[static_cast<std::size_t>(t * speakerSlots)] = 0.9f;
    }
    preds[3 * speakerSlots + 1] = 0.8f;
    // Frame 7 must not win a slot, nor upset the ordering of the frames that are compared with it.
    std::fill_n(preds.begin() + 7 * speakerSlots, speakerSlots, std::nanf(""));
    std::vector<float> embs(static_cast<std::size_t>(X * embeddingWidth));
    for (std::int64_t t = 0; t < X; ++t) {
        // Each embedding holds its own frame number, so the compressed cache can be read as a list
        // of chosen frames.
        std::fill_n(embs.begin() + t * embeddingWidth, embeddingWidth, static_cast<float>(t));
    }
    const auto cache = updater.compressSpkcache(embs, preds, X);
    ASSERT_EQ(cache.embeddings.size(), 16u * embeddingWidth);
    ASSERT_EQ(cache.predictions.size(), 16u * speakerSlots);
    // Speaker 0: frames 2, 5, 9 and its silence slot; speaker 1: frame 3 and its slot; the six
    // other speakers' slots; four unfilled slots.
    const std::vector<float> expected = {2,  5,  9,  -7, 3,  -7, -7, -7,
                                         -7, -7, -7, -7, -7, -7, -7, -7};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(cache.embeddings[i * embeddingWidth], expected[i]) << i;
        const bool silent = expected[i] == -7;
        // A silence slot gets zero probabilities, not the 0.02 of a quiet frame. The cast to an
        // index is evaluated only for slots that are not silent, since -7 would index outside the
        // table.
        EXPECT_EQ(cache.predictions[i * speakerSlots],
                  silent ? 0.0f : preds[static_cast<std::size_t>(expected[i]) * speakerSlots])
            << i;
    }
}

// All nine frames score the same and there are eight slots, so exactly one is dropped, and which
// one shows the tie rule.
TEST(Nemotron3StateUpdaterTest, TiesGoToTheLowerSpeakerAndEarlierFrameUnlessTheLatestAreBoosted) {
    // Eight slots, no silence slot and no top-k boosts: nine equally clear frames compete.
    auto config = Nemotron3Config::fast();
    config.spkcacheLen = 8;
    config.spkcacheSilFramesPerSpk = 0;
    config.strongBoostRate = 0;
    config.weakBoostRate = 0;
    const std::int64_t X = 9;
    std::vector<float> preds(static_cast<std::size_t>(X * speakerSlots), 0.02f);
    for (std::int64_t t = 0; t < X; ++t) {
        // Frames 0 to 6 belong to speakers 0 to 6, while frames 7 and 8 both belong to speaker 7,
        // so the last slot is contested between these two.
        preds[static_cast<std::size_t>(t * speakerSlots + std::min<std::int64_t>(t, 7))] = 0.9f;
    }
    std::vector<float> embs(static_cast<std::size_t>(X * embeddingWidth));
    for (std::int64_t t = 0; t < X; ++t) {
        std::fill_n(embs.begin() + t * embeddingWidth, embeddingWidth, static_cast<float>(t));
    }
    // Without a boost the earlier frame 7 wins the last slot. With 0.05 frame 8 moves ahead of all
    // the others, and frame 7 drops out because it has the highest speaker among those still tied.
    for (const auto& [boost, lastFrame] : {std::pair{0.0f, 7.0f}, {0.05f, 8.0f}}) {
        config.scoresBoostLatest = boost;
        // A new updater is built in each pass so that it takes the boost just written into the
        // config.
        const auto cache = Nemotron3StateUpdater(config, silence).compressSpkcache(embs, preds, X);
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(cache.embeddings[i * embeddingWidth], static_cast<float>(i));
        }
        EXPECT_EQ(cache.embeddings[7 * embeddingWidth], lastFrame) << boost;
    }
}

// A refused update must leave the state usable, so all checks have to come before the first write
// to it.
TEST(Nemotron3StateUpdaterTest, InputsTooShortToReadAreRefusedBeforeTheStateChanges) {
    const auto config = Nemotron3Config::fast();
    const Nemotron3StateUpdater updater(config, silence);
    const auto out = networkOutput(10 + 13, 13);
    // Takes its vector by value, so the shared network output stays whole for the other cases.
    const auto shorter = [](std::vector<float> values, std::size_t by) {
        values.resize(values.size() - by);
        return values;
    };
    struct Case {
        const char* name;
        std::vector<float> embeddings;
        std::vector<float> predictions;
        std::vector<float> highRes;
        std::int64_t chunkEncLength;
        std::int64_t lc;
        std::int64_t rc;
    };
    // The short tables lack a single value of the last core row. Ten FIFO rows and 9 core frames
    // need 19 * 8 = 152 predictions, and 184 - 33 leaves 151. Likewise 1215 of 1216
    // high-resolution values and 4607 of 4608 embedding values remain. Cutting only into the four
    // right context rows would not test this limit.
    const Case cases[] = {
        {"predictions", out.embeddings, shorter(out.predictions, 4 * speakerSlots + 1), out.highRes,
         13, 0, 4},
        {"10 ms predictions", out.embeddings, out.predictions, std::vector<float>(out.predictions),
         13, 0, 4},
        {"10 ms one row short", out.embeddings, out.predictions,
         shorter(out.highRes, 4 * 8 * speakerSlots + 1), 13, 0, 4},
        {"embeddings", shorter(out.embeddings, 4 * embeddingWidth + 1), out.predictions,
         out.highRes, 13, 0, 4},
        {"left context beyond the chunk", out.embeddings, out.predictions, out.highRes, 13, 14, 0},
        {"negative left context", out.embeddings, out.predictions, out.highRes, 13, -1, 0},
        {"negative right context", out.embeddings, out.predictions, out.highRes, 13, 0, -9},
        {"chunk longer than the geometry", out.embeddings, out.predictions, out.highRes, 14, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = stateWithFifo(config, 10);
        const auto before = state.fifo;
        try {
            updater.update(state, c.embeddings, c.chunkEncLength, c.predictions, c.highRes, c.lc,
                           c.rc);
            // ADD_FAILURE does not return, so the state is still compared and the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::invalidState);
        }
        EXPECT_EQ(state.fifo, before);
        EXPECT_EQ(state.fifoLength, 10);
    }
    auto damaged = stateWithFifo(config, 10);
    // A length above the 264 rows of the cache would make the updater read past its buffers, so
    // the state itself is checked along with the tables.
    damaged.spkcacheLength = 300;
    EXPECT_THROW(updater.update(damaged, out.embeddings, 13, out.predictions, out.highRes, 0, 4),
                 Nemotron3Error);
    // The silence embedding must have the full width of 512, and this is checked on construction,
    // before any update could copy it.
    EXPECT_THROW(Nemotron3StateUpdater(config, std::vector<float>(511)), Nemotron3Error);
}
