/*
 * Checks that a recording held in memory and one mapped from a raw float file answer the same
 * reads the same way. A small struct builds both sources from one ramp of ten samples, and a table
 * of windows is run against each through the common base interface. Destinations are prefilled
 * with a sentinel, so a slot that must stay unwritten shows up in the comparison. Further tests
 * take the mapped source alone: its length, its shared mapping, the deletion of its file and the
 * memory that reading a long file costs.
 */
#include "Sonavex/Shared/AudioSampleSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "Platform/System/ProcessMemory.h"
#include "Sonavex/Shared/DiskBackedAudioSampleSource.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex {
namespace {

// Lies outside the ramp 0 to 9, so a slot still at -1 was not written.
constexpr float untouched = -1;

std::vector<float> tenSamples() {
    std::vector<float> samples(10);
    std::iota(samples.begin(), samples.end(), 0.0f);
    return samples;
}

// The same ten samples held in memory and in a mapped file.
struct Sources {
    testsupport::TemporaryDirectory folder;
    ArrayAudioSampleSource array{tenSamples()};
    std::unique_ptr<DiskBackedAudioSampleSource> disk;

    Sources() {
        const auto samples = tenSamples();
        const auto path = folder.write(
            "samples.raw", {reinterpret_cast<const char*>(samples.data()), samples.size() * 4});
        disk = std::make_unique<DiskBackedAudioSampleSource>(
            platform::system::MappedFile::map(path), path);
    }
};

TEST(AudioSampleSourceTests, CopiesTheWindowThatOverlapsTheRecording) {
    struct Case {
        std::int64_t offset;
        std::int64_t count;
        std::vector<float> expected;
    };
    // The window {8, 5} asks for samples 8 to 12, of which 8 and 9 exist, so the last three slots
    // keep the sentinel. With {-5, 3} the copy starts at sample 0 and fills the destination from
    // its first slot. A zero or negative count copies nothing.
    const Case cases[] = {
        {8, 5, {8, 9, untouched, untouched, untouched}},
        {-5, 3, {0, 1, 2}},
        {10, 2, {untouched, untouched}},
        {3, 0, {}},
        {0, -2, {}},
        {4, 3, {4, 5, 6}},
    };
    const Sources sources;
    for (const AudioSampleSource* source :
         {static_cast<const AudioSampleSource*>(&sources.array),
          static_cast<const AudioSampleSource*>(sources.disk.get())}) {
        EXPECT_EQ(source->sampleCount(), 10);
        for (const auto& entry : cases) {
            std::vector<float> destination(entry.expected.size(), untouched);
            source->copySamples(destination.data(), entry.offset, entry.count);
            EXPECT_EQ(destination, entry.expected)
                << "offset " << entry.offset << ", count " << entry.count;
        }
    }
}

TEST(AudioSampleSourceTests, AnEmptySourceWritesNothing) {
    const ArrayAudioSampleSource empty{{}};
    float destination[2] = {untouched, untouched};
    empty.copySamples(destination, 0, 2);
    EXPECT_EQ(destination[0], untouched);
    EXPECT_EQ(empty.sampleCount(), 0);
}

// Ten bytes hold two four-byte floats; the two bytes left over are not counted.
TEST(DiskBackedAudioSampleSourceTests, ATrailingPartialSampleIsIgnored) {
    const testsupport::TemporaryDirectory folder;
    const auto path = folder.write("odd.raw", "0123456789");
    const DiskBackedAudioSampleSource source(platform::system::MappedFile::map(path), path);
    EXPECT_EQ(source.sampleCount(), 2);
    EXPECT_EQ(source.floatStride(), 4);
    EXPECT_EQ(source.fileURL(), path);
}

TEST(DiskBackedAudioSampleSourceTests, CopiesShareTheMappingAndCleanupDeletesTheFile) {
    Sources sources;
    const DiskBackedAudioSampleSource copy = *sources.disk;
    EXPECT_EQ(copy.mappedData().bytes().data(), sources.disk->mappedData().bytes().data());

    sources.disk->cleanup();
    EXPECT_FALSE(std::filesystem::exists(sources.disk->fileURL()));
    float sample = untouched;
    // The last sample is still readable through the copy's mapping although the file's name is
    // gone.
    copy.copySamples(&sample, 9, 1);
    EXPECT_EQ(sample, 9);
    copy.cleanup();  // deleting a file that is already gone is not a failure
}

TEST(DiskBackedAudioSampleSourceTests, ReadingALongRecordingKeepsOnlyAFewMegabytesResident) {
    // 64 MB of samples read window by window, twice, and every sample as it was written.
    const testsupport::TemporaryDirectory folder;
    // This is 2 to the power of 24, up to which a float holds each whole number exactly, so the
    // ramp has no repeated values.
    constexpr std::int64_t count = 16 * 1024 * 1024;
    std::vector<float> samples(count);
    std::iota(samples.begin(), samples.end(), 0.0f);
    const auto path = folder.write(
        "long.raw", {reinterpret_cast<const char*>(samples.data()), samples.size() * 4});
    samples = {};
    const DiskBackedAudioSampleSource source(platform::system::MappedFile::map(path), path);
    // Taken after the file is mapped, so the limit below measures what reading adds.
    const auto before = platform::system::currentResidentBytes();

    std::vector<float> window(240000);
    std::uint64_t highest = 0;
    bool intact = true;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::int64_t offset = 0; offset < count; offset += 200000) {
            source.copySamples(window.data(), offset, 240000);
            // The last window starts at 16,600,000 and finds 177,216 samples; the rest of the
            // buffer is left from the window before and must not be compared.
            for (std::int64_t i = 0; i < std::min<std::int64_t>(240000, count - offset); ++i) {
                intact =
                    intact && window[static_cast<std::size_t>(i)] == static_cast<float>(offset + i);
            }
            highest = std::max(highest, platform::system::currentResidentBytes().value_or(0));
        }
    }

    EXPECT_TRUE(intact);
    ASSERT_TRUE(before);
    EXPECT_LT(highest, *before + 24 * 1024 * 1024);
}

}  // namespace
}  // namespace sonavex
