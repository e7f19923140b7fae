/*
 * Checks how VocabularyLearner turns corrections into vocabulary entries. A call to apply takes a
 * state and returns a new one together with a LearnedChange; a correction is learned at once, kept
 * pending until another dictation repeats it, or skipped because it was undone before. The change
 * is what undo later needs to take the learning back and to remember what must not return. Many
 * tests therefore feed the state from one call into the next, and the order of those calls
 * matters.
 */
#include "TalvoroKit/VocabularyLearner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace talvoro::kit {
namespace {

using namespace std::chrono_literals;
using TimePoint = platform::time::Clock::TimePoint;

// A fixed instant keeps the expiry sums exact and the results the same on every run.
const TimePoint kNow = TimePoint(std::chrono::seconds(1'700'000'000));

// Known words: ordinary English, never the misheard halves of names.
bool isKnown(std::string_view word) {
    // The transparent comparator std::less<> lets the set be searched with a string_view without
    // building a string first.
    static const std::set<std::string, std::less<>> known = {
        "cooper", "except", "accept", "red", "paint", "the", "color", "blue", "jet", "brains"};
    return known.contains(word);
}

// The state is taken by value, so a test can still compare its own copy with the result. The
// defaults stand for one dictation at one moment; tests about repeats or expiry pass their own
// source and time.
std::pair<LearningState, LearnedChange> apply(const std::vector<LearnedCorrection>& corrections,
                                              std::string_view rawText, LearningState state,
                                              std::string_view source = "dictation-1",
                                              TimePoint now = kNow) {
    return VocabularyLearner::apply(corrections, rawText, std::move(state), source, now, &isKnown);
}

TEST(VocabularyLearnerTests, AnUnknownHeardWordIsLearnedAtOnceAtTheFront) {
    LearningState state;
    state.vocabulary.emplace_back("Existing", std::vector<std::string>{}, false);
    // "cooper" is a known word but "netties" is not, and one unknown word is enough to learn
    // without waiting.
    const auto [learned, change] =
        apply({{"cooper netties", "Kubernetes"}}, "we run cooper netties here", state);
    ASSERT_EQ(learned.vocabulary.size(), 2U);
    const VocabularyEntry& entry = learned.vocabulary.front();
    EXPECT_EQ(entry.term, "Kubernetes");
    EXPECT_EQ(entry.soundsLike, std::vector<std::string>{"cooper netties"});
    EXPECT_TRUE(entry.learned);
    // The new entry goes in front, so the existing one moves to index 1 and must be otherwise
    // unchanged.
    EXPECT_EQ(learned.vocabulary[1], state.vocabulary[0]);
    EXPECT_EQ(change.insertedEntries, std::vector<platform::system::UUID>{entry.id});
    EXPECT_EQ(change.insertedTerms, std::vector<std::string>{"Kubernetes"});
    EXPECT_TRUE(change.aliases.empty());
    EXPECT_EQ(
        change.descriptions,
        std::vector<std::string>{"\u201CKubernetes\u201D (heard \u201Ccooper netties\u201D)"});
    EXPECT_FALSE(change.isEmpty());
    EXPECT_TRUE(learned.pending.empty());
}

TEST(VocabularyLearnerTests, AnAliasGoesToTheEntryOfTheSameTermInAnyCase) {
    LearningState state;
    state.vocabulary.emplace_back("kubernetes", std::vector<std::string>{"cube a net"}, false);
    const auto [learned, change] =
        apply({{"cooper netties", "Kubernetes"}}, "cooper netties", state);
    ASSERT_EQ(learned.vocabulary.size(), 1U);
    EXPECT_EQ(learned.vocabulary[0].soundsLike,
              (std::vector<std::string>{"cube a net", "cooper netties"}));
    // The alias record carries the id and the spelling of the entry that was already there,
    // "kubernetes", not the capitals of the correction.
    EXPECT_EQ(change.aliases, (std::vector<LearnedChange::Alias>{
                                  {state.vocabulary[0].id, "kubernetes", "cooper netties"}}));
    EXPECT_EQ(
        change.descriptions,
        std::vector<std::string>{"\u201Ckubernetes\u201D (heard \u201Ccooper netties\u201D)"});
    EXPECT_TRUE(change.insertedEntries.empty());

    // An alias it already has, in any case, changes nothing.
    const auto [again, nothing] = apply({{"Cooper Netties", "KUBERNETES"}}, "", learned);
    // The raw text is empty here, so the heard text itself is compared, and neither its capitals
    // nor those of the term make it new.
    EXPECT_EQ(again, learned);
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(nothing, LearnedChange());
}

TEST(VocabularyLearnerTests, KnownHeardWordsWaitForASecondDictation) {
    // Both "jet" and "brains" are known words, so this pair alone does not prove a mishearing and
    // has to be seen in a second dictation.
    const LearnedCorrection jetBrains{"jet brains", "JetBrains"};
    const auto [first, firstChange] = apply({jetBrains}, "I use jet brains daily", {});
    EXPECT_TRUE(firstChange.isEmpty());
    EXPECT_TRUE(first.vocabulary.empty());
    ASSERT_EQ(first.pending.size(), 1U);
    EXPECT_EQ(first.pending[0],
              (PendingCorrection{"jet brains", "JetBrains", kNow, std::string("dictation-1")}));

    // Seen again in the same dictation: still one pending entry with its first date.
    const auto [same, sameChange] =
        apply({{"Jet Brains", "jetbrains"}}, "", first, "dictation-1", kNow + 1h);
    EXPECT_TRUE(sameChange.isEmpty());
    // Neither the later time nor the other capitals may replace what is stored. If the date moved,
    // repeats within one dictation would keep pushing back the expiry.
    EXPECT_EQ(same.pending, first.pending);

    // Seen in another dictation within seven days: learned, and no longer pending.
    const auto [other, otherChange] = apply({jetBrains}, "", same, "dictation-2", kNow + 6 * 24h);
    EXPECT_TRUE(other.pending.empty());
    ASSERT_EQ(other.vocabulary.size(), 1U);
    EXPECT_EQ(other.vocabulary[0].term, "JetBrains");
    EXPECT_EQ(otherChange.insertedTerms, std::vector<std::string>{"JetBrains"});
}

TEST(VocabularyLearnerTests, APendingCorrectionWithoutASourceIsConfirmedByAnySighting) {
    LearningState state;
    // With no source stored, the sighting cannot be recognised as the same dictation, so it counts
    // as the second one.
    state.pending.push_back({"jet brains", "JetBrains", kNow - 1h, std::nullopt});
    const auto [learned, change] = apply({{"jet brains", "JetBrains"}}, "", state, "dictation-1");
    EXPECT_TRUE(learned.pending.empty());
    EXPECT_EQ(change.insertedTerms, std::vector<std::string>{"JetBrains"});
}

TEST(VocabularyLearnerTests, PendingCorrectionsExpireAfterSevenDays) {
    LearningState state;
    // The three ages lie one second past the limit, exactly on it and well inside it. The entry
    // exactly on the limit is kept, so only an age greater than pendingLifetime expires.
    state.pending = {
        {"old one", "Oldone", kNow - VocabularyLearner::pendingLifetime - 1s, "a"},
        {"jet brains", "JetBrains", kNow - VocabularyLearner::pendingLifetime, "a"},
        {"the end", "Theend", kNow - 1s, "a"},
    };
    // Expiry runs even when there are no corrections to apply, and dropping an entry is not
    // reported as a change.
    const auto [kept, change] = apply({}, "", state);
    EXPECT_EQ(kept.pending, (std::vector<PendingCorrection>{state.pending[1], state.pending[2]}));
    EXPECT_TRUE(change.isEmpty());

    // Expired before the corrections are looked at, so a late sighting starts over.
    state.pending = {{"jet brains", "JetBrains", kNow - VocabularyLearner::pendingLifetime - 1s,
                      std::string("a")}};
    // Source "b" differs from the stored "a", so the old entry would have confirmed this
    // correction had it not been dropped first. A new pending entry with the current time and
    // source takes its place.
    const auto [restarted, restartChange] = apply({{"jet brains", "JetBrains"}}, "", state, "b");
    EXPECT_TRUE(restartChange.isEmpty());
    EXPECT_EQ(restarted.pending,
              (std::vector<PendingCorrection>{{"jet brains", "JetBrains", kNow, "b"}}));
}

TEST(VocabularyLearnerTests, PendingCorrectionsFromTheClocksFarEndsAreJudgedWithoutOverflow) {
    LearningState state;
    // For the first date, now minus the date is larger than the clock's duration can hold. A
    // wrapped result would be negative, and the oldest entry would look like one from the future
    // and stay.
    state.pending = {{"ancient", "Ancient", TimePoint::min() + 1h, "a"},
                     {"distant", "Distant", TimePoint::max() - 1h, "a"}};
    const auto [kept, change] = apply({}, "", state);
    // The first is long expired; the second is seen in the future and waits.
    EXPECT_EQ(kept.pending, (std::vector<PendingCorrection>{state.pending[1]}));
}

TEST(VocabularyLearnerTests, TheSameCorrectionTwiceInOneCallIsHandledOnce) {
    const auto [learned, change] = apply(
        {{"cooper netties", "Kubernetes"}, {"Cooper Netties", "kubernetes"}}, "cooper netties", {});
    // The two pairs differ only in capitals, so the second must add neither an entry nor another
    // description.
    EXPECT_EQ(learned.vocabulary.size(), 1U);
    EXPECT_EQ(change.descriptions.size(), 1U);
}

TEST(VocabularyLearnerTests, WhatWasUndoneIsNeverLearnedAgain) {
    LearningState state;
    state.vocabulary.emplace_back("Grafana", std::vector<std::string>{"graph ana"}, false);
    state.pending.push_back({"jet brains", "JetBrains", kNow, "x"});
    // One call produces both kinds of change: a new entry for "Kubernetes" and a further alias for
    // the existing "Grafana". The pending entry is there to show that undo leaves it alone.
    const auto [learned, change] =
        apply({{"cooper netties", "Kubernetes"}, {"grafanna", "Grafana"}}, "", state);
    ASSERT_EQ(learned.vocabulary.size(), 2U);

    const LearningState undone = VocabularyLearner::undo(change, learned);
    ASSERT_EQ(undone.vocabulary.size(), 1U);
    // Undo takes away just the alias the change recorded, so "graph ana" survives and the entry
    // equals the one from before.
    EXPECT_EQ(undone.vocabulary[0], state.vocabulary[0]);
    EXPECT_EQ(undone.pending, learned.pending);
    // An inserted entry is remembered by its term alone, in lower case. An alias added to an
    // existing entry is remembered as heard text, a bar and the term, because the term itself
    // stays welcome.
    EXPECT_EQ(undone.forgottenTerms, std::vector<std::string>{"kubernetes"});
    EXPECT_EQ(undone.forgottenAliases, std::vector<std::string>{"grafanna|grafana"});

    // The term is skipped in any case; the alias is skipped for its term only.
    const auto [again, againChange] = apply(
        {{"cooper netties", "KUBERNETES"}, {"grafanna", "Grafana"}, {"grafanna", "Grafanalytics"}},
        "", undone, "dictation-2");
    // "grafanna" is blocked only together with "grafana", so the same heard text can still lead to
    // a different term.
    EXPECT_EQ(againChange.insertedTerms, std::vector<std::string>{"Grafanalytics"});
    EXPECT_TRUE(againChange.aliases.empty());
    EXPECT_EQ(again.forgottenTerms, undone.forgottenTerms);
    EXPECT_EQ(again.forgottenAliases, undone.forgottenAliases);
}

TEST(VocabularyLearnerTests, UndoOfAnAliasWhoseEntryIsGoneStillForgetsIt) {
    LearnedChange change;
    // The random id matches no entry in the empty state, so the forgotten key has to come from the
    // texts in the change itself.
    change.aliases.push_back({platform::system::UUID::random(), "Grafana", "Graph Ana"});
    const LearningState undone = VocabularyLearner::undo(change, {});
    EXPECT_EQ(undone.forgottenAliases, std::vector<std::string>{"graph ana|grafana"});
    EXPECT_TRUE(undone.vocabulary.empty());
}

TEST(VocabularyLearnerTests, RawSpellingFindsTheRecognizersOwnWords) {
    const struct {
        const char* heard;
        const char* raw;
        const char* expected;
    } cases[] = {
        {"the colour", "Paint the color red.", "the color"},
        {"blue", "Paint the color red.", "blue"},
        {"Red", "Paint the color \u201Cred.\u201D", "red"},
        {"COLOUR RED", "the color red and the color red", "color red"},
        {"", "Paint the color red.", ""},
        {"paint the color red now", "Paint the color red.", "paint the color red now"},
        {"paint", "", "paint"},
        {"the  colour", "the\ncolor", "the color"},
    };
    // A close run of as many words is taken from the raw text, without surrounding marks and with
    // single spaces between words: "the colour" finds "the color". When nothing is close, or the
    // raw text has fewer words than the heard one, the heard text comes back as it was.
    for (const auto& entry : cases) {
        EXPECT_EQ(VocabularyLearner::rawSpelling(entry.heard, entry.raw), entry.expected)
            << entry.heard << " in " << entry.raw;
    }
}

TEST(VocabularyLearnerTests, IllFormedBytesNeverStopLearning) {
    // The literals are split after \xFF because a hex escape takes in as many hex digits as
    // follow, and the "e" of "etties" is one. The final \xC3 begins a two-byte character that
    // never ends.
    const auto [learned, change] = apply({{"cooper n\xFF"
                                           "etties",
                                           "Kubernetes"}},
                                         "run cooper n\xFF"
                                         "etties \xC3",
                                         {});
    ASSERT_EQ(learned.vocabulary.size(), 1U);
    EXPECT_EQ(learned.vocabulary[0].soundsLike, std::vector<std::string>{"cooper n\uFFFDetties"});
    // The bad byte becomes U+FFFD in both texts, so the two still match.
    EXPECT_EQ(VocabularyLearner::rawSpelling("\xFF", "a \xFF b"), "\uFFFD");
}

TEST(VocabularyLearnerTests, TheRawSpellingIsWhatIsLearned) {
    // The correction has capitals, but the recognizer wrote the words in lower case, and that form
    // is stored.
    const auto [learned, change] =
        apply({{"Cooper Nettys", "Kubernetes"}}, "we run cooper nettys here", {});
    ASSERT_EQ(learned.vocabulary.size(), 1U);
    EXPECT_EQ(learned.vocabulary[0].soundsLike, std::vector<std::string>{"cooper nettys"});
}

}  // namespace
}  // namespace talvoro::kit
