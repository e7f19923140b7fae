// Vocabulary boosting in the unified recognizers: the scripted CTC models, published on the
// loopback hub, hear the user's term during a long burst where the unified models hear a near
// miss. The streaming recognizer rescores its text in segments of about 15 s (and the rest at
// finish), only over audio it still keeps; the offline one rescores the whole recording.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"
#include "SonavexTests/ASR/Parakeet/Unified/UnifiedHarness.h"

namespace unifiedtest {
namespace {

using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CustomVocabularyContext;
using sonavex::UnifiedEncoderPrecision;

// The CTC pieces of "▁kalvaine": "▁", then the letters from id 2 on.
std::vector<int> termPieces() {
    std::vector<int> pieces = {1};
    for (const char letter : std::string("kalvaine")) {
        pieces.push_back(2 + (letter - 'a'));
    }
    return pieces;
}
// A near miss lasts one CTC frame per piece of the term.
const auto termFrames = static_cast<std::int64_t>(termPieces().size());

// The CTC model hears the term's pieces, one a frame, from the start of every loud run (the
// quiet bursts of the other words stay below its threshold).
testsupport::ctc::EncoderScript hearsTheTermInLongBursts() {
    struct State {
        std::mutex mutex;
        int window = -1;
        int runStart = 0;
        int lastLoud = -2;
    };
    auto state = std::make_shared<State>();
    return [state](const testsupport::ctc::EncoderQuery& query) {
        std::lock_guard lock(state->mutex);
        if (query.window != state->window) {
            state->window = query.window;
            state->lastLoud = -2;
        }
        std::vector<float> row(testsupport::ctc::defaultClasses, 0.0f);
        int heard = testsupport::ctc::defaultClasses - 1;
        if (query.level > 0.2f) {
            if (state->lastLoud != query.frame - 1) {
                state->runStart = query.frame;
            }
            state->lastLoud = query.frame;
            const auto piece = static_cast<std::size_t>(query.frame - state->runStart);
            if (piece < termPieces().size()) {
                heard = termPieces()[piece];
            }
        }
        row[static_cast<std::size_t>(heard)] = 200.0f;
        return row;
    };
}

// Quiet words on `words` and loud near misses on `nearMisses`, in global encoder frames.
std::vector<float> speech(std::int64_t samples, const std::vector<int>& words,
                          const std::vector<int>& nearMisses) {
    std::vector<float> audio(static_cast<std::size_t>(samples), 0.0f);
    for (const int frame : words) {
        addBurst(audio, frame, 1, 0.1);
    }
    for (const int frame : nearMisses) {
        addBurst(audio, frame, termFrames, 0.5);
    }
    return audio;
}

class UnifiedBoostingTest : public sonavex::tests::CtcHubFixture {
  protected:
    CtcModels ctcModels() {
        publish(CtcModelVariant::ctc110m, {.encoder = {.script = hearsTheTermInLongBursts()}});
        return CtcModels::load(CtcModels::download(std::nullopt, CtcModelVariant::ctc110m),
                               CtcModelVariant::ctc110m);
    }

    static CustomVocabularyContext kalvaine() {
        CustomVocabularyContext vocabulary;
        vocabulary.terms.emplace_back("Kalvaine");
        return vocabulary;
    }

    // The unified models hear the events in order as these words.
    void writeModels(const std::vector<std::string>& words, bool offline = false) {
        testsupport::unified::ModelFolderOptions options;
        options.streamingSuffixes = {"70_13_13", "70_2_2"};
        options.offline = offline;
        options.script = hearsEvents();
        for (std::size_t i = 0; i < words.size(); ++i) {
            options.vocabulary[5 + static_cast<int>(i)] = wordMark + words[i];
        }
        testsupport::unified::writeUnifiedModelFolder(models.path(), options);
    }

    std::unique_ptr<sonavex::StreamingUnifiedAsrManager> streaming(sonavex::UnifiedConfig config) {
        auto manager = std::make_unique<sonavex::StreamingUnifiedAsrManager>(
            std::nullopt, config, UnifiedEncoderPrecision::int8);
        manager->loadModels(models.path());
        return manager;
    }

    testsupport::TemporaryDirectory models;
};

TEST_F(UnifiedBoostingTest, AShortStreamIsRescoredWholeAtFinish) {
    writeModels({"the", "kalvain", "said"});
    auto manager = streaming(layout(13, 13));
    manager->configureVocabularyBoosting(kalvaine(), ctcModels());
    EXPECT_TRUE(loggedIn("UnifiedStreaming", "Vocabulary boosting configured with 1 terms"));
    std::vector<std::string> partials;
    manager->setPartialTranscriptCallback(
        [&](const std::string& text) { partials.push_back(text); });
    stream(*manager, speech(10 * 16000, {10, 60}, {30}));
    EXPECT_EQ(manager->getPartialTranscript(), "the kalvain said");
    EXPECT_EQ(manager->finish(), "the Kalvaine said");
    ASSERT_FALSE(partials.empty());
    EXPECT_EQ(partials.back(), "the Kalvaine said");
    // The timings stay those of the tokens heard.
    const auto timings = manager->consumeTokenTimings();
    ASSERT_EQ(timings.size(), 3u);
    EXPECT_EQ(timings[1].token, " kalvain");
}

TEST_F(UnifiedBoostingTest, ALongStreamIsRescoredInSegmentsCutAtWordStarts) {
    writeModels({"the", "kalvain", "said", "the", "kalvain", "said"});
    const auto config = layout(2, 2);
    auto manager = streaming(config);
    manager->configureVocabularyBoosting(kalvaine(), ctcModels());
    const auto audio = speech(40 * 16000, {10, 60, 250, 300}, {30, 270});
    std::int64_t most = 0;
    std::string at18s;
    for (std::size_t at = 0; at < audio.size(); at += 3200) {
        manager->appendAudio(monoBuffer(std::span(audio).subspan(at, 3200)));
        manager->processBufferedAudio();
        most = std::max(most, manager->retainedRescoringSamples());
        if (at == 18 * 16000) {
            at18s = manager->getPartialTranscript();
        }
    }
    // The first segment was rescored once 15 s had gathered, before the stream ended.
    EXPECT_EQ(at18s, "the Kalvaine said");
    EXPECT_EQ(manager->finish(), "the Kalvaine said the Kalvaine said");
    // Rescoring audio reaches back at most to a second before the first word not yet rescored.
    EXPECT_LE(most, 17 * 16000 + 3200);
}

TEST_F(UnifiedBoostingTest, AWordFollowedByALongSilenceIsRescoredWithoutKeepingTheSilence) {
    // One word, then nothing but silence: no later word start ever cuts a segment.
    writeModels({"kalvain"});
    auto manager = streaming(layout(2, 2));
    manager->configureVocabularyBoosting(kalvaine(), ctcModels());
    const auto audio = speech(60 * 16000, {}, {30});
    std::int64_t most = 0;
    std::string at30s;
    for (std::size_t at = 0; at < audio.size(); at += 3200) {
        manager->appendAudio(monoBuffer(std::span(audio).subspan(at, 3200)));
        manager->processBufferedAudio();
        most = std::max(most, manager->retainedRescoringSamples());
        if (at == 30 * 16000) {
            at30s = manager->getPartialTranscript();
        }
    }
    // Rescored once a segment's length of silence followed it, long before the stream ended.
    EXPECT_EQ(at30s, "Kalvaine");
    EXPECT_EQ(manager->finish(), "Kalvaine");
    // The word's audio from its pre-roll on, and 15 s after it, at most.
    EXPECT_LE(most, 18 * 16000);
}

TEST_F(UnifiedBoostingTest, BoostingConfiguredMidStreamRescoresOnlyAudioThatFollows) {
    // The near miss on frame 15 is look-ahead of the first window when boosting starts: the
    // segment that holds it is passed on unrescored, the later near miss in it too.
    writeModels({"the", "kalvain", "said", "kalvain"});
    const auto audio = speech(10 * 16000, {3, 40}, {15, 60});
    auto manager = streaming(layout(13, 13));
    stream(*manager, std::span(audio).first(33280));
    EXPECT_EQ(manager->getPartialTranscript(), "the");
    manager->configureVocabularyBoosting(kalvaine(), ctcModels());
    EXPECT_EQ(manager->getPartialTranscript(), "the");
    stream(*manager, std::span(audio).subspan(33280));
    EXPECT_EQ(manager->finish(), "the kalvain said kalvain");

    // Boosting from the start rescores both.
    writeModels({"the", "kalvain", "said", "kalvain"});
    auto fromStart = streaming(layout(13, 13));
    fromStart->configureVocabularyBoosting(kalvaine(), ctcModels());
    stream(*fromStart, audio);
    EXPECT_EQ(fromStart->finish(), "the Kalvaine said Kalvaine");
}

TEST_F(UnifiedBoostingTest, TheOfflineRecognizerRescoresTheWholeRecording) {
    writeModels({"the", "kalvain", "said", "the", "kalvain", "said"}, true);
    sonavex::UnifiedAsrManager manager(std::nullopt, layout(13, 13), UnifiedEncoderPrecision::int8);
    manager.loadModels(models.path());
    manager.configureVocabularyBoosting(kalvaine(), ctcModels());
    const auto audio = speech(10 * 16000, {10, 60}, {30});
    EXPECT_EQ(manager.transcribe(audio), "the Kalvaine said");
    const auto result = manager.transcribeWithTimings(audio);
    EXPECT_EQ(result.text, "the Kalvaine said");
    ASSERT_EQ(result.tokenTimings.size(), 3u);
    EXPECT_EQ(result.tokenTimings[1].token, " kalvain");
}

}  // namespace
}  // namespace unifiedtest
