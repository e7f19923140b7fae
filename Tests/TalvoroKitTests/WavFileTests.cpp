/*
 * Checks the WAV bytes that WavFile builds from float samples: a 44-byte header followed by 16-bit
 * mono samples. The tests read fields back at fixed offsets, follow the conversion of samples, and
 * probe the largest rate and sample count that the 32-bit fields can hold. WavFile::data returns
 * the bytes and WavFile::write puts the same bytes into a file, and both must refuse an oversized
 * input before producing anything.
 */
#include "TalvoroKit/WavFile.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WAVBytes.h"

namespace talvoro::kit {
namespace {

using namespace testsupport::wav;

TEST(WavFileTests, NoSamplesGiveTheHeaderAlone) {
    const auto bytes = WavFile::data({}, 16000);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(textAt(bytes, 0), "RIFF");
    // The RIFF size leaves out its own 8-byte chunk header, so an empty recording gives 44 - 8 =
    // 36.
    EXPECT_EQ(uint32At(bytes, 4), 36u);
    EXPECT_EQ(textAt(bytes, 8), "WAVE");
    EXPECT_EQ(textAt(bytes, 12), "fmt ");
    EXPECT_EQ(uint32At(bytes, 16), 16u);
    EXPECT_EQ(uint16At(bytes, 20), 1);
    EXPECT_EQ(uint16At(bytes, 22), 1);
    EXPECT_EQ(uint32At(bytes, 24), 16000u);
    // The byte rate is the sample rate times 2 bytes for one 16-bit channel: 16000 x 2 = 32000.
    EXPECT_EQ(uint32At(bytes, 28), 32000u);
    EXPECT_EQ(uint16At(bytes, 32), 2);
    EXPECT_EQ(uint16At(bytes, 34), 16);
    EXPECT_EQ(textAt(bytes, 36), "data");
    EXPECT_EQ(uint32At(bytes, 40), 0u);
}

TEST(WavFileTests, ThreeSamplesFillTheSizesAndTheirValues) {
    const std::vector<float> samples{0.0f, 1.0f, -1.0f};
    const auto bytes = WavFile::data(samples, 16000);
    ASSERT_EQ(bytes.size(), 50u);
    // Three samples take 6 bytes, which raises both size fields by 6: 36 + 6 = 42 here and 0 + 6
    // in the data chunk.
    EXPECT_EQ(uint32At(bytes, 4), 42u);
    EXPECT_EQ(uint32At(bytes, 28), 32000u);
    EXPECT_EQ(uint32At(bytes, 40), 6u);
    // The scale is 32767 in both directions, so -1.0 gives -32767 and the lowest 16-bit value,
    // -32768, is not used.
    EXPECT_EQ(samplesOf(bytes), (std::vector<std::int16_t>{0, 32767, -32767}));
}

TEST(WavFileTests, SamplesAreScaledAndRoundedHalfAwayFromZero) {
    struct Case {
        float sample;
        std::int16_t expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // 0.5 x 32767 = 16383.5 rounds away from zero to 16384. Values beyond 1 in either direction,
    // infinities included, are held at the limit, and NaN gives the positive limit because it has
    // no integer value to convert to.
    const Case cases[] = {
        {0.5f, 16384},
        {-0.5f, -16384},
        {1.0f, 32767},
        {-1.0f, -32767},
        {2.0f, 32767},
        {-3.0f, -32767},
        {infinity, 32767},
        {-infinity, -32767},
        {std::nanf(""), 32767},
        {1e-5f, 0},
        {-1e-5f, 0},
        {0.99999f, 32767},
        // 0.25 x 32767 = 8191.75 and 3 / 32767 x 32767 = 3 exactly
        {0.25f, 8192},
        {-0.25f, -8192},
    };
    for (const auto& entry : cases) {
        const auto bytes = WavFile::data(std::vector<float>{entry.sample}, 16000);
        EXPECT_EQ(samplesOf(bytes), std::vector<std::int16_t>{entry.expected}) << entry.sample;
    }
}

TEST(WavFileTests, TheRateIsWrittenAsGivenUpToTheLargestThatFits) {
    const std::vector<float> samples{0.0f};
    struct Case {
        std::int64_t rate;
        std::uint32_t byteRate;
    };
    // The byte rate sets the limit, not the rate itself: 2147483647 x 2 = 4294967294 still fits in
    // 32 bits, while one more would give 4294967296, which does not.
    for (const auto& entry :
         {Case{0, 0}, Case{44100, 88200}, Case{2'147'483'647, 4'294'967'294u}}) {
        const auto bytes = WavFile::data(samples, entry.rate);
        EXPECT_EQ(uint32At(bytes, 24), static_cast<std::uint32_t>(entry.rate));
        EXPECT_EQ(uint32At(bytes, 28), entry.byteRate) << entry.rate;
    }
}

TEST(WavFileTests, ARateTheHeaderCannotHoldIsRefused) {
    for (const std::int64_t rate : {std::int64_t{2'147'483'648}, std::int64_t{4'294'967'296},
                                    std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        // The exception is caught by hand because its message is checked too: it must name the
        // refused rate.
        try {
            WavFile::data(std::vector<float>{0.5f}, rate);
            ADD_FAILURE() << "wrote a header for " << rate << " Hz";
        } catch (const std::length_error& error) {
            EXPECT_NE(std::string(error.what()).find(std::to_string(rate)), std::string::npos)
                << error.what();
        }
    }
}

TEST(WavFileTests, TheSizeFieldsHoldAtMost2147483629Samples) {
    // The RIFF size is the tighter of the two fields: 36 + 2 x 2147483629 = 4294967294. One more
    // sample makes it 4294967296, one past the largest 32-bit value.
    const auto largest = sonavex::AudioWAV::header(2'147'483'629, 16000);
    const std::vector<std::uint8_t> bytes(largest.begin(), largest.end());
    EXPECT_EQ(uint32At(bytes, 4), 4'294'967'294u);
    EXPECT_EQ(uint32At(bytes, 40), 4'294'967'258u);
    EXPECT_THROW(sonavex::AudioWAV::header(2'147'483'630, 16000), std::length_error);
    // Cut down to 32 bits, this count would become 0 and look like an empty recording, so the
    // check has to use the full 64-bit number.
    EXPECT_THROW(sonavex::AudioWAV::header(std::uint64_t{1} << 32, 16000), std::length_error);
}

// More samples than the header can describe, in address space the system reserves without
// backing it: the refusal must come before any sample is read or any output allocated.
TEST(WavFileTests, TooManySamplesAreRefusedBeforeAnythingIsWritten) {
    // One sample above the largest count the header accepts.
    constexpr std::size_t count = 2'147'483'630;
    const std::size_t bytes = count * sizeof(float);
    void* region =
        ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        GTEST_SKIP() << "the system would not reserve " << bytes << " bytes of address space";
    }
    const std::span<const float> samples(static_cast<const float*>(region), count);
    EXPECT_THROW(WavFile::data(samples, 16000), std::length_error);
    testsupport::TemporaryDirectory folder;
    EXPECT_THROW(WavFile::write(samples, folder / "long.wav", 16000), std::length_error);
    // The refusal must come before the file is created, or a failed call would leave an empty or
    // partial recording behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "long.wav"));
    ::munmap(region, bytes);
}

TEST(WavFileTests, WritingPutsTheSameBytesInPlaceAndReportsAFailure) {
    testsupport::TemporaryDirectory folder;
    const std::vector<float> samples{0.1f, -0.2f, 0.3f};
    const auto file = folder / "Recordings" / "take.wav";
    // The folder has to exist beforehand, since write does not create it; the last check of this
    // test relies on that.
    std::filesystem::create_directories(file.parent_path());
    WavFile::write(samples, file, 16000);
    const auto expected = WavFile::data(samples, 16000);
    EXPECT_EQ(platform::files::readContents(file), std::string(expected.begin(), expected.end()));
    // Counts the entries of the folder, so a leftover working file next to the recording would
    // make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing left beside the file";

    EXPECT_THROW(WavFile::write(samples, folder / "missing" / "take.wav", 16000), platform::Error);
}

}  // namespace
}  // namespace talvoro::kit
