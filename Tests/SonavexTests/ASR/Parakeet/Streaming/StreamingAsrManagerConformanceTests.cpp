// What every recognizer behind the streaming interface promises, checked on each of them over
// its scripted models.

#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/ASRError.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "TestSupport/ScriptedStreamingModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using sonavex::StreamingAsrManager;
using testsupport::streaming::EncoderLog;

platform::audio::PCMBuffer silence(
    std::size_t samples, std::uint32_t channels = 1,
    platform::audio::CommonFormat format = platform::audio::CommonFormat::float32) {
    const auto audioFormat = *platform::audio::AudioFormat::make(
        format, channels == 1 ? 16000 : 48000, channels, channels != 1);
    auto buffer =
        *platform::audio::PCMBuffer::make(audioFormat, static_cast<std::int64_t>(samples));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples));
    return buffer;
}

// A recognizer, the model folder it loads and the samples of one chunk; its encoder reports to
// the log.
struct Subject {
    std::shared_ptr<StreamingAsrManager> manager;
    std::function<void()> load;
    std::size_t chunkSamples = 0;
};

struct Recognizer {
    std::string name;
    std::function<Subject(const std::filesystem::path&, std::shared_ptr<EncoderLog>)> make;
};

const Recognizer recognizers[] = {
    {"EndOfUtterance",
     [](const std::filesystem::path& folder, std::shared_ptr<EncoderLog> log) {
         auto encoder = testsupport::streaming::eouEncoderFor(129, 16, 17);
         encoder.log = std::move(log);
         testsupport::streaming::writeEouModelFolder(folder, {.encoder = encoder});
         auto manager = std::make_shared<sonavex::StreamingEouAsrManager>(
             platform::ml::MLModelConfiguration{}, sonavex::StreamingChunkSize::ms1280);
         return Subject{manager, [manager, folder] { manager->loadModels(folder); }, 20480};
     }},
    {"EnglishTransducer",
     [](const std::filesystem::path& folder, std::shared_ptr<EncoderLog> log) {
         testsupport::streaming::NemotronModelFolderOptions options;
         options.encoder.log = std::move(log);
         testsupport::streaming::writeNemotronModelFolder(folder, options);
         auto manager = std::make_shared<sonavex::StreamingNemotronAsrManager>();
         return Subject{manager, [manager, folder] { manager->loadModels(folder); }, 35840};
     }},
};

class StreamingAsrManagerConformanceTest : public ::testing::TestWithParam<Recognizer> {
  protected:
    StreamingAsrManagerConformanceTest() : subject(GetParam().make(folder.path(), log)) {}

    // Loads the models, keeping apart the load-time encoder calls (the English transducer
    // probes its encoder).
    void load() {
        const auto before = log->calls().size();
        subject.load();
        probes += log->calls().size() - before;
    }

    // Windows or chunks decoded.
    std::size_t decoded() const { return log->calls().size() - probes; }

    testsupport::TemporaryDirectory folder;
    std::shared_ptr<EncoderLog> log = std::make_shared<EncoderLog>();
    Subject subject;
    std::size_t probes = 0;
};

TEST_P(StreamingAsrManagerConformanceTest, ACompleteChunkBeforeLoadingFailsNotInitialized) {
    auto& manager = *subject.manager;
    manager.appendAudio(silence(subject.chunkSamples));
    try {
        manager.processBufferedAudio();
        ADD_FAILURE() << "decoded without models";
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::notInitialized);
    }
}

TEST_P(StreamingAsrManagerConformanceTest, ARefusedBufferAndLessThanAChunkLeaveTheSamplesBuffered) {
    load();
    auto& manager = *subject.manager;
    manager.appendAudio(silence(subject.chunkSamples - 1));
    manager.processBufferedAudio();
    EXPECT_EQ(decoded(), 0u);
    // Three channels of 16-bit samples: the converter refuses them.
    EXPECT_THROW(manager.appendAudio(silence(960, 3, platform::audio::CommonFormat::int16)),
                 std::exception);
    manager.appendAudio(silence(1));
    manager.processBufferedAudio();
    EXPECT_EQ(decoded(), 1u);
}

TEST_P(StreamingAsrManagerConformanceTest, ResetKeepsTheModelsAndCleanupNeedsANewLoad) {
    load();
    auto& manager = *subject.manager;
    manager.appendAudio(silence(subject.chunkSamples));
    manager.processBufferedAudio();
    manager.reset();
    manager.appendAudio(silence(subject.chunkSamples));
    manager.processBufferedAudio();
    EXPECT_EQ(decoded(), 2u);

    manager.cleanup();
    manager.appendAudio(silence(subject.chunkSamples));
    EXPECT_THROW(manager.processBufferedAudio(), sonavex::ASRError);
    load();
    manager.appendAudio(silence(subject.chunkSamples));
    manager.processBufferedAudio();
    EXPECT_GE(decoded(), 3u);
    EXPECT_FALSE(manager.displayName().empty());
}

INSTANTIATE_TEST_SUITE_P(Recognizers, StreamingAsrManagerConformanceTest,
                         ::testing::ValuesIn(recognizers),
                         [](const auto& parameter) { return parameter.param.name; });

}  // namespace
