// The streaming recognizers' models fetched from a loopback model hub into the engine's model
// cache, as a first use does, and loaded again from a damaged cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "SonavexTestSupport/ModelHubFixture.h"
#include "SonavexTests/ASR/Parakeet/Streaming/StreamingScripts.h"
#include "TestSupport/ScriptedStreamingModels.h"

namespace sonavex::tests {
namespace {

using streamingtest::silence;
using testsupport::parakeet::JointAnswer;
using testsupport::parakeet::JointQuery;

// Dereferences the sub-path unchecked, so it may be called only for a repository that has one, as
// both used below do.
std::filesystem::path servedFolder(const std::filesystem::path& served, Repo repository) {
    return served / std::string(remotePath(repository)) / std::string(*subPath(repository));
}

class StreamingModelsHubTest : public ModelHubFixture {};

TEST_F(StreamingModelsHubTest, EndOfUtteranceModelsAreFetchedUnderTheDoubledRoot) {
    testsupport::streaming::writeEouModelFolder(
        servedFolder(served.path(), Repo::parakeetEou160),
        {.encoder = testsupport::streaming::eouEncoderFor(17, 16, 3),
         .script =
             [](const JointQuery& query) {
                 // Answers 5 on frame 0 until 5 is the last token, then 1026, which adds no text.
                 // Without the check on the last token the same frame would go on answering 5.
                 return JointAnswer{.token = query.frame == 0 && query.lastToken != 5 ? 5 : 1026};
             },
         .vocabulary = {{5, "\xE2\x96\x81hello"}}});
    StreamingEouAsrManager manager;
    ProgressLog progress;
    manager.loadModels(std::nullopt, std::nullopt, progress.handler());
    EXPECT_FALSE(progress.values.empty());
    EXPECT_TRUE(platform::files::fileExists(models() / "parakeet-eou-streaming" /
                                            "parakeet-eou-streaming" / "160ms" / "vocab.json"));
    // Exactly one 160 ms window, enough for the scripted word to be heard once.
    manager.appendAudio(silence(2560));
    manager.processBufferedAudio();
    EXPECT_EQ(manager.getPartialTranscript(), "hello");

    // Loaded again: nothing more is fetched.
    const auto requests = hub.requests().size();
    // A new recognizer holds nothing from the first, so an unchanged request count means that its
    // models came from the cache on disk.
    StreamingEouAsrManager again;
    again.loadModels();
    EXPECT_EQ(hub.requests().size(), requests);
}

TEST_F(StreamingModelsHubTest, EnglishModelsWithTheirNestedEncoderRecoverFromADamagedCache) {
    testsupport::streaming::NemotronModelFolderOptions options;
    // Has to match the encoder script below: 560 / 10 = 56 chunk mel frames, 56 + 9 = 65 in total
    // and 560 / 80 = 7 output frames.
    options.metadata = R"({"chunk_ms": 560, "chunk_mel_frames": 56, "total_mel_frames": 65})";
    options.encoder.totalMelFrames = 65;
    options.encoder.outputFrames = 7;
    options.vocabulary = {{5, "\xE2\x96\x81hello"}};
    // The repository holds the fused network and a preprocessor too.
    options.fused = true;
    testsupport::streaming::writeNemotronModelFolder(
        servedFolder(served.path(), Repo::nemotronStreaming560), options);
    platform::ml::writeProgrammaticModelFolder(
        servedFolder(served.path(), Repo::nemotronStreaming560) / "preprocessor.mlmodelc",
        loadableModel);

    StreamingNemotronAsrManager first(std::nullopt, NemotronChunkSize::ms560);
    first.loadModels();
    // Before loading the name would say 2240ms; 560ms shows that the fetched metadata was read.
    EXPECT_EQ(first.displayName(), "Nemotron 0.6B (560ms)");
    const auto encoder = cacheFolder(Repo::nemotronStreaming560) / "encoder" /
                         "encoder_int8.mlmodelc" / "coremldata.bin";
    ASSERT_TRUE(platform::files::fileExists(encoder));

    // A damaged encoder fails the first load; the hub removes the folder, fetches it again
    // and the second load succeeds.
    platform::files::writeAtomically(encoder, "not a model");
    // The damaged file is still present, so looking for missing files would not reveal the damage;
    // it shows when the model is loaded.
    StreamingNemotronAsrManager second(std::nullopt, NemotronChunkSize::ms560);
    second.loadModels();
    // Ties the success to the recovery path: without this line a load that never noticed the
    // damage would pass too.
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_EQ(second.displayName(), "Nemotron 0.6B (560ms)");
    // One full chunk, 560 ms x 16 samples, so the refetched encoder really runs. The script hears
    // no word in it, hence the empty text.
    second.appendAudio(silence(8960));
    second.processBufferedAudio();
    EXPECT_EQ(second.getPartialTranscript(), "");
}

}  // namespace
}  // namespace sonavex::tests
