// What every recognizer behind the streaming interface promises, checked on each variant the
// factory builds, over its scripted models published on a loopback model hub and loaded as a
// caller loads them.

#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"
#include "Sonavex/Shared/ASRError.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "TestSupport/ScriptedStreamingModels.h"
#include "TestSupport/ScriptedUnifiedModels.h"

namespace sonavex::tests {
namespace {

// A channel count of 1 gives 16 kHz and any other 48 kHz, so the `samples` of mono buffers add up
// directly to `chunkSamples`. No sample is written here: the tests count encoder calls and do not
// look at the text.
platform::audio::PCMBuffer silentBuffer(
    std::size_t samples, std::uint32_t channels = 1,
    platform::audio::CommonFormat format = platform::audio::CommonFormat::float32) {
    const auto audioFormat = *platform::audio::AudioFormat::make(
        format, channels == 1 ? 16000 : 48000, channels, channels != 1);
    auto buffer =
        *platform::audio::PCMBuffer::make(audioFormat, static_cast<std::int64_t>(samples));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples));
    return buffer;
}

class StreamingAsrManagerConformanceTest
    : public ModelHubFixture,
      public ::testing::WithParamInterface<StreamingModelVariant> {
  protected:
    // The logs and `chunkSamples` have their initial values before this body runs, so publish()
    // can hand the logs to the scripted encoders and its chunk length is not overwritten. Nothing
    // is loaded until a test calls load().
    StreamingAsrManagerConformanceTest() : manager(createManager(GetParam())) { publish(); }

    // The variant's models on the hub, with an encoder that counts its calls.
    void publish() {
        const Repo repository = repo(GetParam());
        std::filesystem::path folder = served.path() / std::string(remotePath(repository));
        if (const auto inside = subPath(repository)) {
            folder /= std::string(*inside);
        }
        if (const auto size = eouChunkSize(GetParam())) {
            // Taken from the size's own figures so that the script fits the recognizer: ms160
            // gives 17 mel frames, a pre-cache of 16 and 2 + 1 = 3 output frames.
            auto encoder = testsupport::streaming::eouEncoderFor(
                melFrames(*size), preCacheSize(*size), validOutputLen(*size) + 1);
            encoder.log = streamingLog;
            testsupport::streaming::writeEouModelFolder(folder, {.encoder = encoder});
            // Qualified because the member of the same name hides the function here.
            chunkSamples = static_cast<std::size_t>(sonavex::chunkSamples(*size));
        } else if (const auto nemotronSize = nemotronChunkSize(GetParam())) {
            // The script and the metadata must agree, so both derive from this length. For 560 ms:
            // 56 chunk mel frames, 56 + 9 = 65 in total, 560 / 80 = 7 output frames and, at 16
            // samples a millisecond, 8960 samples.
            const int milliseconds = rawValue(*nemotronSize);
            testsupport::streaming::NemotronModelFolderOptions options;
            options.encoder.log = streamingLog;
            options.encoder.totalMelFrames = milliseconds / 10 + 9;
            options.encoder.outputFrames = milliseconds / 80;
            options.metadata = "{\"chunk_ms\": " + std::to_string(milliseconds) +
                               ", \"chunk_mel_frames\": " + std::to_string(milliseconds / 10) +
                               ", \"total_mel_frames\": " + std::to_string(milliseconds / 10 + 9) +
                               "}";
            options.fused = true;
            testsupport::streaming::writeNemotronModelFolder(folder, options);
            platform::ml::writeProgrammaticModelFolder(folder / "preprocessor.mlmodelc",
                                                       loadableModel);
            chunkSamples = static_cast<std::size_t>(milliseconds) * 16;
        } else {
            // The unified variants share one repository, so its folder holds the four streaming
            // layouts and the offline one whichever variant runs.
            testsupport::unified::writeUnifiedModelFolder(
                folder, {.streamingSuffixes = {"70_13_13", "70_7_7", "70_2_2", "70_7_1"},
                         .offline = true,
                         .encoder = {.log = unifiedLog}});
            const auto layout = unifiedConfig(GetParam());
            // A streaming recognizer's first window holds its look-ahead too; the offline one
            // decodes nothing before finish().
            chunkSamples =
                layout ? static_cast<std::size_t>(layout->chunkSamples() + layout->rightSamples())
                       : 16000;
        }
    }

    bool wholeRecording() const {
        return GetParam() == StreamingModelVariant::parakeetUnifiedOffline15s;
    }

    // What decodes a complete chunk: processing for the streaming recognizers, finishing for
    // the one that transcribes whole recordings.
    void decode() {
        if (wholeRecording()) {
            manager->finish();
        } else {
            manager->processBufferedAudio();
        }
    }

    // publish() wires just one of the two logs into the models it writes; the other stays empty,
    // so the sum needs no test of the family.
    std::size_t encoderCalls() const {
        return streamingLog->calls().size() + unifiedLog->calls().size();
    }

    // Loads the models, keeping apart the load-time encoder calls (the English transducer
    // probes its encoder).
    void load() {
        // Added up, not assigned, because a test may load twice. With one probe per load, a load,
        // two decodes and another load make 4 calls with `probes` at 2; one more decode gives 5 -
        // 2 = 3 decoded.
        const auto before = encoderCalls();
        manager->loadModels();
        probes += encoderCalls() - before;
    }

    // Windows or chunks decoded.
    std::size_t decoded() const { return encoderCalls() - probes; }

    std::shared_ptr<testsupport::streaming::EncoderLog> streamingLog =
        std::make_shared<testsupport::streaming::EncoderLog>();
    std::shared_ptr<testsupport::unified::EncoderLog> unifiedLog =
        std::make_shared<testsupport::unified::EncoderLog>();
    std::shared_ptr<StreamingAsrManager> manager;
    std::size_t chunkSamples = 0;
    std::size_t probes = 0;
};

TEST_P(StreamingAsrManagerConformanceTest, ACompleteChunkBeforeLoadingFailsNotInitialized) {
    manager->appendAudio(silentBuffer(chunkSamples));
    // Caught by hand so that the case inside the error can be compared. An exception of another
    // type escapes and fails the test.
    try {
        decode();
        ADD_FAILURE() << "decoded without models";
    } catch (const ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRError::Case::notInitialized);
    }
}

TEST_P(StreamingAsrManagerConformanceTest, ARefusedBufferAndLessThanAChunkLeaveTheSamplesBuffered) {
    load();
    manager->appendAudio(silentBuffer(chunkSamples - 1));
    // Called directly because decode() would finish the offline variant, and finishing is what
    // makes it decode.
    manager->processBufferedAudio();
    EXPECT_EQ(decoded(), 0u);
    // Three channels of 16-bit samples: the converter refuses them.
    EXPECT_THROW(manager->appendAudio(silentBuffer(960, 3, platform::audio::CommonFormat::int16)),
                 std::exception);
    // The one missing sample: 2559 + 1 = 2560 for the 160 ms end-of-utterance variant. Had the
    // refused buffer cost the samples already held, that window would stay incomplete.
    manager->appendAudio(silentBuffer(1));
    decode();
    EXPECT_EQ(decoded(), 1u);
}

TEST_P(StreamingAsrManagerConformanceTest, ResetKeepsTheModelsAndCleanupNeedsANewLoad) {
    load();
    manager->appendAudio(silentBuffer(chunkSamples));
    decode();
    manager->reset();
    manager->appendAudio(silentBuffer(chunkSamples));
    decode();
    // Two decodes after a single load, so the reset between them kept the models.
    EXPECT_EQ(decoded(), 2u);

    manager->cleanup();
    manager->appendAudio(silentBuffer(chunkSamples));
    EXPECT_THROW(decode(), ASRError);
    load();
    manager->appendAudio(silentBuffer(chunkSamples));
    decode();
    // A lower bound, since the chunk appended before the failing decode may still be buffered and
    // be decoded along with the new one.
    EXPECT_GE(decoded(), 3u);
    // Each recognizer names its own chunking (the 320 ms end-of-utterance one by its 630 ms
    // window), under its family's model name.
    const std::string_view variantName = displayName(GetParam());
    EXPECT_THAT(manager->displayName(),
                ::testing::StartsWith(std::string(variantName.substr(0, variantName.find('(')))));
}

INSTANTIATE_TEST_SUITE_P(Variants, StreamingAsrManagerConformanceTest,
                         ::testing::ValuesIn(allCases<StreamingModelVariant>()),
                         [](const auto& parameter) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "parakeet-eou-160ms" becomes "parakeeteou160ms".
                             std::string name(toString(parameter.param));
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace sonavex::tests
