/*
 * Checks the bytes that make up a 16-bit mono WAV file, read back field by field at fixed offsets.
 * The tests cover the header, the conversion from float to integer samples, and the limits beyond
 * which a header is refused. Sizes and rates are related to each other: the RIFF size is 36 plus
 * the data bytes, and the byte rate is twice the sample rate.
 */
#include "Sonavex/Shared/AudioWAV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport/WAVBytes.h"

namespace sonavex {
namespace {

using namespace testsupport::wav;

TEST(AudioWAVTests, AnEmptyInputIsAHeaderAlone) {
    const auto bytes = AudioWAV::data({}, 16000, false);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(textAt(bytes, 0), "RIFF");
    EXPECT_EQ(uint32At(bytes, 4), 36u);
    EXPECT_EQ(textAt(bytes, 8), "WAVE");
    EXPECT_EQ(textAt(bytes, 12), "fmt ");
    EXPECT_EQ(uint32At(bytes, 16), 16u);
    EXPECT_EQ(uint16At(bytes, 20), 1);
    EXPECT_EQ(uint16At(bytes, 22), 1);
    EXPECT_EQ(uint32At(bytes, 24), 16000u);
    EXPECT_EQ(uint32At(bytes, 28), 32000u);
    EXPECT_EQ(uint16At(bytes, 32), 2);
    EXPECT_EQ(uint16At(bytes, 34), 16);
    EXPECT_EQ(textAt(bytes, 36), "data");
    EXPECT_EQ(uint32At(bytes, 40), 0u);
}

TEST(AudioWAVTests, QuantisesScalesAndClipsSymmetrically) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool normalize;
        std::vector<std::int16_t> expected;
    };
    // Samples are scaled by 32767 and cut towards zero, so 0.5 gives 16383.5 and then 16383.
    // Normalising first brings the peak to 1, and silence, with no peak to divide by, stays zero.
    // The lowest value is -32767, not -32768.
    const Case cases[] = {
        {"plain halves", {0.5f, -0.5f}, false, {16383, -16383}},
        {"normalised halves", {0.5f, -0.5f}, true, {32767, -32767}},
        {"normalised silence", {0, 0, 0}, true, {0, 0, 0}},
        {"clipped", {2.0f, -3.0f, 1.0f, -1.0f}, false, {32767, -32767, 32767, -32767}},
        {"not a number", {std::nanf("")}, false, {32767}},
    };
    for (const auto& entry : cases) {
        const auto bytes = AudioWAV::data(entry.samples, 24000, entry.normalize);
        EXPECT_EQ(samplesOf(bytes), entry.expected) << entry.name;
        EXPECT_EQ(uint32At(bytes, 40), 2 * entry.samples.size()) << entry.name;
        EXPECT_EQ(uint32At(bytes, 4), 36 + 2 * entry.samples.size()) << entry.name;
    }
}

TEST(AudioWAVTests, FractionalRatesAreTruncatedAndTheByteRateDoublesTheRate) {
    const std::vector<float> samples{0.5f, -0.5f};
    const auto bytes = AudioWAV::data(samples, 22050.5, false);
    EXPECT_EQ(uint32At(bytes, 24), 22050u);
    // The rate is doubled before the fraction is cut; doubling 22050 would give 44100.
    EXPECT_EQ(uint32At(bytes, 28), 44101u);
    EXPECT_EQ(uint32At(bytes, 4), 40u);
}

TEST(AudioWAVTests, AHeaderItsFieldsCannotHoldIsRefusedNotTruncated) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Twice 2147483648 is one more than 32 bits can hold, while 2147483647.9 below still fits
    // after cutting. Even -0.5 is refused, though cutting it would give 0.
    for (const double rate : {2147483648.0, 4294967296.5, -1.0, -0.5, infinity, std::nan("")}) {
        EXPECT_THROW(AudioWAV::header(1, rate), std::length_error) << rate;
        EXPECT_THROW(AudioWAV::data(std::vector<float>{0.5f}, rate, false), std::length_error)
            << rate;
    }
    EXPECT_THROW(AudioWAV::header(AudioWAV::maximumSampleCount + 1, 16000), std::length_error);
    EXPECT_NO_THROW(AudioWAV::header(AudioWAV::maximumSampleCount, 2147483647.9));
}

}  // namespace
}  // namespace sonavex
