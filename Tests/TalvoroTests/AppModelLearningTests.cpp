// Learning from corrections, its undo and the manual correction, on the simulated desktop.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Text/UTF16.h"
#include "Talvoro/AppModel.h"
#include "TalvoroTestSupport/ControlledEngine.h"
#include "TalvoroTestSupport/DictationRig.h"

namespace talvorotests {
namespace {

using namespace std::chrono_literals;

// Copies the term strings in stored order, so a test can compare the whole vocabulary with one
// literal list: an extra, missing or reordered term fails. It reads the settings at the moment of
// the call, so call it again after each change.
std::vector<std::string> terms(const DictationRig& rig) {
    std::vector<std::string> list;
    for (const auto& entry : rig.settings->value().vocabulary) {
        list.push_back(entry.term);
    }
    return list;
}

// The closure keeps its own copy of `on`, because it lives on in the returned options after this
// call has ended.
DictationRig::Options learning(bool on) {
    DictationRig::Options options;
    options.settings = [on](talvoro::TalvoroSettings& settings) { settings.learnCorrections = on; };
    return options;
}

// The user fixes the pasted text in the field and leaves it; the watch ends by its time
// limit and reports what it saw.
void editInTheField(DictationRig& rig, std::u16string_view text) {
    rig.advance(300ms);
    // The text stands for the whole field, so callers include the space that a paste leaves behind
    // the words.
    rig.desktop.setText(rig.field, std::u16string(text));
    // 620 steps of 100 ms make 62 s of simulated time. That has to outlast the watch's time limit;
    // if the limit grows, the count must grow with it.
    for (int step = 0; step < 620; ++step) {
        rig.advance(100ms);
    }
}

// Only "kalvain" differs between the dictated and the corrected text, so "Kalvaine" is the one
// term learned, with the capital as typed; the words that stayed the same teach nothing.
TEST(AppModelLearningTest, AManualCorrectionTeachesATermThatCanBeUndone) {
    DictationRig rig(learning(true));
    rig.dictate("meet kalvain at noon");
    ASSERT_EQ(rig.historyEntries().size(), 1u);
    // A copy, so the id stays usable after the correction changes the history.
    const auto entry = rig.historyEntries().front();
    rig.model->correctDictation(entry.id, "meet Kalvaine at noon");
    // A learned term changes the vocabulary, which the transcriber takes up as a load; the checks
    // wait until that is over.
    rig.waitForLoad();
    EXPECT_EQ(rig.historyEntries().front().text, "meet Kalvaine at noon");
    EXPECT_EQ(terms(rig), (std::vector<std::string>{"Kalvaine"}));
    ASSERT_TRUE(rig.model->lastLearned().value());
    // Asserted, because back() on an empty list is undefined.
    ASSERT_FALSE(rig.panelNotices().empty());
    // Only the start and the end of the notice are fixed here; how the term is written between
    // them is left open.
    EXPECT_TRUE(rig.panelNotices().back().starts_with("Learned "));
    EXPECT_TRUE(rig.panelNotices().back().ends_with(". Undo in the menu."));

    rig.model->undoLastLearned();
    rig.waitForLoad();
    EXPECT_TRUE(terms(rig).empty());
    EXPECT_FALSE(rig.model->lastLearned().value());
    // The whole settings value is kept, so the second undo must leave every setting alone and not
    // just the vocabulary.
    const auto settingsAfterUndo = rig.settings->value();
    rig.model->undoLastLearned();
    EXPECT_EQ(rig.settings->value(), settingsAfterUndo) << "only the last step is undone";
}

// The history is newest first: entries[0] is "hello kalvain" and entries[1] is "meet kalvain at
// noon". The older one is corrected first, so "Kalvainy" is the last term learned and the one that
// the undo takes away.
TEST(AppModelLearningTest, UndoAfterTwoStepsUndoesOnlyTheSecond) {
    DictationRig rig(learning(true));
    rig.dictate("meet kalvain at noon");
    rig.dictate("hello kalvain");
    const auto entries = rig.historyEntries();
    ASSERT_EQ(entries.size(), 2u);
    rig.model->correctDictation(entries[1].id, "meet Kalvaine at noon");
    rig.model->correctDictation(entries[0].id, "hello Kalvainy");
    rig.waitForLoad();
    // The two corrections use different spellings on purpose: with the same one twice there would
    // be no second term to undo.
    ASSERT_EQ(terms(rig).size(), 2u);
    rig.model->undoLastLearned();
    rig.waitForLoad();
    EXPECT_EQ(terms(rig), (std::vector<std::string>{"Kalvaine"}));
}

// `name` becomes the end of the test's name, so it must be unique in the table and hold only
// letters, digits or underscores. `edited` is the text handed to the correction.
struct NothingCase {
    const char* name;
    const char* edited;
};

class CorrectionDoesNothingTest : public ::testing::TestWithParam<NothingCase> {};

TEST_P(CorrectionDoesNothingTest, TheEntryAndTheVocabularyStay) {
    DictationRig rig(learning(true));
    rig.dictate("meet kalvain at noon");
    const auto before = rig.historyEntries().front();
    // Compared as a whole below, so a correction that touched any setting would fail and not only
    // one that added a term.
    const auto settingsBefore = rig.settings->value();
    rig.model->correctDictation(before.id, GetParam().edited);
    EXPECT_EQ(rig.historyEntries().front().text, before.text);
    EXPECT_EQ(rig.settings->value(), settingsBefore);
    EXPECT_FALSE(rig.model->lastLearned().value());
}

// The first two rows equal the dictated text once the outer spaces are cut, so there is no change
// to learn from. The last two leave no text at all, and the entry must not be emptied by them.
INSTANTIATE_TEST_SUITE_P(Table, CorrectionDoesNothingTest,
                         ::testing::Values(NothingCase{"Same", "meet kalvain at noon"},
                                           NothingCase{"OnlyWhitespace", "  meet kalvain at noon "},
                                           NothingCase{"Empty", ""}, NothingCase{"Blank", "   "}),
                         [](const auto& test) { return std::string(test.param.name); });

// A random id matches no entry. The correction must then be dropped, not applied to the newest
// entry, although its text would teach a term.
TEST(AppModelLearningTest, AnUnknownEntryIsNotCorrected) {
    DictationRig rig(learning(true));
    rig.dictate("meet kalvain at noon");
    rig.model->correctDictation(platform::system::UUID::random(), "meet Kalvaine at noon");
    EXPECT_EQ(rig.historyEntries().front().text, "meet kalvain at noon");
    EXPECT_TRUE(terms(rig).empty());
}

struct WatchedCase {
    const char* name;
    bool learningOn;
    // The vocabulary expected at the end of the test, after the manual correction in the row that
    // has learning off.
    std::vector<std::string> terms;
};

class WatchedEditTest : public ::testing::TestWithParam<WatchedCase> {};

// With learning on, the edit seen in the field does both jobs: it rewrites the entry and teaches
// the term. With it off, the same edit must leave both alone, and the term comes from
// correctDictation instead.
TEST_P(WatchedEditTest, AnEditInTheFieldUpdatesTheEntryAndTeachesOnlyWithLearningOn) {
    DictationRig rig(learning(GetParam().learningOn));
    rig.dictate("meet kalvain at noon");
    if (!GetParam().learningOn) {
        // Without learning no watch starts; the manual prompt still learns.
        editInTheField(rig, u"meet Kalvaine at noon ");
        EXPECT_EQ(rig.historyEntries().front().text, "meet kalvain at noon");
        EXPECT_TRUE(terms(rig).empty());
        rig.model->correctDictation(rig.historyEntries().front().id, "meet Kalvaine at noon");
        rig.waitForLoad();
    } else {
        // The field text ends in the pasted space, but the entry is expected without it.
        editInTheField(rig, u"meet Kalvaine at noon ");
        rig.waitForLoad();
        EXPECT_EQ(rig.historyEntries().front().text, "meet Kalvaine at noon");
    }
    EXPECT_EQ(terms(rig), GetParam().terms);
}

// Both rows end with the same term and differ in the way it is learned, so the checks inside the
// test tell them apart, not this table.
INSTANTIATE_TEST_SUITE_P(Table, WatchedEditTest,
                         ::testing::Values(WatchedCase{"LearningOn", true, {"Kalvaine"}},
                                           WatchedCase{"LearningOff", false, {"Kalvaine"}}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace talvorotests

namespace talvorotests {
namespace {

std::vector<talvoro::kit::VocabularyEntry> vocabularyOf(std::string term) {
    talvoro::kit::VocabularyEntry entry;
    entry.term = std::move(term);
    return {entry};
}

// The second vocabulary is set without waiting for the first, so the work for "Kalvaine" may still
// be under way when "Noonday" replaces it. Whatever comes of the first must not end up in use.
TEST(AppModelVocabularyTest, OfTwoQuickVocabulariesOnlyTheSecondServesTheNextDictation) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    // The test keeps its own pointer to the engine, to read afterwards which sessions were built
    // and used.
    options.engine = engine;
    DictationRig rig(options);
    auto settings = rig.settings->value();
    settings.vocabulary = vocabularyOf("Kalvaine");
    rig.settings->setValue(settings);
    settings.vocabulary = vocabularyOf("Noonday");
    rig.settings->setValue(settings);
    rig.waitForLoad();
    EXPECT_TRUE(rig.model->transcriber()->isBoosting());
    rig.dictate("meet kalvain at noon");
    // The spoken "noon" is close to "Noonday" and still comes out as spoken.
    EXPECT_EQ(rig.fieldText(), "meet kalvain at noon ") << "nothing is spotted";
    ASSERT_FALSE(engine->rescoringSessions().empty());
    // Only the last session is checked, so it stays open whether one for "Kalvaine" was built on
    // the way.
    EXPECT_EQ(engine->rescoringSessions().back(), "Noonday");
    const auto built = engine->builtSessions();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.back(), "Noonday");
}

TEST(AppModelVocabularyTest, ALearnedTermReachesTheTranscriber) {
    auto engine = std::make_shared<ControlledEngine>();
    DictationRig::Options options;
    options.engine = engine;
    DictationRig rig(options);
    // The vocabulary starts empty, so the boosting seen later can only come from the learned term.
    EXPECT_FALSE(rig.model->transcriber()->isBoosting());
    rig.dictate("meet kalvain at noon");
    rig.model->correctDictation(rig.historyEntries().front().id, "meet Kalvaine at noon");
    rig.waitForLoad();
    EXPECT_TRUE(rig.model->transcriber()->isBoosting());
    EXPECT_EQ(engine->builtSessions(), (std::vector<std::string>{"Kalvaine"}));
    // A settings change that leaves the vocabulary as it was hands nothing over.
    auto settings = rig.settings->value();
    settings.playSounds = false;
    rig.settings->setValue(settings);
    rig.waitForLoad();
    // Still the one session from the learned term: a rebuild for every settings change would make
    // it two.
    EXPECT_EQ(engine->builtSessions().size(), 1u);
}

}  // namespace
}  // namespace talvorotests
