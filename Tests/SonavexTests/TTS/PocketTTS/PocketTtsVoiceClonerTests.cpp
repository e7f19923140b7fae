// Cloning Pocket voices: recordings padded or cut to 10 s through a stand-in Mimi encoder, the
// frames kept, their extraction from any output layout and type, the re-projection, the voice
// files, and the encoder outputs and files that are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/AudioWAV.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsVoiceCloner.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/FilePermissions.h"
#include "TestSupport/ScriptedPocketTtsModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace cloner = sonavex::PocketTtsVoiceCloner;
namespace ml = platform::ml;
using sonavex::PocketTTSError;
using testsupport::pocket::EncoderOptions;

// Every test builds its encoders through encoder(), feeds them audio whose level tells the frame,
// and checks the voice that cloning returns. GoogleTest creates the fixture anew for each test, so
// the folder and the encoder count are not shared between tests.
class PocketTtsVoiceClonerTest : public ::testing::Test {
  protected:
    // The model is registered under a name, a model folder referring to that name is written, and
    // the folder is loaded as a real one would be. The folder must exist before load is called.
    std::shared_ptr<ml::MLModel> encoder(EncoderOptions options = {}) {
        // The counter gives each encoder of a test its own name and folder, so a second one does
        // not replace a model still in use.
        const std::string name = "pocket-test-encoder-" + std::to_string(++encoders_);
        ml::registerProgrammaticModel(name, testsupport::pocket::mimiEncoder(options));
        const auto folder = folder_ / (name + ".mlmodelc");
        ml::writeProgrammaticModelFolder(folder, name);
        return ml::MLModel::load(folder);
    }

    // Sample s of frame f (1,920 samples each) is f / 100: each frame's mean is its level.
    static std::vector<float> levelledAudio(std::size_t samples) {
        std::vector<float> audio(samples);
        for (std::size_t s = 0; s < samples; ++s) {
            // The division is done on whole numbers before the conversion, which makes the level a
            // step: sample 4000 lies in frame 2 and gets 0.02.
            audio[s] = static_cast<float>(s / 1920) / 100.0F;
        }
        return audio;
    }

    // Returns the text of the PocketTTSError that the action throws, so the tests compare complete
    // messages.
    static std::string failureOf(const std::function<void()>& action) {
        return testsupport::messageOf<PocketTTSError>(action);
    }

    testsupport::TemporaryDirectory folder_;
    int encoders_ = 0;
};

TEST_F(PocketTtsVoiceClonerTest, KeepsTheFramesThatCarryAudio) {
    struct Case {
        std::size_t samples;
        std::int64_t encoderFrames;
        std::int64_t frames;
    };
    // The frames kept are the samples, at most 240,000, divided by 1920 and rounded up, but never
    // more than the encoder delivered. 25,921 samples fill 13 frames and 961 samples of another,
    // which gives 14.
    const std::vector<Case> cases = {
        {24000, 125, 13},    // exactly one second: ⌈24000 ÷ 1920⌉
        {300000, 125, 125},  // 12.5 s cut to 10 s
        {240000, 125, 125},
        {24000, 10, 10},  // the encoder produced fewer frames than the audio fills
        {25921, 125, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples");
        const auto voice = cloner::cloneVoice(levelledAudio(c.samples),
                                              *encoder({.frames = c.encoderFrames}), std::nullopt);
        EXPECT_EQ(voice.promptLength, c.frames);
        // The size is asserted first because the checks below index into the prompt.
        ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames * 1024));
        EXPECT_FALSE(voice.cacheSnapshot.has_value());
        // With 24,000 samples the last frame is 12 and holds 24,000 - 12 * 1920 = 960 samples of
        // audio. Half of it is zero padding, so its mean drops from 0.12 to 0.06.
        const std::int64_t last = c.frames - 1;
        // The last frame of a recording that ends inside it holds its share of padding.
        const double filled =
            std::min<double>(1920, static_cast<double>(std::min<std::size_t>(c.samples, 240000)) -
                                       static_cast<double>(last) * 1920);
        // This is the very last value of the prompt, so a wrong row length would show here.
        EXPECT_NEAR(voice.audioPrompt[last * 1024 + 1023], last / 100.0 * filled / 1920, 2e-3);
        EXPECT_NEAR(voice.audioPrompt[1024], 0.01, 1e-4);
    }
    // 23,999 samples are 0.99996 s, which the message rounds to 1.0s. The limit is therefore
    // applied to the unrounded length.
    EXPECT_EQ(
        failureOf([&] { cloner::cloneVoice(levelledAudio(23999), *encoder(), std::nullopt); }),
        "Processing failed: Audio too short for voice cloning: 1.0s (minimum 1.0s required)");
    EXPECT_EQ(
        failureOf([&] { cloner::cloneVoice(std::vector<float>{}, *encoder(), std::nullopt); }),
        "Processing failed: Audio too short for voice cloning: 0.0s (minimum 1.0s required)");
}

TEST_F(PocketTtsVoiceClonerTest, ReadsEveryOutputLayoutAndElementTypeByValue) {
    // 48,000 samples are exactly 25 frames, so no frame is mixed with padding.
    const auto audio = levelledAudio(48000);
    const auto reference = cloner::cloneVoice(
        audio, *encoder({.dataType = ml::MLMultiArrayDataType::float32}), std::nullopt);
    struct Case {
        const char* name;
        EncoderOptions options;
        double tolerance;
    };
    // The tolerance follows the element type: float16 rounds coarsely, float64 loses a little when
    // narrowed to float, and float32 must match the reference exactly, padded or not. The batch of
    // two must still give only the 25 frames of the reference.
    const std::vector<Case> cases = {
        {"float16", {.dataType = ml::MLMultiArrayDataType::float16}, 1e-3},
        {"padded float16", {.dataType = ml::MLMultiArrayDataType::float16, .padded = true}, 1e-3},
        {"padded float32", {.dataType = ml::MLMultiArrayDataType::float32, .padded = true}, 0},
        {"float64", {.dataType = ml::MLMultiArrayDataType::float64}, 1e-7},
        {"a batch of two",
         {.dataType = ml::MLMultiArrayDataType::float32, .shape = ml::MLShape{2, 125, 1024}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto voice = cloner::cloneVoice(audio, *encoder(c.options), std::nullopt);
        ASSERT_EQ(voice.audioPrompt.size(), reference.audioPrompt.size());
        // A step of 997 is just short of a frame's 1024 values, so each frame is sampled at least
        // once, each time in a different column.
        for (std::size_t i = 0; i < voice.audioPrompt.size(); i += 997) {
            EXPECT_NEAR(voice.audioPrompt[i], reference.audioPrompt[i], c.tolerance) << i;
        }
    }
    // Integers are read as numbers, never as the bits of a float.
    const auto integers =
        cloner::cloneVoice(std::vector<float>(48000, 3.0F),
                           *encoder({.dataType = ml::MLMultiArrayDataType::int32}), std::nullopt);
    // The constant input of 3 has a whole number as its mean, which an integer output can hold.
    // The bits of the integer 3 taken as a float would be about 4e-45.
    EXPECT_EQ(integers.audioPrompt.front(), 3.0F);
    EXPECT_EQ(integers.audioPrompt.back(), 3.0F);
}

TEST_F(PocketTtsVoiceClonerTest, RefusesEncoderOutputsOutsideTheContract) {
    // This audio keeps 25 frames, so the NaN placed in frame 7 lies among those that would go into
    // the voice.
    const auto audio = levelledAudio(48000);
    // Each refusal states what was found, so a wrong width, a wrong rank, an output without frames
    // and an absent output can be told apart.
    const std::vector<std::pair<EncoderOptions, std::string>> cases = {
        {{.width = 512},
         "Processing failed: Encoder conditioning frames hold 512 values, expected 1024"},
        {{.width = 2048},
         "Processing failed: Encoder conditioning frames hold 2048 values, expected 1024"},
        {{.shape = ml::MLShape{125, 1024}},
         "Processing failed: Encoder conditioning has shape [125, 1024], expected [1, frames, "
         "1024]"},
        {{.shape = ml::MLShape{1, 0, 1024}},
         "Processing failed: Encoder conditioning has shape [1, 0, 1024], expected [1, frames, "
         "1024]"},
        {{.nanFrame = 7},
         "Processing failed: Encoder conditioning holds a value that is not finite in frame 7"},
        {{.conditioningOutput = false},
         "Processing failed: Failed to get conditioning output from encoder"},
    };
    for (const auto& [options, message] : cases) {
        EXPECT_EQ(failureOf([&] { cloner::cloneVoice(audio, *encoder(options), std::nullopt); }),
                  message);
    }
}

// The expected values are worked out here by plain loops: a frame of 1024 values is reduced to 32
// latents by the first matrix and expanded to 1024 again by the second. Both are stored row by row
// with 32 columns, hence 32,768 values each.
TEST_F(PocketTtsVoiceClonerTest, ReprojectsEveryFrameThroughTheSpeakerProjection) {
    const auto audio = levelledAudio(48000);
    const auto model = encoder({.dataType = ml::MLMultiArrayDataType::float32});
    const auto plain = cloner::cloneVoice(audio, *model, std::nullopt);
    cloner::SpeakerProjection projection;
    // The patterns repeat every 5 and every 3 values, neither of which divides 32, so neighbouring
    // rows differ and a swapped row and column index would change the result.
    for (int i = 0; i < 32768; ++i) {
        projection.encoderRecoverPinv.push_back(static_cast<float>(i % 5) * 0.01F);
        projection.targetProj.push_back(static_cast<float>(i % 3) - 1.0F);
    }
    const auto projected = cloner::cloneVoice(audio, *model, projection);
    EXPECT_EQ(projected.promptLength, plain.promptLength);
    ASSERT_EQ(projected.audioPrompt.size(), plain.audioPrompt.size());
    // Only frames 0, 5, 10, 15 and 20 and every 101st output are checked; all of them would take
    // over 800 million multiplications in these loops.
    for (std::int64_t f = 0; f < plain.promptLength; f += 5) {
        for (int out = 0; out < 1024; out += 101) {
            double expected = 0;
            for (int k = 0; k < 32; ++k) {
                double latent = 0;
                for (int j = 0; j < 1024; ++j) {
                    latent +=
                        plain.audioPrompt[f * 1024 + j] * projection.encoderRecoverPinv[j * 32 + k];
                }
                expected += latent * projection.targetProj[out * 32 + k];
            }
            // The bound is absolute for small results and relative for large ones: it stays at
            // 1e-3 up to an expected value of 100 and reaches 2e-3 at 200.
            EXPECT_NEAR(projected.audioPrompt[f * 1024 + out], expected,
                        std::max(1e-3, std::abs(expected) * 1e-5))
                << f << "/" << out;
        }
    }

    auto shortMatrix = projection;
    // One value short, the matrix must be refused by its size before the multiplication would read
    // past its end.
    shortMatrix.targetProj.pop_back();
    EXPECT_EQ(failureOf([&] { cloner::cloneVoice(audio, *model, shortMatrix); }),
              "Processing failed: Speaker projection targetProj holds 32767 values, expected "
              "32768");
}

TEST_F(PocketTtsVoiceClonerTest, ClonesFromAnAudioFileAndWrapsItsFailures) {
    const auto model = encoder();
    const auto wav = folder_.write("speaker.wav", [] {
        const auto bytes = sonavex::AudioWAV::data(levelledAudio(48000), 24000, false);
        return std::string(bytes.begin(), bytes.end());
    }());
    // 48,000 samples at 24,000 Hz are two seconds, or 25 frames of 1920.
    EXPECT_EQ(cloner::cloneVoice(wav, *model, std::nullopt).promptLength, 25);

    // A WAV file without samples still has its header, so it is readable as audio and fails only
    // for being empty.
    const auto silentWav = [] {
        const auto bytes = sonavex::AudioWAV::data(std::vector<float>{}, 24000, false);
        return std::string(bytes.begin(), bytes.end());
    }();
    // The loader's own error text is placed inside the cloner's, which is why "Processing failed:"
    // appears twice.
    EXPECT_EQ(failureOf([&] {
                  cloner::cloneVoice(folder_.write("empty.wav", silentWav), *model, std::nullopt);
              }),
              "Processing failed: Failed to load audio file: Processing failed: Audio file "
              "contains no samples");
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, std::string>>{{"zero.wav", ""},
                                                          {"text.wav", "not audio at all"},
                                                          {"cut.wav", silentWav.substr(0, 20)}}) {
        const std::string message = failureOf(
            [&] { cloner::cloneVoice(folder_.write(name, bytes), *model, std::nullopt); });
        // Only the beginning is compared, since the rest depends on how reading the particular
        // file failed.
        EXPECT_TRUE(message.starts_with("Processing failed: Failed to load audio file: "))
            << message;
    }
}

// A voice cloned from someone's recording speaks as they do: its file is its owner's alone,
// whatever the umask would give a new file.
TEST_F(PocketTtsVoiceClonerTest, AVoiceFileIsReadableByItsOwnerAlone) {
    // Under this mask a new file would normally get 0644, so the 0600 expected below has to be set
    // by saveVoice itself.
    const testsupport::ScopedUmask mask(0022);
    const auto file = folder_ / "cloned.voice";
    cloner::saveVoice({std::vector<float>(1024, 0.5F), 1, std::nullopt}, file);
    EXPECT_EQ(testsupport::permissionsOf(file), 0600u);
}

TEST_F(PocketTtsVoiceClonerTest, VoiceFilesHoldOneToOneHundredTwentyFiveFrames) {
    sonavex::PocketTtsVoiceData voice{std::vector<float>(125 * 1024), 125, std::nullopt};
    for (std::size_t i = 0; i < voice.audioPrompt.size(); ++i) {
        // Halves up to 63,999.5 are exact in a float, so the voice read back can be compared with
        // ==.
        voice.audioPrompt[i] = static_cast<float>(i) * 0.5F;
    }
    const auto file = folder_ / "cloned.voice";
    cloner::saveVoice(voice, file);
    // 125 frames of 1024 floats of 4 bytes are 512,000 bytes: the file holds the values alone,
    // without a header.
    EXPECT_EQ(platform::files::fileSize(file), 512000);
    // The frame count is not stored, so loadVoice has to derive it from the size of the file.
    EXPECT_EQ(cloner::loadVoice(file), voice);

    // Bytes that do not fill a whole float are ignored: 4099 bytes hold 1024 floats and load as
    // one frame. 4100 bytes hold 1025 floats, which is no whole number of frames, and 3 bytes hold
    // none. An empty message marks a size that loads.
    const std::vector<std::pair<std::size_t, std::string>> sizes = {
        {4099, ""},
        {4096 * 3 + 2, ""},
        {0,
         "Processing failed: Invalid voice file size: 0 bytes (not divisible by embedding dim "
         "1024)"},
        {3,
         "Processing failed: Invalid voice file size: 3 bytes (not divisible by embedding dim "
         "1024)"},
        {4100,
         "Processing failed: Invalid voice file size: 4100 bytes (not divisible by "
         "embedding dim 1024)"},
        {126 * 4096, "Processing failed: Voice file too large: 126 frames (max 125)"},
    };
    for (const auto& [bytes, message] : sizes) {
        SCOPED_TRACE(bytes);
        const auto path = folder_.write("sized.voice", std::string(bytes, '\0'));
        if (message.empty()) {
            const auto loaded = cloner::loadVoice(path);
            // Whole division drops the spare bytes here too: 12,290 / 4096 is 3 frames.
            EXPECT_EQ(loaded.promptLength, static_cast<std::int64_t>(bytes / 4096));
            EXPECT_EQ(loaded.audioPrompt.size(), bytes / 4096 * 1024);
        } else {
            EXPECT_EQ(failureOf([&] { cloner::loadVoice(path); }), message);
        }
    }
}

}  // namespace
