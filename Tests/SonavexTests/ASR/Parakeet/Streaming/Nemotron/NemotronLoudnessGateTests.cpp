// The loudness gate: its two switches read from every kind of value, the quiet run with its
// hangover, equal loudness counted as loud, and what a skipped chunk reports.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronLoudnessGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/Environment.h"

namespace {

using sonavex::NemotronGateVerdict;
using sonavex::NemotronLoudnessGate;
using sonavex::NemotronLoudnessGateSwitches;

// Checks how the loudness gate reads its two switches and how it judges a stream of audio chunks.
// Parsing is tested first with tables of raw strings, then `isQuiet` on single buffers, then the
// gate itself. The gate is stateful: `judge` updates a run of quiet chunks that decides whether
// the next quiet one is skipped, so the order of calls matters. `admitsPrefetch` is tested apart
// from that run, and the last test covers the switches shared by the whole process.
std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

const std::vector<float> loud = constant(17920, 0.5f);
const std::vector<float> quiet = constant(17920, 0.001f);

TEST(NemotronLoudnessGate, TheThresholdLiesStrictlyBetweenZeroAndOneOrTheGateIsOff) {
    struct Case {
        std::optional<std::string> value;
        float expected;
    };
    // The results are compared exactly, so parsing has to round to the same float as the literal.
    // Exponents, a leading plus and hexadecimal floats are accepted (0x1p-3 is 2 to the power -3,
    // or 0.125), while spaces around the number turn the gate off.
    const Case cases[] = {
        {std::nullopt, 0},
        {"0.01", 0.01f},
        {"1e-2", 0.01f},
        {"+0.5", 0.5f},
        {"0x1p-3", 0.125f},
        {"0.000000000000000000000000000001", 1e-30f},
        {"0", 0},
        {"1", 0},
        {"1.5", 0},
        {"-0.2", 0},
        {"", 0},
        {" 0.01", 0},
        {"0.01 ", 0},
        {"0,01", 0},
        {"loud", 0},
        {"nan", 0},
        {"NaN", 0},
        {"inf", 0},
        {"123456789012345678901234567890", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::vadRmsThreshold(c.value), c.expected) << c.value.value_or("<unset>");
    }
}

TEST(NemotronLoudnessGate, TheHangoverIsAWholeSigned64BitNumberOfAtLeastOneOrTwo) {
    struct Case {
        std::optional<std::string> value;
        std::int64_t expected;
    };
    // Whatever fails to parse gives the default of 2. One past the largest 64-bit value does so
    // too, rather than wrapping or being clamped, and 1e1 is not read as 10.
    const Case cases[] = {
        {std::nullopt, 2},
        {"1", 1},
        {"+3", 3},
        {"7", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"0", 2},
        {"-1", 2},
        {"+-1", 2},
        {"-", 2},
        {"+", 2},
        {"", 2},
        {"2.5", 2},
        {" 3", 2},
        {"3 ", 2},
        {"1e1", 2},
        {"nan", 2},
        {"9223372036854775808", 2},
        {"123456789012345678901234567890", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sonavex::vadHangoverChunks(c.value), c.expected) << c.value.value_or("<unset>");
    }
}

TEST(NemotronLoudnessGate, QuietChunksAfterTheHangoverAreSkippedUntilALoudOne) {
    struct Case {
        std::int64_t hangover;
        std::vector<bool> loudness;  // of each chunk in turn
        std::vector<bool> skipped;
        std::vector<std::int64_t> quietRun;
    };
    // A quiet chunk is skipped once the run, counting that chunk, reaches the hangover. With 2,
    // the first quiet chunk is still decoded at run 1 and the second is skipped at run 2; with 1,
    // the very first is skipped. A loud chunk sets the run back to 0.
    const Case cases[] = {
        {2,
         {true, false, false, false, true, false},
         {false, false, true, true, false, false},
         {0, 1, 2, 3, 0, 1}},
        {1, {false, true, false, false}, {true, false, true, true}, {1, 0, 1, 2}},
        {3, {false, false, false, false}, {false, false, true, true}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // A new gate for each case, since the quiet run carries over from one `judge` call to the
        // next.
        NemotronLoudnessGate gate({0.01f, c.hangover});
        for (std::size_t i = 0; i < c.loudness.size(); ++i) {
            const NemotronGateVerdict verdict = gate.judge(c.loudness[i] ? loud : quiet);
            EXPECT_EQ(verdict.skip, c.skipped[i]) << "hangover " << c.hangover << ", chunk " << i;
            EXPECT_EQ(verdict.skippedFrames, c.skipped[i] ? 14 : 0);
            // The run goes on growing through skipped chunks, so it is not capped at the hangover.
            EXPECT_EQ(gate.consecutiveQuietChunks(), c.quietRun[i]);
        }
    }
}

TEST(NemotronLoudnessGate, LoudnessAtTheEdges) {
    // Equal to the threshold is loud; nothing at all is quiet; a NaN or an infinity is loud.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(sonavex::isQuiet(constant(1280, 0.5f), 0.5f));
    EXPECT_TRUE(sonavex::isQuiet(constant(1280, 0.4999f), 0.5f));
    EXPECT_TRUE(sonavex::isQuiet({}, 0.5f));
    EXPECT_FALSE(sonavex::isQuiet(std::vector<float>{0, nan, 0}, 0.5f));
    EXPECT_FALSE(sonavex::isQuiet(std::vector<float>{0, -infinity, 0}, 0.5f));

    // With a hangover of 1 the first quiet chunk is already skipped, so single calls can be
    // checked without building up a run.
    NemotronLoudnessGate gate({0.01f, 1});
    EXPECT_TRUE(gate.judge({}).skip);
    // A skip moves the frame base by whole 80 ms frames only.
    EXPECT_EQ(gate.judge(constant(1279, 0)).skippedFrames, 0);
    // 3839 samples hold two whole frames of 1280 with 1279 left over, and the remainder is not
    // counted.
    EXPECT_EQ(gate.judge(constant(2560 + 1279, 0)).skippedFrames, 2);
}

TEST(NemotronLoudnessGate, WhenOffItNeitherCountsNorSkips) {
    // A default-constructed gate has no threshold set and is therefore off.
    NemotronLoudnessGate gate;
    EXPECT_FALSE(gate.isOn());
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(gate.judge(quiet).skip);
        EXPECT_FALSE(gate.judge({}).skip);
    }
    EXPECT_EQ(gate.consecutiveQuietChunks(), 0);
    // When off, the gate does not hold back prefetching either, even for a chunk it would
    // otherwise call quiet.
    EXPECT_TRUE(gate.admitsPrefetch(quiet));
}

TEST(NemotronLoudnessGate, OnlyALoudNextChunkIsPreparedAheadWhateverTheQuietRun) {
    // With a hangover of 5, the first four quiet chunks would still be decoded, which separates
    // the prefetch rule from the skip rule.
    NemotronLoudnessGate gate({0.01f, 5});
    EXPECT_TRUE(gate.admitsPrefetch(loud));
    // A fresh quiet run would decode this chunk, yet it is not prepared ahead.
    EXPECT_FALSE(gate.admitsPrefetch(quiet));
    EXPECT_FALSE(gate.admitsPrefetch({}));
}

// The first call in the process fixes the values, so this test depends on nothing having called
// `fromEnvironment` before it.
TEST(NemotronLoudnessGate, TheProcessSwitchesAreReadOnceAtFirstUse) {
    platform::system::setEnvironmentValue("SONAVEX_VAD_RMS_THRESHOLD", "0.25");
    platform::system::setEnvironmentValue("SONAVEX_VAD_HANGOVER_CHUNKS", "+4");
    const auto& switches = NemotronLoudnessGateSwitches::fromEnvironment();
    // Both variables change between the two calls, so a second read would show up as a gate that
    // is off and a hangover of 1.
    platform::system::setEnvironmentValue("SONAVEX_VAD_RMS_THRESHOLD", std::nullopt);
    platform::system::setEnvironmentValue("SONAVEX_VAD_HANGOVER_CHUNKS", "1");
    const auto& again = NemotronLoudnessGateSwitches::fromEnvironment();
    EXPECT_EQ(again.rmsThreshold, 0.25f);
    EXPECT_EQ(again.hangoverChunks, 4);
    EXPECT_EQ(&switches, &again);
}

}  // namespace
