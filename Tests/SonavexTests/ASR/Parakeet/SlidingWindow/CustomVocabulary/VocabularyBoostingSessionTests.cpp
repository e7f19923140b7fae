// The vocabulary boosting session end to end: the scripted transducer models transcribe a
// recording, and its text, token timings and samples go to a session over the scripted CTC
// models, published on the loopback hub and reached through CtcModels.download and load. The
// CTC encoder's script says which CTC pieces are heard in which frames.

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/VocabularyBoostingSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/CTC/CtcHubFixture.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/TDT/LongAudioHarness.h"
#include "TestSupport/WordMark.h"

using sonavex::AsrManager;
using sonavex::AsrModelVersion;
using sonavex::ASRResult;
using sonavex::CtcKeywordSpotter;
using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CtcTokenizer;
using sonavex::CustomVocabularyContext;
using sonavex::CustomVocabularyTerm;
using sonavex::TdtDecoderState;
using sonavex::TokenTiming;
using sonavex::VocabularyBoostingSession;
using sonavex::VocabularyRescorer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr auto version = AsrModelVersion::v2;
using testsupport::wordMark;
// The CTC blank: after the 1,024 pieces of the scripted vocabulary.
constexpr int ctcBlank = testsupport::ctc::defaultClasses - 1;
// Window 1 of a recording longer than one window starts at sample 208,000: its frame j is
// frame 163 + j of the whole, the 25 frames before 188 being shared with window 0.
constexpr int secondWindowOffset = 163;

// The transducer's words, one token each.
enum Word { selda = 100, zelda, met, us, left, today };
const sonavex::TokenVocabulary transducerPieces = {
    {selda, wordMark + "Selda"}, {zelda, wordMark + "Zelda"}, {met, wordMark + "met"},
    {us, wordMark + "us"},       {left, wordMark + "left"},   {today, wordMark + "today"}};

// The id of a letter among the scripted CTC pieces: "<unk>", "▁", then a to z.
int ctcLetter(char letter) {
    return 2 + (letter - 'a');
}

// The CTC pieces of a word as the tokenizer writes it: the boundary, then its letters.
std::vector<int> ctcPieces(const std::string& word) {
    std::vector<int> ids = {1};
    for (const char letter : word) {
        ids.push_back(ctcLetter(letter));
    }
    return ids;
}

// Which CTC piece is heard in which frame of the whole recording; the blank everywhere else.
// Every logit is 0 but the heard one's, 200: in log-probabilities, 0 for what is heard and
// -200 for everything else. The encoder counts its predictions over its life, so a recording
// of `windows` windows, rescored again and again, is told apart by the count's remainder.
class CtcHearing {
  public:
    explicit CtcHearing(int windows = 1) : windows_(windows) {}

    // The word's pieces from frame `frame` on, one per frame.
    CtcHearing& word(int frame, const std::string& text) {
        for (const int id : ctcPieces(text)) {
            heard_[frame++] = id;
        }
        return *this;
    }

    testsupport::ctc::EncoderScript script() const {
        const auto heard = heard_;
        return [heard, windows = windows_](const testsupport::ctc::EncoderQuery& query) {
            const int frame = query.frame + (query.window % windows == 0 ? 0 : secondWindowOffset);
            std::vector<float> row(testsupport::ctc::defaultClasses, 0.0f);
            const auto found = heard.find(frame);
            row[static_cast<std::size_t>(found == heard.end() ? ctcBlank : found->second)] = 200.0f;
            return row;
        };
    }

  private:
    int windows_;
    std::map<int, int> heard_;
};

CustomVocabularyContext vocabularyOf(std::vector<std::string> texts) {
    CustomVocabularyContext vocabulary;
    for (auto& text : texts) {
        vocabulary.terms.emplace_back(std::move(text));
    }
    return vocabulary;
}

class VocabularyBoostingSessionTest : public sonavex::tests::CtcHubFixture {
  protected:
    VocabularyBoostingSessionTest() {
        ::unsetenv("TDT_EMISSION_DELAY_FRAMES");
        for (const char* name :
             {"SONVX_CBW_TAPER_PIVOT", "SONVX_CBW_TAPER_EXP", "SONVX_SPOTTER_MIN_SIM",
              "SONVX_SPOTTER_MIN_SIM_MULTI", "SONVX_SPOTTER_RESCUE"}) {
            ::unsetenv(name);
        }
    }

    // The scripted CTC pair published with the options, downloaded and loaded as dictation
    // does.
    CtcModels ctcModels(testsupport::ctc::CtcModelFolderOptions options = {}) {
        options.mel.log = ctcLog;
        options.encoder.log = ctcLog;
        publish(CtcModelVariant::ctc110m, options);
        const auto folder = CtcModels::download(std::nullopt, CtcModelVariant::ctc110m);
        return CtcModels::load(folder, CtcModelVariant::ctc110m);
    }
    CtcModels hearing(const CtcHearing& heard) {
        return ctcModels({.encoder = {.script = heard.script()}});
    }

    // The words spoken at their onset frames (80 ms frames of the transducer), transcribed by
    // the scripted transducer.
    ASRResult transcribe(std::int64_t samples,
                         const std::vector<longaudiotest::SpokenWord>& words) {
        audio = longaudiotest::speech(samples, words);
        const auto manager = recognizertest::recognizer(recognizertest::scriptedBundle(
            transducerFolder, version,
            {.script = longaudiotest::hearsOnsets(version), .vocabulary = transducerPieces}));
        auto state = TdtDecoderState::make(manager->decoderLayerCount());
        return manager->transcribe(audio, state);
    }

    std::optional<VocabularyRescorer::RescoreOutput> rescore(
        const VocabularyBoostingSession& session, const ASRResult& result) const {
        return session.rescore(result.text, result.tokenTimings.value(), audio);
    }

    std::vector<std::string> logged(const char* category = "VocabBoosting") const {
        return capture.messages(category);
    }

    const std::shared_ptr<testsupport::ctc::CtcModelLog> ctcLog =
        std::make_shared<testsupport::ctc::CtcModelLog>();
    testsupport::TemporaryDirectory transducerFolder;
    std::vector<float> audio;
};

// "Selda met us" in three seconds: the words at transducer frames 10, 16 and 22, which the
// CTC frames of 3 / 38 s find at CTC frames 8 onwards, 15 and 22.
std::vector<longaudiotest::SpokenWord> seldaMetUs(int first = selda) {
    return {{10, first, 3}, {16, met, 3}, {22, us, 3}};
}

}  // namespace

// --- The hand-off ---

TEST_F(VocabularyBoostingSessionTest, AMisheardTermIsReplacedKeepingItsCapital) {
    const auto result = transcribe(48000, seldaMetUs());
    ASSERT_EQ(result.text, "Selda met us");
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "zelda")));

    const auto output = rescore(session, result);

    ASSERT_TRUE(output);
    EXPECT_EQ(output->text(), "Zelda met us");
    EXPECT_TRUE(output->wasModified());
    ASSERT_EQ(output->replacements().size(), 1u);
    EXPECT_EQ(output->replacements()[0].originalWord, "Selda");
    EXPECT_EQ(output->replacements()[0].replacementWord, "Zelda");
    EXPECT_THAT(output->detectedTerms, ElementsAre("zelda"));
    const auto lines = logged();
    EXPECT_THAT(lines,
                ::testing::Contains("Tokenized 1 vocabulary term(s) with the CTC tokenizer"));
    EXPECT_THAT(lines, ::testing::Contains("Vocabulary rescoring applied 1 replacement(s)"));
    EXPECT_THAT(lines, ::testing::Contains("  'Selda' \u2192 'Zelda'"));
    // One window of three seconds, padded to fifteen.
    ASSERT_EQ(ctcLog->melCalls().size(), 1u);
    EXPECT_EQ(ctcLog->melCalls()[0].audioLength, 48000);
}

TEST_F(VocabularyBoostingSessionTest, ACorrectTranscriptIsKeptWithTheTermDetected) {
    const auto result = transcribe(48000, seldaMetUs(zelda));
    ASSERT_EQ(result.text, "Zelda met us");
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "zelda")));

    const auto output = rescore(session, result);

    ASSERT_TRUE(output);
    EXPECT_EQ(output->text(), "Zelda met us");
    EXPECT_FALSE(output->wasModified());
    EXPECT_THAT(output->replacements(), IsEmpty());
    EXPECT_THAT(output->detectedTerms, ElementsAre("zelda"));
}

TEST_F(VocabularyBoostingSessionTest, DetectedTermsKeepTheCallersTextAsItWas) {
    // The text the caller hands over is returned as given, not rebuilt from the words.
    const auto result = transcribe(48000, seldaMetUs(zelda));
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "zelda")));
    const auto output = session.rescore("  Zelda  met us!", result.tokenTimings.value(), audio);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text(), "  Zelda  met us!");
}

TEST_F(VocabularyBoostingSessionTest, NothingSpottedGivesNoResult) {
    // The audio says what was transcribed; the term is neither heard nor written.
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "selda")));
    EXPECT_EQ(rescore(session, result), std::nullopt);
    EXPECT_EQ(ctcLog->encoderCalls().size(), 1u);
}

TEST_F(VocabularyBoostingSessionTest, ARecordingLongerThanOneWindowIsSpottedThroughout) {
    // Twenty seconds: the term is misheard at 0.7 s, in the first window, and at 16.9 s,
    // where only the second window reaches (CTC frames 208 on, window 1's frame 45).
    const std::vector<longaudiotest::SpokenWord> words = {{10, selda, 3},  {16, met, 3},
                                                          {22, us, 3},     {120, today, 3},
                                                          {212, selda, 3}, {230, left, 3}};
    const auto result = transcribe(320000, words);
    ASSERT_EQ(result.text, "Selda met us today Selda left");
    const VocabularyBoostingSession session(
        vocabularyOf({"zelda"}), hearing(CtcHearing(2).word(8, "zelda").word(208, "zelda")));

    const auto output = rescore(session, result);

    ASSERT_TRUE(output);
    EXPECT_EQ(output->text(), "Zelda met us today Zelda left");
    EXPECT_EQ(output->replacements().size(), 2u);
    EXPECT_THAT(output->detectedTerms, ElementsAre("zelda"));
    // Two windows: [0, 240000) and [208000, 320000).
    const auto calls = ctcLog->melCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].audioLength, 240000);
    EXPECT_EQ(calls[1].audioLength, 112000);
}

TEST_F(VocabularyBoostingSessionTest, ASpottingFailureGivesNoResultAndAWarning) {
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(
        vocabularyOf({"zelda"}),
        ctcModels({.encoder = {.outputs = testsupport::ctc::CtcOutputs::none}}));

    EXPECT_EQ(rescore(session, result), std::nullopt);
    EXPECT_THAT(logged(), ::testing::Contains(
                              "Vocabulary rescoring failed: ASR processing failed: Missing CTC "
                              "head output from encoder model (expected ctc_head_raw_output "
                              "or ctc_head_output)"));
}

TEST_F(VocabularyBoostingSessionTest, NoFramesFromTheModelsGiveNoResult) {
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(
        vocabularyOf({"zelda"}),
        ctcModels({.encoder = {.outputShape = platform::ml::MLShape{1, 0, 1025}}}));
    EXPECT_EQ(rescore(session, result), std::nullopt);
    EXPECT_THAT(logged(),
                ::testing::Contains("Vocabulary rescoring skipped: no log probs from CTC"));
}

TEST_F(VocabularyBoostingSessionTest, NoTimingsOrNoSamplesGiveNoResultWithoutRunningTheModels) {
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "zelda")));
    EXPECT_EQ(session.rescore(result.text, {}, audio), std::nullopt);
    EXPECT_EQ(session.rescore(result.text, result.tokenTimings.value(), {}), std::nullopt);
    EXPECT_EQ(session.rescore("", {}, {}), std::nullopt);
    EXPECT_THAT(ctcLog->melCalls(), IsEmpty());
}

TEST_F(VocabularyBoostingSessionTest, UnmeasurableTokenTimesLeaveTheTranscriptUnchanged) {
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(vocabularyOf({"zelda"}),
                                            hearing(CtcHearing().word(8, "zelda")));
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        auto timings = result.tokenTimings.value();
        timings[0].endTime = bad;
        const auto output = session.rescore(result.text, timings, audio);
        // Heard, so reported, but nothing is written over words whose times cannot be read.
        ASSERT_TRUE(output);
        EXPECT_EQ(output->text(), "Selda met us");
        EXPECT_FALSE(output->wasModified());
        EXPECT_THAT(output->detectedTerms, ElementsAre("zelda"));
    }
}

// --- Making a session ---

TEST_F(VocabularyBoostingSessionTest, TermsGetTheirTokensFromTheModelsTokenizer) {
    const auto models = hearing(CtcHearing());
    auto vocabulary = vocabularyOf({"Zelda", "met up"});
    vocabulary.terms.emplace_back("kept", std::nullopt, std::nullopt, std::nullopt,
                                  std::vector<int>{7, 8});
    vocabulary.minSimilarity = 0.7f;

    const VocabularyBoostingSession session(vocabulary, models);

    const auto& terms = session.vocabulary().terms;
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0].ctcTokenIds(), ctcPieces("zelda"));
    std::vector<int> metUp = ctcPieces("met");
    const auto up = ctcPieces("up");
    metUp.insert(metUp.end(), up.begin(), up.end());
    EXPECT_EQ(terms[1].ctcTokenIds(), metUp);
    EXPECT_EQ(terms[2].ctcTokenIds(), (std::vector<int>{7, 8}));
    EXPECT_EQ(session.vocabulary().minSimilarity, 0.7f);
    EXPECT_EQ(session.spotter().blankId(), ctcBlank);
    EXPECT_EQ(session.rescorer().config, VocabularyRescorer::Config::defaultConfig());
    EXPECT_EQ(session.vocabSizeConfig().minSimilarity, 0.5f);
    EXPECT_EQ(session.logger().category(), "VocabBoosting");
    EXPECT_THAT(logged(), ElementsAre("Tokenized 2 vocabulary term(s) with the CTC tokenizer"));
}

TEST_F(VocabularyBoostingSessionTest, AVocabularyWithTokensNeedsNoTokenizingAndLogsNothing) {
    const auto models = hearing(CtcHearing());
    CustomVocabularyContext vocabulary;
    vocabulary.terms.emplace_back("zelda", std::nullopt, std::nullopt, std::nullopt,
                                  ctcPieces("zelda"));
    const auto itn = VocabularyBoostingSession::itnDefaultConfig();

    const VocabularyBoostingSession session(vocabulary, models, itn);

    EXPECT_EQ(session.vocabulary(), vocabulary);
    EXPECT_EQ(session.rescorer().config, itn);
    EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(VocabularyBoostingSessionTest, AnEmptyVocabularyMakesASessionThatFindsNothing) {
    const auto result = transcribe(48000, seldaMetUs());
    const VocabularyBoostingSession session(CustomVocabularyContext{},
                                            hearing(CtcHearing().word(8, "zelda")));
    EXPECT_THAT(logged(), ElementsAre("Vocabulary boosting configured with no usable terms; "
                                      "rescoring will be a no-op"));
    EXPECT_EQ(rescore(session, result), std::nullopt);
}

TEST_F(VocabularyBoostingSessionTest, TheSimilarityFloorFollowsTheVocabularysSize) {
    // Eleven terms: the floor is 0.55 and there is no spotter rescue. "Selda" is 0.8 like
    // "zelda": replaced under the vocabulary's 0.52, kept under its own floor of 0.85.
    const auto result = transcribe(48000, seldaMetUs());
    const auto models = hearing(CtcHearing().word(8, "zelda"));
    auto vocabulary = vocabularyOf({"zelda", "alpha", "bravo", "charlie", "delta", "echo",
                                    "foxtrot", "golf", "hotel", "india", "juliet"});
    const VocabularyBoostingSession eleven(vocabulary, models);
    EXPECT_EQ(eleven.vocabSizeConfig().minSimilarity, 0.55f);
    EXPECT_EQ(eleven.vocabSizeConfig().cbw, 4.5f);
    EXPECT_EQ(rescore(eleven, result)->text(), "Zelda met us");

    vocabulary.minSimilarity = 0.85f;
    const VocabularyBoostingSession strict(vocabulary, models);
    const auto output = rescore(strict, result);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text(), "Selda met us");
    EXPECT_THAT(output->detectedTerms, ElementsAre("zelda"));

    vocabulary.terms.resize(10);
    EXPECT_EQ(VocabularyBoostingSession(vocabulary, models).vocabSizeConfig().minSimilarity, 0.5f);
}

TEST_F(VocabularyBoostingSessionTest, WithoutATokenizerThereIsNoSession) {
    const auto models = ctcModels({.tokenizer = false});
    const auto tokenizerFile =
        CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m) / "tokenizer.json";
    CustomVocabularyContext tokenized;
    tokenized.terms.emplace_back("zelda", std::nullopt, std::nullopt, std::nullopt,
                                 ctcPieces("zelda"));
    // Terms without tokens need it first; the rescorer needs it always.
    for (const auto& vocabulary : {vocabularyOf({"zelda"}), tokenized}) {
        try {
            VocabularyBoostingSession session(vocabulary, models);
            ADD_FAILURE() << "made a session without a tokenizer";
        } catch (const CtcTokenizer::Error& error) {
            EXPECT_EQ(error.errorCase(), CtcTokenizer::Error::Case::tokenizerNotFound);
            EXPECT_EQ(error.path(), tokenizerFile);
        }
    }
}

// --- Detected terms ---

TEST(VocabularyBoostingSessionDetectedTermsTest, EachTermOnceEarliestFirstInItsFirstSpelling) {
    const auto detection = [](const char* text, double start) {
        return CtcKeywordSpotter::KeywordDetection{
            CustomVocabularyTerm(text), -1.0f, 100, 0, 1, start, start + 0.5};
    };
    const std::vector<CtcKeywordSpotter::KeywordDetection> detections = {
        detection("NVIDIA", 2.0), detection("Zelda", 1.0),   detection("nvidia", 0.5),
        detection("zelda", 1.0),  detection("Ünïcode", 3.0), detection("ÜNÏCODE", 3.0)};
    // Equal starts keep the spotter's order.
    EXPECT_THAT(VocabularyBoostingSession::detectedTermTexts(detections),
                ElementsAre("nvidia", "Zelda", "Ünïcode"));
    EXPECT_THAT(VocabularyBoostingSession::detectedTermTexts({}), IsEmpty());
}
