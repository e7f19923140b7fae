// The recognizer actor's own state: installing and dropping a bundle, the views derived from
// the installed version, the preprocessor input, token text and worker clones.

#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "Platform/Log/UnifiedLog.h"
#include "RecognizerHarness.h"
#include "Sonavex/ASR/Parakeet/ChunkMerging.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ModelPassInputs.h"
#include "Sonavex/Shared/ASRError.h"

using namespace recognizertest;
using sonavex::ASRConfig;
using sonavex::AsrManager;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// The word mark that opens a piece starting a new word. convertTokensToText turns it into a space,
// so "Hello" followed by mark + "world" reads "Hello world".
const std::string mark = "\xE2\x96\x81";

// Matches whole messages, not parts of them, so the expected text has to be the complete log line.
bool logged(const platform::log::ScopedLogCapture& capture, const std::string& text) {
    const auto lines = capture.messages("ASR");
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

// Without a bundle each view falls back to a default or to nothing, so the getters can be called
// before any load.
TEST(AsrManagerTest, WithoutModelsItIsUnavailableAndAssumesATwoLayerDecoder) {
    const auto manager = AsrManager::make();

    EXPECT_FALSE(manager->isAvailable());
    EXPECT_EQ(manager->decoderLayerCount(), 2);
    EXPECT_TRUE(manager->melChunkContext());
    EXPECT_FALSE(manager->modelVersion());
    EXPECT_FALSE(manager->asrModels());
    // A clone is made around loaded models; without them the result is null, which a caller has to
    // check before using it.
    EXPECT_EQ(manager->makeWorkerClone(), nullptr);
    // With no vocabulary to derive them from, the ids are a fixed set. A load replaces them with
    // ids found in its own pieces.
    EXPECT_THAT(manager->punctuationTokenIds(), UnorderedElementsAre(7883, 7956, 8020));
}

TEST(AsrManagerTest, TheInstalledVersionDecidesLayersAndMelContextUnlessTheConfigurationOverrides) {
    struct Case {
        AsrModelVersion version;
        int decoderLayers;
        bool melChunkContext;
    };
    // The mel context is off for v3, vellix, ultra and quorin2 and on for the others; the decoder
    // has two layers except in tdtCtc110m.
    const Case cases[] = {
        {AsrModelVersion::v2, 2, true},       {AsrModelVersion::v3, 2, false},
        {AsrModelVersion::vellix, 2, false},  {AsrModelVersion::ultra, 2, false},
        {AsrModelVersion::quorin2, 2, false}, {AsrModelVersion::tdtCtc110m, 1, true},
        {AsrModelVersion::tdtJa, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(sonavex::toString(c.version)));
        testsupport::TemporaryDirectory folder;
        const auto bundle = scriptedBundle(folder, c.version, {});

        const auto manager = recognizer(bundle);
        EXPECT_TRUE(manager->isAvailable());
        EXPECT_EQ(manager->modelVersion(), c.version);
        EXPECT_EQ(manager->decoderLayerCount(), c.decoderLayers);
        EXPECT_EQ(manager->melChunkContext(), c.melChunkContext);
        // Trying both values gives each version one that contradicts its default: false for v2,
        // true for v3. The configuration therefore has to win in both directions.
        for (const bool forced : {true, false}) {
            EXPECT_EQ(recognizer(bundle, ASRConfig({.melChunkContext = forced}))->melChunkContext(),
                      forced);
        }
    }
}

TEST(AsrManagerTest, ABundleGivenAtCreationIsInstalledWithoutTheLoadingLogLines) {
    testsupport::TemporaryDirectory folder;
    const auto bundle = scriptedBundle(folder, AsrModelVersion::v2, {});
    const platform::log::ScopedLogCapture capture;

    // One capture serves both halves of the test, so the absence of the line has to be checked
    // before loadModels is called below, which writes it.
    const auto created = AsrManager::make({}, bundle);
    EXPECT_TRUE(created->isAvailable());
    EXPECT_FALSE(logged(capture, "Loading AsrManager with provided models"));

    AsrManager::make()->loadModels(bundle);
    EXPECT_TRUE(logged(capture, "Loading AsrManager with provided models"));
    EXPECT_TRUE(logged(capture, "AsrManager loaded successfully with provided models"));
}

TEST(AsrManagerTest, ASplitFrontEndNeedsItsEncoderAndAFusedOneDoesNot) {
    testsupport::TemporaryDirectory folder;
    auto split = scriptedBundle(folder, AsrModelVersion::ultra, {});
    // The bundle still carries its other models, so the missing encoder alone makes the recognizer
    // unavailable.
    split.encoder = nullptr;
    EXPECT_FALSE(recognizer(split)->isAvailable());

    const auto fused = scriptedBundle(folder, AsrModelVersion::tdtCtc110m, {});
    // The fused case proves something only if the bundle really comes without a separate encoder,
    // so the test stops here otherwise.
    ASSERT_FALSE(fused.encoder);
    const auto manager = recognizer(fused);
    EXPECT_TRUE(manager->isAvailable());
    // Being available does not promise an encoder model: for a fused version this getter is null
    // while the recognizer works.
    EXPECT_FALSE(manager->encoderModel());
}

TEST(AsrManagerTest, CleanupDropsTheModelsButKeepsTheVocabularyUntilTheNextLoad) {
    testsupport::TemporaryDirectory folder;
    // A single piece with id 0 gives a punctuation set that cannot be confused with the fixed one
    // used without a vocabulary (7883, 7956, 8020).
    const auto bundle = scriptedBundle(folder, AsrModelVersion::v2,
                                       {.vocabulary = sonavex::TokenVocabulary{{0, mark + "."}}});
    const auto manager = recognizer(bundle);
    const platform::log::ScopedLogCapture capture;

    manager->cleanup();

    EXPECT_FALSE(manager->isAvailable());
    EXPECT_FALSE(manager->asrModels());
    EXPECT_FALSE(manager->preprocessorModel());
    EXPECT_FALSE(manager->encoderModel());
    EXPECT_FALSE(manager->decoderModel());
    EXPECT_FALSE(manager->jointModel());
    EXPECT_EQ(manager->vocabulary()->pieces, bundle.vocabulary);
    // The ids still come from the kept vocabulary: {0}, not the fixed set, although the models are
    // gone.
    EXPECT_THAT(manager->punctuationTokenIds(), UnorderedElementsAre(0));
    EXPECT_EQ(manager->decoderLayerCount(), 2);
    EXPECT_TRUE(logged(capture, "AsrManager resources cleaned up"));

    // Neither cleanup nor a reset after it is final; the same manager takes a bundle again.
    manager->reset();
    manager->loadModels(bundle);
    EXPECT_TRUE(manager->isAvailable());
}

TEST(AsrManagerTest, PunctuationIdsAreTheVocabularysSentenceFinalPieces) {
    testsupport::TemporaryDirectory folder;
    // One leading mark is removed and the rest must be exactly a sentence-final sign. Id 10
    // becomes "." and counts; id 16 keeps its second mark and does not. The comma of id 14 does
    // not end a sentence.
    const sonavex::TokenVocabulary pieces = {
        {10, mark + "."},        {11, "?"}, {12, "\xE3\x80\x82"},  // U+3002
        {13, mark + "hello"},    {14, ","}, {15, "\xEF\xBC\x81"},  // U+FF01
        {16, mark + mark + "."},                                   // only one mark is dropped
    };
    const auto manager =
        recognizer(scriptedBundle(folder, AsrModelVersion::v3, {.vocabulary = pieces}));

    EXPECT_THAT(manager->punctuationTokenIds(), UnorderedElementsAre(10, 11, 12, 15));
}

TEST(AsrManagerTest, TheVocabularysIdSetsAreDerivedOncePerLoadAndShared) {
    testsupport::TemporaryDirectory folder;
    // Ids 1 and 2 differ only in case, which gives the case variant map something to relate; id 4
    // is the only sentence-final piece.
    const sonavex::TokenVocabulary pieces = {
        {1, mark + "Hello"}, {2, mark + "hello"}, {3, "lo"}, {4, "."}, {5, mark + "world"},
    };
    const auto bundle = scriptedBundle(folder, AsrModelVersion::v3, {.vocabulary = pieces});
    const auto manager = recognizer(bundle);

    // Held across the reload below, so the old and the new vocabulary exist together and can be
    // told apart by identity.
    const auto vocabulary = manager->vocabulary();
    EXPECT_EQ(vocabulary->pieces, pieces);
    // The expected sets come from ChunkMerging itself, so this checks that the load stores its
    // results for these pieces, not how they are worked out.
    EXPECT_EQ(vocabulary->spliceSafeTokenIds, sonavex::ChunkMerging::spliceSafeTokenIds(pieces));
    EXPECT_EQ(vocabulary->caseVariantIds, sonavex::ChunkMerging::caseVariantCanonicalIds(pieces));
    EXPECT_THAT(vocabulary->punctuationTokenIds, UnorderedElementsAre(4));
    // Every call and every worker clone shares the one derived at the load, copying nothing.
    EXPECT_EQ(manager->vocabulary(), vocabulary);
    EXPECT_EQ(manager->makeWorkerClone()->vocabulary(), vocabulary);
    // A new load derives them again.
    manager->loadModels(bundle);
    // The same bundle gives a different object with equal contents, so a vocabulary obtained
    // earlier is left as it was by a later load.
    EXPECT_NE(manager->vocabulary(), vocabulary);
    EXPECT_EQ(manager->vocabulary()->caseVariantIds, vocabulary->caseVariantIds);
}

TEST(AsrManagerTest, TokenTextJoinsKnownPiecesWithWordMarksAsSpaces) {
    testsupport::TemporaryDirectory folder;
    const sonavex::TokenVocabulary pieces = {
        {1, mark + "Hel"}, {2, "lo"},      {3, mark + "world"}, {4, ""},
        {5, mark},         {6, "\tend\n"}, {7, "\xE3\x80\x80"},  // U+3000, a Zs space
    };
    const auto manager =
        recognizer(scriptedBundle(folder, AsrModelVersion::v2, {.vocabulary = pieces}));
    struct Case {
        std::vector<int> ids;
        std::string text;
    };
    // Pieces are joined first, marks become spaces, and then spaces and tabs are trimmed at the
    // two ends only. For {6, 5} the joined text is "\tend\n" plus a space: the tab and the space
    // go and the line break stays. In {3, 6} the tab lies inside the text and is kept.
    const Case cases[] = {
        {{1, 2, 99, 3}, "Hello world"},  // an id without a piece is skipped
        {{}, ""},
        {{4, 5, 5}, ""},
        {{7, 1, 7}, "Hel"},
        {{3, 6}, "world\tend\n"},  // line breaks are not trimmed
        {{6, 5}, "end\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager->convertTokensToText(c.ids), c.text);
    }
}

TEST(AsrManagerTest, PreprocessorInputHoldsTheSamplesAndTheActualLength) {
    std::vector<float> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Each sample has its own value, so a shifted or swapped element shows up in the
        // comparison below.
        samples[i] = static_cast<float>(i) / 1000.0f;
    }

    // Without a given length the sample count is used, here 1000. A given 640 changes only the
    // reported length: the audio array still holds all 1000 samples.
    for (const auto& [given, expected] :
         std::vector<std::pair<std::optional<std::int64_t>, double>>{{std::nullopt, 1000},
                                                                     {640, 640}}) {
        const auto input = sonavex::ModelPassInputs::preparePreprocessorInput(samples, given);
        const auto audio = input->featureValue("audio_signal")->multiArrayValue();
        // The loop below reads 1000 values, so a wrong shape has to end the test first.
        ASSERT_THAT(audio->shape(), ElementsAre(1, 1000));
        EXPECT_EQ(audio->dataType(), MLMultiArrayDataType::float32);
        for (std::int64_t i = 0; i < 1000; ++i) {
            ASSERT_EQ(audio->value(i), samples[static_cast<std::size_t>(i)]) << i;
        }
        const auto length = input->featureValue("audio_length")->multiArrayValue();
        EXPECT_THAT(length->shape(), ElementsAre(1));
        EXPECT_EQ(length->dataType(), MLMultiArrayDataType::int32);
        EXPECT_EQ(length->value(0), expected);
    }
}

TEST(AsrManagerTest, AFeatureProviderKeepsTheLastArrayOfAName) {
    const auto first = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    const auto second = MLMultiArray::make({2}, MLMultiArrayDataType::float32);
    const auto other = MLMultiArray::make({3}, MLMultiArrayDataType::int32);

    const auto provider = sonavex::ModelPassInputs::createFeatureProvider(
        {{"x", first}, {"y", other}, {"x", second}});

    // A repeated name is listed once, not once for each array passed under it.
    EXPECT_THAT(provider->featureNames(), ElementsAre("x", "y"));
    EXPECT_EQ(provider->featureValue("x")->multiArrayValue(), second);
    EXPECT_EQ(provider->featureValue("y")->multiArrayValue(), other);
}

TEST(AsrManagerTest, AWorkerCloneSharesTheLoadedModelsAndTheConfiguration) {
    testsupport::TemporaryDirectory folder;
    const auto bundle = scriptedBundle(folder, AsrModelVersion::ultra, {});
    const ASRConfig config({.parallelChunkConcurrency = 3, .seamGapRepair = false});
    const auto manager = recognizer(bundle, config);

    const auto clone = manager->makeWorkerClone();

    ASSERT_NE(clone, nullptr);
    // The clone is an object of its own; what it shares are the models, compared below with those
    // of the bundle.
    EXPECT_NE(clone, manager);
    EXPECT_EQ(clone->config(), config);
    EXPECT_TRUE(clone->isAvailable());
    EXPECT_EQ(clone->preprocessorModel(), bundle.preprocessor);
    EXPECT_EQ(clone->encoderModel(), bundle.encoder);
    EXPECT_EQ(clone->decoderModel(), bundle.decoder);
    EXPECT_EQ(clone->jointModel(), bundle.joint);
    EXPECT_EQ(clone->vocabulary()->pieces, bundle.vocabulary);
    // The clone keeps its own hold on the models, so cleaning up the manager it came from does not
    // take them away from it.
    manager->cleanup();
    EXPECT_TRUE(clone->isAvailable());
}

TEST(AsrManagerTest, ALongTranscriptionEndsTheOpenSessionWithItsFailure) {
    const auto manager = AsrManager::make();

    auto stream = manager->transcriptionProgressStream();
    // Both handles read one session. The 0.0 taken through the first is not repeated to the
    // second, whose first next() therefore already meets the failure.
    auto sameSession = manager->transcriptionProgressStream();

    EXPECT_EQ(stream.next(), 0.0);
    sonavex::TdtDecoderState state(2);
    // 240001 samples is one more than a model window of 240000, which makes this a long
    // transcription. It fails because no models are loaded, and that failure closes the session.
    EXPECT_THROW(manager->transcribe(std::vector<float>(240001), state), sonavex::ASRError);
    // The same session ended with the failure, after its one 0.0.
    EXPECT_THROW(sameSession.next(), sonavex::ASRError);
    // A failed session is not reused: asking again opens a new one, which starts at 0.0.
    EXPECT_EQ(manager->transcriptionProgressStream().next(), 0.0);
}
