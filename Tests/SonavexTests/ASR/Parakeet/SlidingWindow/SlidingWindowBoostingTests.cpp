// Vocabulary boosting in the sliding-window recognizer: the scripted CTC models, published on
// the loopback hub and loaded as dictation loads them, hear the user's term where the scripted
// transducer misheard it, and the window's text, its update and the transcripts follow.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"
#include "SonavexTests/ASR/Parakeet/SlidingWindow/SlidingWindowHarness.h"

namespace slidingwindowtest {
namespace {

using sonavex::CtcModels;
using sonavex::CtcModelVariant;
using sonavex::CustomVocabularyContext;
using ::testing::ElementsAre;

// The scripted language's near miss, spoken as the first window's last word, at 12 s: its
// onset is encoder frame 150.
const std::string before = sentence(25);
const std::string after = sentence(20, 6);
constexpr int nearMissFrame = 150;
// The scripted language's tokens: its words from id 5 on, in the order of its list.
constexpr int kalvain = 5 + 16;
constexpr int today = 5 + 10;

std::vector<float> nearMissAudio() {
    auto samples = spoken(before + " kalvain");
    const auto rest = spoken(after);
    samples.resize(samples.size() + second, 0.0f);
    samples.insert(samples.end(), rest.begin(), rest.end());
    samples.resize(24 * second, 0.0f);
    return samples;
}

// The CTC pieces of "▁kalvaine" ("▁", then the letters from id 2 on), heard by the first
// window's keyword spotting from four frames before the transducer's onset.
testsupport::ctc::EncoderScript hearsTheTermInTheFirstWindow() {
    std::vector<int> pieces = {1};
    for (const char letter : std::string("kalvaine")) {
        pieces.push_back(2 + (letter - 'a'));
    }
    return [pieces](const testsupport::ctc::EncoderQuery& query) {
        std::vector<float> row(testsupport::ctc::defaultClasses, 0.0f);
        const int piece = query.frame - (nearMissFrame - 4);
        const bool heard =
            query.window == 0 && piece >= 0 && piece < static_cast<int>(pieces.size());
        row[static_cast<std::size_t>(heard ? pieces[static_cast<std::size_t>(piece)]
                                           : testsupport::ctc::defaultClasses - 1)] = 200.0f;
        return row;
    };
}

CustomVocabularyContext boostedVocabulary(const std::vector<std::string>& texts) {
    CustomVocabularyContext vocabulary;
    for (const auto& text : texts) {
        vocabulary.terms.emplace_back(text);
    }
    return vocabulary;
}

class SlidingWindowBoostingTest : public SlidingWindowTest {
  protected:
    CtcModels ctcModels() {
        publish(CtcModelVariant::ctc110m, {.encoder = {.script = hearsTheTermInTheFirstWindow()}});
        return CtcModels::load(CtcModels::download(std::nullopt, CtcModelVariant::ctc110m),
                               CtcModelVariant::ctc110m);
    }

    // The near-miss audio through a recognizer, with the term boosted when `boosted`.
    std::string transcribe(bool boosted, SpeechModels models = {}) {
        const auto manager = recognizer({}, std::move(models));
        if (boosted) {
            manager->configureVocabularyBoosting(boostedVocabulary({"Kalvaine"}), ctcModels());
        }
        updates.emplace(manager->transcriptionUpdates());
        manager->startStreaming();
        stream(*manager, nearMissAudio());
        const std::string text = manager->finish();
        manager->cancel();
        published = remaining(*updates);
        return text;
    }

    std::optional<SlidingWindowAsrManager::UpdateStream> updates;
    std::vector<Update> published;
};

TEST_F(SlidingWindowBoostingTest, ANearMissIsReplacedAndTheTranscriptsMakeTheFinalText) {
    EXPECT_EQ(transcribe(true), before + " Kalvaine " + after);
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0].text, before + " Kalvaine");
    EXPECT_EQ(published[0].ctcDetectedTerms, std::vector<std::string>{"Kalvaine"});
    EXPECT_EQ(published[0].ctcAppliedTerms, std::vector<std::string>{"Kalvaine"});
    // The window's tokens stay as heard.
    EXPECT_EQ(published[0].tokens().back(), " kalvain");
    // Nothing heard: an empty list of detected terms, none applied.
    EXPECT_EQ(published[1].ctcDetectedTerms, std::vector<std::string>{});
    EXPECT_EQ(published[1].ctcAppliedTerms, std::nullopt);
    EXPECT_TRUE(logs("Vocabulary boosting configured with 1 terms (isLargeVocab: false)"));

    // Without boosting the final text is the rendering of every kept token.
    EXPECT_EQ(transcribe(false), before + " kalvain " + after);
    EXPECT_EQ(published[0].ctcDetectedTerms, std::nullopt);
    EXPECT_EQ(published[0].ctcAppliedTerms, std::nullopt);
}

TEST_F(SlidingWindowBoostingTest, TheBoostedLastWordIsTakenBackWhenTheNextWindowHearsItAnew) {
    // From the second window on the near miss is heard as another word, which replaces the
    // first window's last word at the seam. The transcript holds that word as boosting wrote
    // it, and only that spelling can be taken back.
    const SpeechModels models{.hearing = [](const JointQuery& query, int window,
                                            const JointScript& speech) {
        // Through the near miss's tone the word stands for it, so that it is heard once.
        const bool nearMissTone = std::fabs(query.level - speech::amplitude("kalvain")) < 0.003f;
        JointQuery asHeard = query;
        if (window >= 2 && nearMissTone && asHeard.lastToken == today) {
            asHeard.lastToken = kalvain;
        }
        auto answer = speech(asHeard);
        if (window >= 2 && answer.token == kalvain) {
            answer.token = today;
        }
        return answer;
    }};
    EXPECT_EQ(transcribe(true, models), before + " today " + after);
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[0].text, before + " Kalvaine");
    EXPECT_EQ(published[1].text, "today " + after);
}

TEST_F(SlidingWindowBoostingTest, ALargeVocabularyIsLoggedAsSuch) {
    const auto manager = recognizer();
    std::vector<std::string> terms;
    for (int i = 0; i < 11; ++i) {
        terms.push_back("term" + std::string(1, static_cast<char>('a' + i)));
    }
    manager->configureVocabularyBoosting(boostedVocabulary(terms), ctcModels());
    EXPECT_TRUE(logs("Vocabulary boosting configured with 11 terms (isLargeVocab: true)"));
}

}  // namespace
}  // namespace slidingwindowtest
