/*
 * Checks that Transcriber::loadAudioFile gives 16 kHz samples and passes on the audio converter's
 * errors unchanged. The tests write small files into a temporary directory and read them back,
 * comparing the samples or their number, or the error that the converter throws for the same file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "Platform/Audio/AudioFileError.h"
#include "Sonavex/Shared/AudioConverter.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKit/WavFile.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::kit {
namespace {

// A tone at half of full scale, so the samples stay well inside the range from -1 to 1.
std::vector<float> sine(std::size_t count, double rate, double frequency = 440) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        samples[index] = static_cast<float>(
            0.5 * std::sin(2 * 3.141592653589793 * frequency * static_cast<double>(index) / rate));
    }
    return samples;
}

TEST(TranscriberAudioFileTest, ReadsAFileAs16kHzMonoSamples) {
    testsupport::TemporaryDirectory folder;
    const auto original = sine(16000, 16000);
    WavFile::write(original, folder / "plain.wav", 16000);
    const auto samples = Transcriber::loadAudioFile(folder / "plain.wav");
    ASSERT_EQ(samples.size(), original.size());
    // A stride of 997 checks 17 samples spread over the second. The tolerance is one step of a
    // 16-bit sample.
    for (std::size_t index = 0; index < samples.size(); index += 997) {
        EXPECT_NEAR(samples[index], original[index], 1.0 / 32767) << index;
    }

    // One second at 48 kHz has to become about 16000 samples; the margin of 16 is a millisecond.
    WavFile::write(sine(48000, 48000), folder / "fast.wav", 48000);
    EXPECT_NEAR(static_cast<double>(Transcriber::loadAudioFile(folder / "fast.wav").size()), 16000,
                16);
}

TEST(TranscriberAudioFileTest, AnUnreadableFileGivesTheConvertersOwnError) {
    testsupport::TemporaryDirectory folder;
    const auto garbage = folder.write("garbage.wav", "RIFF is all this file knows");
    for (const auto& file : {garbage, folder / "absent.wav"}) {
        SCOPED_TRACE(file.string());
        std::string expectedMessage;
        const std::type_info* expectedType = nullptr;
        try {
            sonavex::AudioConverter().resampleAudioFile(file);
            ADD_FAILURE() << "the converter read it";
        } catch (const std::exception& error) {
            expectedMessage = error.what();
            // type_info objects live until the program ends, so the pointer outlasts the caught
            // error.
            expectedType = &typeid(error);
        }
        try {
            Transcriber::loadAudioFile(file);
            ADD_FAILURE() << "the transcriber read it";
        } catch (const std::exception& error) {
            ASSERT_NE(expectedType, nullptr);
            // typeid on a reference to a polymorphic class gives the thrown type, not
            // std::exception.
            EXPECT_EQ(typeid(error), *expectedType);
            EXPECT_EQ(error.what(), expectedMessage);
            EXPECT_NE(dynamic_cast<const platform::audio::AudioFileError*>(&error), nullptr)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace talvoro::kit
