// The Nemotron 3 geometry: presets and their lookup by name, derived values, the limits a
// configuration must keep, the empty streaming state and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3StreamingState.h"

using sonavex::Nemotron3Config;
using sonavex::Nemotron3Error;
using sonavex::Nemotron3StreamingState;

// Pins the arithmetic and limits that the diarizer's buffers depend on, using plain values and no
// model. A preset name gives an optional configuration, whose derived sizes are compared with
// literal numbers so that a changed formula shows up. Validation is then tried mostly on copies of
// a working preset broken in one way. A fresh streaming state shows how the configured lengths
// become array sizes. The tests share no state.
TEST(Nemotron3ConfigTest, PresetsByNameCarryTheirGeometryAndDerivedValues) {
    struct Case {
        const char* name;
        int chunkLen;
        int rightContext;
        int fifoLen;
        int period;
        const char* file;
        bool split;
        std::int64_t melFrames;
        std::int64_t packed;
        double chunkSeconds;
        double latencySeconds;
    };
    // The numbers are written out, so they check the formulas independently. For low, (9 + 4) * 8
    // = 104 mel frames, 264 + 264 + 9 + 4 = 541 packed frames, 9 * 0.08 = 0.72 s per chunk and (9
    // + 4) * 0.08 = 1.04 s of latency. The right context adds to the latency but not to the time a
    // chunk advances.
    const Case cases[] = {
        {"offline", 340, 40, 40, 300, "Nemotron3Diarizer_offline.mlmodelc", false, 3040, 684, 27.2,
         30.4},
        {"low", 9, 4, 264, 222, "Nemotron3Diarizer_low.mlmodelc", false, 104, 541, 0.72, 1.04},
        {"verylow", 6, 2, 264, 222, "Nemotron3Diarizer_verylow.mlmodelc", false, 64, 536, 0.48,
         0.64},
        {"ultra", 3, 1, 264, 222, "Nemotron3Diarizer_ultra.mlmodelc", false, 32, 532, 0.24, 0.32},
        {"fast", 9, 4, 40, 40, "Nemotron3Diarizer_fast.mlmodelc", false, 104, 317, 0.72, 1.04},
        {"fast24", 24, 4, 40, 40, "Nemotron3Diarizer_fast24.mlmodelc", false, 224, 332, 1.92, 2.24},
        {"fast32", 32, 4, 40, 40, "Nemotron3Diarizer_fast32.mlmodelc", false, 288, 340, 2.56, 2.88},
        {"fast128", 128, 4, 40, 40, "Nemotron3Diarizer_fast128.mlmodelc", false, 1056, 436, 10.24,
         10.56},
        {"efficient", 48, 4, 264, 222, "Nemotron3Diarizer_efficient.mlmodelc", false, 416, 580,
         3.84, 4.16},
        {"fast32-split", 32, 4, 40, 40, "Nemotron3Diarizer_s32_split.mlmodelc", true, 288, 340,
         2.56, 2.88},
        {"fast32-split-w8a8", 32, 4, 40, 40, "Nemotron3Diarizer_s32_split_w8a8.mlmodelc", true, 288,
         340, 2.56, 2.88},
        {"c128-split", 128, 4, 40, 40, "Nemotron3Diarizer_c128_split.mlmodelc", true, 1056, 436,
         10.24, 10.56},
        {"c128-split-w8a8", 128, 4, 40, 40, "Nemotron3Diarizer_c128_split_w8a8.mlmodelc", true,
         1056, 436, 10.24, 10.56},
        {"c192-split", 192, 4, 40, 40, "Nemotron3Diarizer_c192_split.mlmodelc", true, 1568, 500,
         15.36, 15.68},
        {"c256-split", 256, 4, 40, 40, "Nemotron3Diarizer_c256_split.mlmodelc", true, 2080, 564,
         20.48, 20.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = Nemotron3Config::preset(c.name);
        // ASSERT ends the test on a missing preset, because the lines below dereference the
        // optional.
        ASSERT_TRUE(config.has_value());
        EXPECT_EQ(config->chunkLen, c.chunkLen);
        EXPECT_EQ(config->chunkLeftContext, 0);
        EXPECT_EQ(config->chunkRightContext, c.rightContext);
        EXPECT_EQ(config->fifoLen, c.fifoLen);
        EXPECT_EQ(config->spkcacheLen, 264);
        EXPECT_EQ(config->spkcacheUpdatePeriod, c.period);
        EXPECT_EQ(config->modelFileName, c.file);
        EXPECT_EQ(config->splitGraph, c.split);
        // The folder follows the graph kind, not the sizes: fast32 and fast32-split share their
        // geometry but not their folder.
        EXPECT_EQ(config->hubSubdirectory(), c.split ? "split" : "monolithic/v2");
        EXPECT_EQ(config->chunkMelFrames(), c.melFrames);
        // One encoder frame stands for 8 mel frames: offline has 340 + 40 = 380 of them and 3040
        // mel frames.
        EXPECT_EQ(config->chunkEncFrames() * 8, c.melFrames);
        EXPECT_EQ(config->packedFrames(), c.packed);
        EXPECT_NEAR(config->chunkSeconds(), c.chunkSeconds, 1e-9);
        EXPECT_NEAR(config->latencySeconds(), c.latencySeconds, 1e-9);
        EXPECT_FLOAT_EQ(config->outputFrameSeconds(), 0.01f);
        EXPECT_EQ(config->spkcacheSilFramesPerSpk, 1);
        EXPECT_FLOAT_EQ(config->predScoreThreshold, 0.25f);
        EXPECT_NO_THROW(config->validate());
    }
    // Ties the lookup names to the factory functions, whose spelling can differ: ultra is
    // ultraLow().
    EXPECT_EQ(Nemotron3Config::preset("ultra"), Nemotron3Config::ultraLow());
    EXPECT_EQ(Nemotron3Config::preset("verylow"), Nemotron3Config::veryLow());
    EXPECT_EQ(Nemotron3Config::preset("fast128"), Nemotron3Config::fast128());
    EXPECT_EQ(Nemotron3Config::preset("efficient"), Nemotron3Config::efficient());
}

// An -int8 suffix is taken off, the rest is looked up as a preset, and _int8 goes into the file
// name before .mlmodelc. The comparison with offline() shows that nothing else changes.
TEST(Nemotron3ConfigTest, Int8NamesRewriteTheFileAndOtherNamesFindNothing) {
    const auto offline = Nemotron3Config::preset("offline-int8");
    ASSERT_TRUE(offline.has_value());
    auto expected = Nemotron3Config::offline();
    expected.modelFileName = "Nemotron3Diarizer_offline_int8.mlmodelc";
    EXPECT_EQ(*offline, expected);
    const auto split = Nemotron3Config::preset("c128-split-int8");
    ASSERT_TRUE(split.has_value());
    EXPECT_TRUE(split->splitGraph);
    EXPECT_EQ(split->modelFileName, "Nemotron3Diarizer_c128_split_int8.mlmodelc");
    // Each suffix counts, so fast-int8-int8 yields two _int8 parts. The w8a8 variant is a preset
    // of its own, and one suffix on it adds just one.
    EXPECT_EQ(Nemotron3Config::preset("fast32-split-w8a8-int8")->modelFileName,
              "Nemotron3Diarizer_s32_split_w8a8_int8.mlmodelc");
    EXPECT_EQ(Nemotron3Config::preset("fast-int8-int8")->modelFileName,
              "Nemotron3Diarizer_fast_int8_int8.mlmodelc");

    // Matching is exact in case and spacing. The suffix needs its hyphen, must come last and must
    // follow a known preset name.
    for (const char* name : {"Offline", "veryLow", "", "-int8", "unknown-int8", "fast ", "int8",
                             "fast-int8x", "fastint8"}) {
        EXPECT_FALSE(Nemotron3Config::preset(name).has_value()) << "'" << name << "'";
    }

    // Thousands of suffixes answer without recursing once per suffix.
    std::string many = "low";
    for (int i = 0; i < 5000; ++i) {
        many += "-int8";
    }
    const auto deep = Nemotron3Config::preset(many);
    ASSERT_TRUE(deep.has_value());
    // Each suffix adds 5 characters, so the file name grows by 25,000.
    EXPECT_EQ(deep->modelFileName.size(), std::string("Nemotron3Diarizer_low.mlmodelc").size() +
                                              5000 * std::string("_int8").size());
    EXPECT_FALSE(Nemotron3Config::preset(many + "x").has_value());
}

// The rules are a core of at least one frame, no negative lengths, an upper limit on sizes and
// finite float parameters. NaN needs care because ordered comparisons with it are false, so a
// plain range check can let it through. fast() itself passes in the preset test, so a refusal here
// comes from the change made to it.
TEST(Nemotron3ConfigTest, ValidationRefusesGeometriesThatCannotWork) {
    // Returns a changed copy of fast(), so the cases do not affect each other.
    const auto with = [](auto change) {
        auto config = Nemotron3Config::fast();
        change(config);
        return config;
    };
    const struct {
        const char* name;
        Nemotron3Config config;
    } refused[] = {
        {"default", Nemotron3Config{}},
        {"no core", with([](auto& c) { c.chunkLen = 0; })},
        {"negative core", with([](auto& c) { c.chunkLen = -3; })},
        {"negative left", with([](auto& c) { c.chunkLeftContext = -1; })},
        {"negative fifo", with([](auto& c) { c.fifoLen = -1; })},
        {"negative cache", with([](auto& c) { c.spkcacheLen = -8; })},
        {"negative period", with([](auto& c) { c.spkcacheUpdatePeriod = -1; })},
        {"negative silence", with([](auto& c) { c.spkcacheSilFramesPerSpk = -1; })},
        {"absurd chunk", with([](auto& c) { c.chunkLen = std::numeric_limits<int>::max(); })},
        {"overflowing sum", with([](auto& c) {
             // Three maximum ints cannot be added as int without overflow, which is undefined
             // behaviour in C++, so the refusal must not rest on such a sum.
             c.chunkLen = c.chunkLeftContext = c.chunkRightContext =
                 std::numeric_limits<int>::max();
         })},
        {"huge cache", with([](auto& c) { c.spkcacheLen = 20000; })},
        {"NaN rate", with([](auto& c) { c.strongBoostRate = std::nanf(""); })},
        {"infinite threshold",
         with([](auto& c) { c.predScoreThreshold = std::numeric_limits<float>::infinity(); })},
    };
    for (const auto& c : refused) {
        // A try block instead of EXPECT_THROW, because the error's case is checked as well as its
        // type. An exception of another type escapes the handler and fails the test.
        try {
            c.config.validate();
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.errorCase(), Nemotron3Error::Case::invalidState) << c.name;
        }
    }
    // A huge update period moves no more than the FIFO holds: harmless.
    EXPECT_NO_THROW(
        with([](auto& c) { c.spkcacheUpdatePeriod = std::numeric_limits<int>::max(); }).validate());
}

// The arrays have their full size from the start, and the two lengths say how much of them is in
// use. Zeros beyond a length are therefore not frames.
TEST(Nemotron3ConfigTest, AFreshStateHoldsZerosAtFullCapacity) {
    const Nemotron3StreamingState state(Nemotron3Config::fast());
    // fast() has room for 264 cache frames and 40 FIFO frames, each with 512 values and 8
    // predictions: 264 * 512 = 135,168 and 264 * 8 = 2,112.
    EXPECT_EQ(state.spkcache, std::vector<float>(264 * 512, 0.0f));
    EXPECT_EQ(state.spkcachePreds, std::vector<float>(264 * 8, 0.0f));
    EXPECT_EQ(state.fifo, std::vector<float>(40 * 512, 0.0f));
    EXPECT_EQ(state.fifoPreds, std::vector<float>(40 * 8, 0.0f));
    EXPECT_EQ(state.spkcacheLength, 0);
    EXPECT_EQ(state.fifoLength, 0);
    EXPECT_FALSE(state.spkcacheCompressed);
}

// what() joins a prefix set by the factory function with the caller's text, while detail() gives
// back that text alone.
TEST(Nemotron3ConfigTest, ErrorsDescribeThemselvesWithTheirPrefix) {
    // what() points into a temporary error, which lives until the end of the full expression, so
    // the comparison reads it in time.
    EXPECT_STREQ(Nemotron3Error::invalidState("x").what(),
                 "Invalid Nemotron 3 diarization state: x");
    EXPECT_STREQ(Nemotron3Error::modelLoadFailed("y").what(),
                 "Failed to load Nemotron 3 diarization model: y");
    EXPECT_STREQ(Nemotron3Error::inferenceFailed("z").what(),
                 "Nemotron 3 diarization inference failed: z");
    EXPECT_EQ(Nemotron3Error::inferenceFailed("z").detail(), "z");
}
