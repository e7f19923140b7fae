// The transcriber over the real engine: a dictation model that is not on the machine is
// listed and downloaded from a loopback model hub, loaded through the engine's recovering
// loader, installed in the batch recognizer, warmed, and transcribes a part to the text its
// scripted models spell. With a vocabulary, the keyword-spotting CTC models come from the same
// hub, and a term they hear replaces the word the transducer misheard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModelVersion.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/Repo.h"
#include "SonavexTestSupport/ParakeetModelFolders.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKitTests/ScriptedTranscriberEngine.h"
#include "TestSupport/CtcModelFolders.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::kit {
namespace {

using namespace testsupport::parakeet;
using State = TranscriberLoadState;

const std::string mark = "\xE2\x96\x81";

JointAnswer token(int id, int duration = 1) {
    return {.token = id, .probability = 0.9f, .duration = duration};
}

// "Hello world." from four tokens at encoder frames 2, 3, 5 and 6, each after the one before.
JointScript helloWorld(sonavex::AsrModelVersion version) {
    const int blank = sonavex::blankId(version);
    return answersByFrameAndLastToken(
        {{{2, blank}, token(5)}, {{3, 5}, token(6, 2)}, {{5, 6}, token(7)}, {{6, 7}, token(8)}},
        token(blank));
}

// Alternating samples: audible at any level the recognizer checks for.
std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        samples[index] = index % 2 == 0 ? 0.1f : -0.1f;
    }
    return samples;
}

// A loopback hub reached through "REGISTRY_URL" and an Application Support folder of the
// test's own, so that the engine's models folder starts empty. The engine's waits run on a
// manual clock that nothing advances: no retry or stall wait ever passes.
class TranscriberEndToEndTest : public ::testing::Test {
  protected:
    TranscriberEndToEndTest() {
        platform::time::setCurrentClock(clock);
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    }

    void publish(sonavex::AsrModelVersion version) {
        writeParakeetModelFolder(
            served / std::string(sonavex::remotePath(sonavex::repo(version))), version,
            {.vocabulary =
                 sonavex::TokenVocabulary{
                     {5, mark + "Hel"}, {6, "lo"}, {7, mark + "world"}, {8, "."}},
             .script = helloWorld(version)});
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
};

TEST_F(TranscriberEndToEndTest, AMissingModelDownloadsLoadsWarmsAndTranscribes) {
    const SpeechModel model = SpeechModel::ultra;
    publish(model.asrVersion());
    ASSERT_FALSE(model.isDownloaded());

    Transcriber transcriber;
    testing::ProgressLog progress;
    transcriber.load(model, progress.callback());

    const auto states = progress.states();
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), State::downloading(0));
    EXPECT_THAT(std::vector<State>(states.end() - 2, states.end()),
                ::testing::ElementsAre(State::warming(), State::ready()));
    bool compiled = false;
    for (auto state = states.begin() + 1; state != states.end() - 2; ++state) {
        const auto kind = state->stateCase();
        EXPECT_TRUE(kind == State::Case::downloading || kind == State::Case::compiling);
        EXPECT_GE(state->fraction(), 0.0);
        EXPECT_LE(state->fraction(), 1.0);
        compiled = compiled || kind == State::Case::compiling;
    }
    EXPECT_TRUE(compiled) << "the engine's model loading shows as compiling";
    EXPECT_TRUE(model.isDownloaded());
    EXPECT_GT(model.bytesOnDisk(), 0);
    EXPECT_EQ(transcriber.currentModel(), model);

    const auto output = transcriber.transcribe(tone(12000));
    EXPECT_EQ(output.model, model);
    EXPECT_EQ(output.rawText, "Hello world.");
    EXPECT_EQ(output.text, "Hello world.");
    EXPECT_DOUBLE_EQ(output.audioSeconds, 0.75);

    const auto requestsBefore = hub.requests().size();
    testing::ProgressLog again;
    transcriber.load(model, again.callback());
    EXPECT_THAT(again.states(), ::testing::ElementsAre(State::ready()));
    EXPECT_EQ(hub.requests().size(), requestsBefore);
}

TEST_F(TranscriberEndToEndTest, AModelTheHubLacksFailsWithTheEnginesErrorAndChangesNothing) {
    publish(sonavex::AsrModelVersion::ultra);
    Transcriber transcriber;
    testing::ProgressLog ignored;
    transcriber.load(SpeechModel::ultra, ignored.callback());

    testing::ProgressLog progress;
    std::string engineError;
    try {
        transcriber.load(SpeechModel::v2, progress.callback());
        ADD_FAILURE() << "a model the hub lacks loaded";
    } catch (const std::exception& error) {
        engineError = error.what();
    }
    // What the engine itself says when asked for the same download.
    try {
        sonavex::AsrModels::download(std::nullopt, false, sonavex::AsrModelVersion::v2,
                                     sonavex::ParakeetEncoderPrecision::int8, {});
        ADD_FAILURE() << "the engine downloaded a model the hub lacks";
    } catch (const std::exception& error) {
        EXPECT_EQ(engineError, error.what());
    }
    for (const auto& state : progress.states()) {
        EXPECT_NE(state.stateCase(), State::Case::warming);
        EXPECT_NE(state.stateCase(), State::Case::ready);
    }
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::ultra));
    EXPECT_EQ(transcriber.transcribe(tone(16000)).text, "Hello world.");
}

// "Selda met us" in three seconds, the words at encoder frames 10, 16 and 22, one token each.
enum Word { selda = 100, met, us };

JointScript seldaMetUs(sonavex::AsrModelVersion version) {
    const int blank = sonavex::blankId(version);
    return answersByFrameAndLastToken(
        {{{10, blank}, token(selda)}, {{16, selda}, token(met)}, {{22, met}, token(us)}},
        token(blank));
}

// The CTC pieces: "<unk>", the word boundary, a to z, "'", then numbered ones. The engine
// compares words lower-cased, so a lower-case word is all the CTC models need to hear.
std::vector<int> ctcPieces(const std::string& word) {
    std::vector<int> ids = {1};
    for (const char letter : word) {
        ids.push_back(2 + (letter - 'a'));
    }
    return ids;
}

// The transducer of v2 hears "Selda met us"; the CTC models hear `word` one piece per frame
// from frame 8, where the transducer heard "Selda", and the blank everywhere else. A
// transcriber over the real engine loads the model, takes the vocabulary "Zelda" and
// transcribes the three seconds.
class TranscriberBoostingEndToEndTest : public TranscriberEndToEndTest {
  protected:
    TranscriptionOutput transcribeWithCtcHearing(const std::string& word) {
        const auto version = model.asrVersion();
        writeParakeetModelFolder(served / std::string(sonavex::remotePath(sonavex::repo(version))),
                                 version,
                                 {.vocabulary = sonavex::TokenVocabulary{{selda, mark + "Selda"},
                                                                         {met, mark + "met"},
                                                                         {us, mark + "us"}},
                                  .script = seldaMetUs(version)});
        const int blank = testsupport::ctc::defaultClasses - 1;
        testsupport::ctc::writeCtcModelFolder(
            served /
                std::string(sonavex::remotePath(sonavex::repo(sonavex::CtcModelVariant::ctc110m))),
            {.encoder = {.script = [heard = ctcPieces(word),
                                    blank](const testsupport::ctc::EncoderQuery& query) {
                 std::vector<float> row(testsupport::ctc::defaultClasses, 0.0f);
                 const auto index = static_cast<std::size_t>(query.frame - 8);
                 row[static_cast<std::size_t>(
                     query.frame >= 8 && index < heard.size() ? heard[index] : blank)] = 200.0f;
                 return row;
             }}});

        Transcriber transcriber;
        testing::ProgressLog progress;
        transcriber.load(model, progress.callback());
        EXPECT_EQ(progress.states().back(), State::ready());
        EXPECT_EQ(transcriber.transcribe(tone(48000)).text, "Selda met us")
            << "without a vocabulary";

        transcriber.setVocabulary({VocabularyEntry("Zelda", {}, false)});
        EXPECT_TRUE(transcriber.isBoosting());
        EXPECT_THAT(capture.messages("transcriber"),
                    ::testing::Contains("Vocabulary boosting on for 1 term(s)"));
        EXPECT_TRUE(sonavex::CtcModels::modelsExist(
            sonavex::CtcModels::defaultCacheDirectory(sonavex::CtcModelVariant::ctc110m)))
            << "the CTC models were fetched into the model cache";
        return transcriber.transcribe(tone(48000));
    }

    const SpeechModel model = SpeechModel::v2;
    const testsupport::ScopedEnvironmentVariable delay{"TDT_EMISSION_DELAY_FRAMES", std::nullopt};
    const testsupport::ScopedEnvironmentVariable exponent{"SONVX_CBW_TAPER_EXP", std::nullopt};
    platform::log::ScopedLogCapture capture;
};

TEST_F(TranscriberBoostingEndToEndTest, ATermTheCtcModelsHearReplacesTheMisheardWord) {
    const auto output = transcribeWithCtcHearing("zelda");
    EXPECT_EQ(output.rawText, "Selda met us");
    EXPECT_EQ(output.text, "Zelda met us");
    EXPECT_THAT(output.boostedTerms, ::testing::ElementsAre("Zelda"));
}

TEST_F(TranscriberBoostingEndToEndTest, AWordTheCtcModelsHearAsTranscribedStays) {
    const auto output = transcribeWithCtcHearing("selda");
    EXPECT_EQ(output.text, "Selda met us");
    EXPECT_THAT(output.boostedTerms, ::testing::IsEmpty());
}

}  // namespace
}  // namespace talvoro::kit
