// The Sortformer geometry: normalisation, presets, derived values, the limits a configuration
// must keep, the streaming state, the whole-recording chunk cutter and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Diarizer/Sortformer/SortformerFeatureLoader.h"
#include "Sonavex/Diarizer/Sortformer/SortformerStreamingState.h"

using sonavex::SortformerConfig;
using sonavex::SortformerError;
using sonavex::SortformerFeatureLoader;
using sonavex::SortformerStreamingState;
using sonavex::ModelNames::Sortformer::ModelPrecision;
using sonavex::ModelNames::Sortformer::Variant;

namespace {

// Builds a configuration through make, which normalises its arguments, with one left-context and
// seven right-context model frames held fixed. Tests of rejected values cannot use it, because
// make would repair some of them first.
SortformerConfig made(int chunkLen, int fifoLen, int spkcacheLen, int period,
                      int silenceFrames = 3) {
    return SortformerConfig::make(std::nullopt, ModelPrecision::fp16, chunkLen, 1, 7, fifoLen,
                                  spkcacheLen, period, 0.2f, silenceFrames, 0.25f, 0.05f, 0.75f,
                                  1.5f, 0.5f, false);
}

}  // namespace

TEST(SortformerConfigTest, MakingNormalisesInOrderAndLeavesPresetsAlone) {
    struct Case {
        const char* name;
        SortformerConfig config;
        int chunkLen;
        int spkcacheLen;
        int period;
    };
    // A period is capped at FIFO plus chunk and then raised to at least one chunk, so 500 becomes
    // 40 + 6 = 46 and 2 becomes 6. The last row pins the order: chunk 0 must become 1 before the
    // period is bounded, giving 0 + 1 = 1. The smallest cache, 16, matches four speakers times one
    // frame plus three silence frames.
    const std::vector<Case> cases = {
        {"no core frame", made(0, 40, 188, 31), 1, 188, 31},
        {"too small a cache", made(6, 40, 10, 31), 6, 16, 31},
        {"a period beyond the FIFO and a chunk", made(6, 40, 188, 500), 6, 188, 46},
        {"a period below a chunk", made(6, 40, 188, 2), 6, 188, 6},
        {"a period bounded by the normalised chunk", made(0, 0, 188, 9), 1, 188, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.config.chunkLen, c.chunkLen) << c.name;
        EXPECT_EQ(c.config.spkcacheLen, c.spkcacheLen) << c.name;
        EXPECT_EQ(c.config.spkcacheUpdatePeriod, c.period) << c.name;
    }
    // Assigning a field bypasses the normalisation in make, so a bad value stays as written until
    // validate or a constructor looks at it.
    auto assigned = SortformerConfig::defaultConfig();
    assigned.chunkLen = 0;
    EXPECT_EQ(assigned.chunkLen, 0);

    struct Preset {
        // A reference, so the preset functions have to return objects that outlive this table; a
        // temporary would dangle once the vector is built.
        const SortformerConfig& config;
        Variant variant;
        int chunkLen, rightContext, fifoLen, period;
    };
    // Each period already lies between one chunk and FIFO plus chunk, so normalising leaves it as
    // written. For the high-context pair the range is 340 to 380 and the period sits on its lower
    // edge.
    const std::vector<Preset> presets = {
        {SortformerConfig::fastV2(), Variant::fastV2, 6, 7, 40, 31},
        {SortformerConfig::fastV2_1(), Variant::fastV2_1, 6, 7, 40, 31},
        {SortformerConfig::balancedV2(), Variant::balancedV2, 6, 7, 188, 144},
        {SortformerConfig::balancedV2_1(), Variant::balancedV2_1, 6, 7, 188, 144},
        {SortformerConfig::highContextV2(), Variant::highContextV2, 340, 40, 40, 340},
        {SortformerConfig::highContextV2_1(), Variant::highContextV2_1, 340, 40, 40, 340},
        {SortformerConfig::efficientV2_1(), Variant::efficientV2_1, 25, 7, 40, 31},
    };
    for (const auto& p : presets) {
        EXPECT_EQ(p.config.modelVariant, p.variant);
        EXPECT_EQ(p.config.chunkLen, p.chunkLen);
        EXPECT_EQ(p.config.chunkLeftContext, 1);
        EXPECT_EQ(p.config.chunkRightContext, p.rightContext);
        EXPECT_EQ(p.config.fifoLen, p.fifoLen);
        EXPECT_EQ(p.config.spkcacheLen, 188);
        EXPECT_EQ(p.config.spkcacheUpdatePeriod, p.period);
        EXPECT_EQ(p.config.precision, ModelPrecision::fp16);
        EXPECT_NO_THROW(p.config.validate());
    }
    EXPECT_EQ(SortformerConfig::defaultConfig(), SortformerConfig::fastV2_1());
}

TEST(SortformerConfigTest, DerivedValuesAndCompatibility) {
    const auto& fast = SortformerConfig::fastV2_1();
    // One model frame spans 8 mel frames of 10 ms. The whole chunk is therefore (1 + 6 + 7) × 8 =
    // 112 mel frames, its core 6 × 8 = 48, and the high-context chunk (1 + 340 + 40) × 8 = 3048.
    EXPECT_FLOAT_EQ(fast.frameDurationSeconds(), 0.08f);
    EXPECT_EQ(fast.chunkMelFrames(), 112);
    EXPECT_EQ(fast.coreFrames(), 48);
    EXPECT_EQ(SortformerConfig::highContextV2().chunkMelFrames(), 3048);
    // Two presets with equal geometry are compatible even though their variants differ. The
    // balanced preset differs from the fast one in FIFO length and period, the efficient one in
    // chunk length.
    EXPECT_TRUE(SortformerConfig::fastV2().isCompatible(fast));
    EXPECT_FALSE(fast.isCompatible(SortformerConfig::balancedV2_1()));
    EXPECT_FALSE(fast.isCompatible(SortformerConfig::efficientV2_1()));
}

TEST(SortformerConfigTest, SettingsOutOfRangeAreNamedBeforeAnythingIsAllocated) {
    struct Case {
        const char* field;
        // A plain function pointer is enough because the lambdas capture nothing. They write to
        // the field directly, since make would turn a chunk length of 0 into 1 and hide the case.
        void (*spoil)(SortformerConfig&);
    };
    // Several values probe the check itself. A right context of two billion overflows a 32-bit int
    // once multiplied by 8 mel frames, so it has to be refused before sizes are derived. NaN
    // compares false with everything, so a test for "below the minimum or above the maximum" would
    // let it through.
    const std::vector<Case> cases = {
        {"chunkLen", [](SortformerConfig& c) { c.chunkLen = 0; }},
        {"chunkLeftContext", [](SortformerConfig& c) { c.chunkLeftContext = -1; }},
        {"chunkRightContext", [](SortformerConfig& c) { c.chunkRightContext = 2'000'000'000; }},
        {"fifoLen", [](SortformerConfig& c) { c.fifoLen = -4; }},
        {"spkcacheLen", [](SortformerConfig& c) { c.spkcacheLen = 30'000; }},
        {"spkcacheSilFramesPerSpk", [](SortformerConfig& c) { c.spkcacheSilFramesPerSpk = -1; }},
        {"predScoreThreshold", [](SortformerConfig& c) { c.predScoreThreshold = 1.5f; }},
        {"predScoreThreshold", [](SortformerConfig& c) { c.predScoreThreshold = std::nanf(""); }},
        {"silenceThreshold",
         [](SortformerConfig& c) { c.silenceThreshold = std::numeric_limits<float>::infinity(); }},
        {"weakBoostRate", [](SortformerConfig& c) { c.weakBoostRate = 1e30f; }},
    };
    for (const auto& c : cases) {
        // A fresh default for each row leaves exactly one field wrong, so the message can only be
        // about that field.
        auto config = SortformerConfig::defaultConfig();
        c.spoil(config);
        try {
            // Construction itself must throw. Only SortformerError is caught here, so running out
            // of memory on an absurd size would fail the test instead of passing as a refusal.
            SortformerStreamingState state(config);
            FAIL() << c.field << " was accepted";
        } catch (const SortformerError& error) {
            EXPECT_EQ(error.errorCase(), SortformerError::Case::configurationError);
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(std::string(error.what()).rfind("Configuration error: ", 0), 0u);
        }
    }
}

TEST(SortformerConfigTest, AStateStartsEmptyWithRoomAndCleansToNothing) {
    SortformerStreamingState state(SortformerConfig::defaultConfig());
    EXPECT_TRUE(state.spkcache.empty());
    EXPECT_TRUE(state.fifo.empty());
    // Room is counted in floats, 512 per embedding frame. The cache has space for its 188 frames
    // plus one update period of 31, the FIFO for its 40 plus one chunk of 6, so growing to those
    // sizes does not reallocate. A reservation may be larger than asked for, hence the lower
    // bound.
    EXPECT_GE(state.spkcache.capacity(), (188u + 31u) * 512u);
    EXPECT_GE(state.fifo.capacity(), (40u + 6u) * 512u);
    EXPECT_FALSE(state.spkcachePreds);
    EXPECT_FALSE(state.fifoPreds);
    EXPECT_EQ(state.meanSilenceEmbedding, std::vector<float>(512, 0.0f));
    EXPECT_EQ(state.silenceFrameCount, 0);
    state.fifoLength = 3;
    // Three FIFO frames of four speakers each make 12 predictions.
    state.fifoPreds = std::vector<float>(12, 0.5f);
    state.silenceFrameCount = 2;
    state.cleanup();
    // A cleaned state is not the same as a new one: the silence mean is empty here, while a new
    // state holds 512 zeros.
    EXPECT_TRUE(state.meanSilenceEmbedding.empty());
    EXPECT_FALSE(state.fifoPreds);
    EXPECT_EQ(state.fifoLength, 0);
    EXPECT_EQ(state.silenceFrameCount, 0);

    // The counts are derived from the flat prediction arrays and the speaker count: 24 ÷ 4 = 6
    // confirmed frames and 28 ÷ 4 = 7 tentative ones.
    const sonavex::StreamingUpdateResult result{std::vector<float>(24), std::vector<float>(28), 4};
    EXPECT_EQ(result.confirmedFrameCount(), 6);
    EXPECT_EQ(result.tentativeFrameCount(), 7);
}

TEST(SortformerConfigTest, ARecordingIsCutIntoChunksToItsLastFrame) {
    // 10 s: 1,001 mel frames; the first chunk has no left context, the next 18 have 8 left, 48
    // core and 56 right frames, and the last takes the 41 frames after its core as its right
    // context.
    const std::vector<float> audio(160000, 0.01f);
    SortformerFeatureLoader loader(SortformerConfig::defaultConfig(), audio);
    // Mel frames are (samples + 112) ÷ 160 + 1 in whole numbers, so 160,000 samples give 1000 + 1.
    EXPECT_EQ(loader.featLength, 1001);
    EXPECT_EQ(loader.numChunks, 20);
    std::vector<std::int64_t> starts;
    std::int64_t chunks = 0;
    while (const auto chunk = loader.next()) {
        // First mel frame of the chunk: its core starts at a multiple of 48, and the left context
        // reaches 8 frames further back, except at the start of the recording.
        const std::int64_t first = chunks == 0 ? 0 : chunks * 48 - 8;
        const bool last = chunks == 19;
        EXPECT_EQ(chunk->leftOffset, chunks == 0 ? 0 : 8);
        EXPECT_EQ(chunk->rightOffset, last ? 41 : 56);
        EXPECT_EQ(chunk->chunkLength, chunks == 0 ? 104 : last ? 97 : 112);
        // Stops the test if the size is wrong, because the next line indexes into the chunk.
        // Values are stored frame by frame with 128 mel bins each.
        ASSERT_EQ(chunk->chunk.size(), static_cast<std::size_t>(chunk->chunkLength * 128));
        // Comparing one bin of the chunk's first row with the full feature sequence catches a
        // chunk cut at the wrong offset.
        EXPECT_EQ(chunk->chunk[5], loader.featSeq[static_cast<std::size_t>(first * 128 + 5)]);
        ++chunks;
    }
    EXPECT_EQ(chunks, 20);
    // The last core ends at frame 960, yet the position moves on to 1001 because the final chunk
    // also uses up the 41 frames behind it. That is what makes the following call return nothing.
    EXPECT_EQ(loader.startFeat, 1001);
    EXPECT_FALSE(loader.next());

    // A recording shorter than one core and its right context is one chunk of all its frames.
    SortformerFeatureLoader brief(SortformerConfig::defaultConfig(),
                                  std::vector<float>(14400, 0.01f));
    EXPECT_EQ(brief.numChunks, 1);
    const auto only = brief.next();
    ASSERT_TRUE(only);
    // 14,400 samples give 90 + 1 = 91 mel frames, fewer than the 104 of a full first chunk. After
    // the core of 48, the remaining 43 become right context.
    EXPECT_EQ(only->chunkLength, 91);
    EXPECT_EQ(only->rightOffset, 43);
    EXPECT_FALSE(brief.next());

    // No audio yields no chunk at all, not one empty chunk.
    SortformerFeatureLoader empty(SortformerConfig::defaultConfig(), {});
    EXPECT_EQ(empty.numChunks, 0);
    EXPECT_FALSE(empty.next());
}

TEST(SortformerConfigTest, ErrorsReadTheirPrefixThenTheDetail) {
    struct Case {
        SortformerError error;
        const char* message;
    };
    // The last two errors take no detail and carry a fixed sentence. The comparison covers the
    // complete text, so any change of wording has to be made here too.
    const std::vector<Case> cases = {
        {SortformerError::modelLoadFailed("x"), "Failed to load Sortformer model: x"},
        {SortformerError::preprocessorFailed("x"), "Preprocessor failed: x"},
        {SortformerError::inferenceFailed("x"), "Inference failed: x"},
        {SortformerError::invalidState("x"), "Invalid state: x"},
        {SortformerError::configurationError("x"), "Configuration error: x"},
        {SortformerError::insufficientChunkLength("x"), "Insufficient chunk length: x"},
        {SortformerError::insufficientPredsLength("x"), "Insufficient preds length: x"},
        {SortformerError::notInitialized(),
         "Sortformer diarizer not initialized. Call initialize() first."},
        {SortformerError::invalidAudioData(), "Invalid audio data provided."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.error.what()), c.message);
    }
}
