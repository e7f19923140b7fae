// The transcriber over the real engine and the speech models' ONNX exports, as this platform
// runs them: a dictation model that is not on the machine is listed and downloaded from a
// loopback model hub, loaded through the engine's recovering loader, installed in the batch
// recognizer, warmed, and transcribes a part. The exports are stand-ins with the real ones'
// files and tensors that hear tone speech (SonavexTestSupport/StandInSpeech.h). With a
// vocabulary, the keyword spotter's CTC export comes from the same hub, and a term it hears
// replaces the word the transducer misheard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Time/ManualClock.h"
#include "Sonavex/ASR/Parakeet/OnnxExports/ParakeetExportModels.h"
#include "SonavexTestSupport/StandInSpeech.h"
#include "TalvoroKit/Transcriber.h"
#include "TalvoroKitTests/ScriptedTranscriberEngine.h"
#include "TestSupport/LoopbackHub.h"
#include "TestSupport/OnnxTestGraphs.h"
#include "TestSupport/TemporaryDirectory.h"

namespace talvoro::kit {
namespace {

using State = TranscriberLoadState;

// A loopback hub reached through "REGISTRY_URL" and an Application Support folder of the
// test's own, so that the engine's models folder starts empty. The engine's waits run on a
// manual clock that nothing advances: no retry or stall wait ever passes.
class TranscriberEndToEndTest : public ::testing::Test {
  protected:
    TranscriberEndToEndTest() {
        platform::time::setCurrentClock(clock);
        ::setenv("REGISTRY_URL", hub.baseURL().c_str(), 1);
    }

    // Puts a stand-in of the export on the hub under the export's repository.
    void publish(const sonavex::ParakeetOnnxExport& onnxExport, std::string_view standIn,
                 const std::vector<std::string>& flags = {}) {
        const auto target = served / std::string(sonavex::remotePath(onnxExport.repo));
        std::filesystem::create_directories(target);
        std::filesystem::copy(testsupport::parakeetExportStandIn(standIn, flags), target);
    }
    void publish(SpeechModel model, const std::vector<std::string>& flags = {}) {
        publish(*sonavex::onnxExport(model.asrVersion()),
                model == SpeechModel::v2 ? "tdt-v2" : "tdt-v3", flags);
    }

    const std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    testsupport::TemporaryDirectory home;
    testsupport::TemporaryDirectory served;
    const platform::system::ScopedStandardFoldersOverride folders{home.path()};
    testsupport::LoopbackHub hub{served.path()};
    const std::string sentence = "hello brave new world";
};

TEST_F(TranscriberEndToEndTest, AMissingModelDownloadsLoadsWarmsAndTranscribes) {
    const SpeechModel model;
    publish(model);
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

    const auto output = transcriber.transcribe(testsupport::standin::say(sentence));
    EXPECT_EQ(output.model, model);
    EXPECT_EQ(output.rawText, sentence);
    EXPECT_DOUBLE_EQ(output.audioSeconds, 5.5);

    const auto requestsBefore = hub.requests().size();
    testing::ProgressLog again;
    transcriber.load(model, again.callback());
    EXPECT_THAT(again.states(), ::testing::ElementsAre(State::ready()));
    EXPECT_EQ(hub.requests().size(), requestsBefore);
}

TEST_F(TranscriberEndToEndTest, AChoiceThatDoesNotRunHereLoadsTheModelInItsPlace) {
    publish(SpeechModel::v3);
    Transcriber transcriber;
    testing::ProgressLog progress;
    transcriber.load(SpeechModel::ultra, progress.callback());

    EXPECT_EQ(progress.states().back(), State::ready());
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::ultra));
    EXPECT_TRUE(SpeechModel(SpeechModel::v3).isDownloaded());
    const auto output = transcriber.transcribe(testsupport::standin::say(sentence));
    EXPECT_EQ(output.rawText, sentence);
    EXPECT_EQ(output.model, SpeechModel(SpeechModel::v3)) << "credited to the model that ran";
}

TEST_F(TranscriberEndToEndTest, AModelTheHubLacksFailsWithTheEnginesErrorAndChangesNothing) {
    publish(SpeechModel::v3);
    Transcriber transcriber;
    testing::ProgressLog ignored;
    transcriber.load(SpeechModel::v3, ignored.callback());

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
        sonavex::ParakeetExportModels::download(*sonavex::onnxExport(sonavex::AsrModelVersion::v2),
                                                std::nullopt, {});
        ADD_FAILURE() << "the engine downloaded a model the hub lacks";
    } catch (const std::exception& error) {
        EXPECT_EQ(engineError, error.what());
    }
    for (const auto& state : progress.states()) {
        EXPECT_NE(state.stateCase(), State::Case::warming);
        EXPECT_NE(state.stateCase(), State::Case::ready);
    }
    EXPECT_EQ(transcriber.currentModel(), SpeechModel(SpeechModel::v3));
    EXPECT_EQ(transcriber.transcribe(testsupport::standin::say(sentence)).rawText, sentence);
}

TEST_F(TranscriberEndToEndTest, ExportsCopiedIntoTheirModelFoldersLoadWithoutTheHub) {
    // The folders a user copies exports obtained elsewhere into, named as the README names
    // them.
    const auto models = platform::system::applicationSupportDirectory() / "Sonavex" / "Models";
    for (const auto& [standIn, folder] : {std::pair{"tdt-v3", "parakeet-tdt-0.6b-v3-onnx"},
                                          std::pair{"ctc", "parakeet-ctc-0.6b-onnx"}}) {
        std::filesystem::create_directories(models / folder);
        std::filesystem::copy(testsupport::parakeetExportStandIn(standIn), models / folder);
    }
    Transcriber transcriber;
    testing::ProgressLog progress;
    transcriber.load(SpeechModel::v3, progress.callback());
    EXPECT_EQ(progress.states().back(), State::ready());
    transcriber.setVocabulary({VocabularyEntry("brave", {}, false)});
    EXPECT_TRUE(transcriber.isBoosting());

    EXPECT_EQ(transcriber.transcribe(testsupport::standin::say(sentence)).text, sentence);
    EXPECT_THAT(hub.requests(), ::testing::IsEmpty());
}

// The transducer of v3 hears the sentence, or, misheard, "bravo" for "brave"; the vocabulary
// is "brave", for which the CTC export's stand-in hears its tone.
class TranscriberBoostingEndToEndTest : public TranscriberEndToEndTest {
  protected:
    TranscriptionOutput transcribeWithVocabulary(bool misheard) {
        publish(SpeechModel::v3,
                misheard ? std::vector<std::string>{"--misheard"} : std::vector<std::string>{});
        publish(sonavex::ctcOnnxExport(), "ctc");

        Transcriber transcriber;
        testing::ProgressLog progress;
        transcriber.load(SpeechModel::v3, progress.callback());
        EXPECT_EQ(progress.states().back(), State::ready());
        const auto speech = testsupport::standin::say(sentence);
        EXPECT_EQ(transcriber.transcribe(speech).rawText,
                  misheard ? "hello bravo new world" : sentence)
            << "without a vocabulary";

        transcriber.setVocabulary({VocabularyEntry("brave", {}, false)});
        EXPECT_TRUE(transcriber.isBoosting());
        EXPECT_THAT(capture.messages("transcriber"),
                    ::testing::Contains("Vocabulary boosting on for 1 term(s)"));
        EXPECT_TRUE(sonavex::ParakeetExportModels::filesExist(
            sonavex::ParakeetExportModels::defaultFolder(sonavex::ctcOnnxExport()),
            sonavex::ctcOnnxExport()))
            << "the CTC export was fetched into the model cache";
        return transcriber.transcribe(speech);
    }

    platform::log::ScopedLogCapture capture;
};

TEST_F(TranscriberBoostingEndToEndTest, ATermTheCtcModelHearsReplacesTheMisheardWord) {
    const auto output = transcribeWithVocabulary(true);
    EXPECT_EQ(output.rawText, "hello bravo new world");
    EXPECT_EQ(output.text, sentence);
    EXPECT_THAT(output.boostedTerms, ::testing::ElementsAre("brave"));
}

TEST_F(TranscriberBoostingEndToEndTest, AWordTheCtcModelHearsAsTranscribedStays) {
    const auto output = transcribeWithVocabulary(false);
    EXPECT_EQ(output.text, sentence);
    EXPECT_THAT(output.boostedTerms, ::testing::IsEmpty());
}

}  // namespace
}  // namespace talvoro::kit
