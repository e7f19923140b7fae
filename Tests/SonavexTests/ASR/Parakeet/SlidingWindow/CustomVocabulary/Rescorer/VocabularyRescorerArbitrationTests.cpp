// The end of a rescoring: overlapping winners arbitrated, replacements written into the words,
// and the evidence of every evaluated candidate recorded and settled.

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerArbitration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerUTF8.h"
#include "TestSupport/NonFiniteValues.h"

using sonavex::IndexRange;
using Arbitration = sonavex::VocabularyRescorerArbitration;
using Records = sonavex::VocabularyRescorerRecords;
using Candidate = Records::CTCMatchCandidate;
using Result = Records::CTCMatchResult;
using Pending = Records::PendingReplacement;
using Outcome = Records::LegacyApplicationOutcome;
using ModifiedWord = Arbitration::ModifiedWord;
using ::testing::ElementsAre;

namespace {

using testsupport::floatInfinity;
using testsupport::floatNotANumber;

// The size is read before the vector is moved into the candidate. The other way round, spanLength
// would be taken from a moved-from vector. An empty index list gives a span of length 0, which
// several tests use for a candidate over no words.
Candidate over(std::vector<int> indices, std::string phrase = "words") {
    Candidate candidate;
    candidate.originalPhrase = std::move(phrase);
    candidate.vocabTerm = "Term";
    candidate.spanLength = static_cast<int>(indices.size());
    candidate.spanIndices = std::move(indices);
    // Every candidate carries the same finite times, unrelated to its indices, so a test that
    // depends on span times has to set them itself.
    candidate.spanStartTime = 1.0;
    candidate.spanEndTime = 2.0;
    return candidate;
}

// The scores agree with each other: the raw vocabulary score -5.5 plus the boost 4.5 gives the
// boosted -1.0, which beats the original -4.0. Tests that need another verdict copy this result
// and change single fields, so the numbers here must stay consistent with the reason text.
Result passed(std::string replacement = "Term") {
    return {.shouldReplace = true,
            .comparisonWasPerformed = true,
            .originalScore = -4.0f,
            .boostedVocabScore = -1.0f,
            .rawVocabularyCTCScore = -5.5f,
            .rawOriginalCTCScore = -4.0f,
            .effectiveBoost = 4.5f,
            .replacement = std::move(replacement),
            .reason = "CTC-vs-CTC: 'Term'=-1.00 > 'words'=-4.00"};
}

// The similarity is stored twice, on the candidate and on the pending replacement itself, so both
// agree whichever one is read.
Pending pending(int id, float similarity, std::vector<int> indices) {
    Candidate candidate = over(std::move(indices));
    candidate.similarity = similarity;
    return {id, candidate, passed(), similarity};
}

// The order of the input is kept, since callers check the order of acceptance too. A replacement
// without an id shows up as -1, a value no test uses as an id.
std::vector<int> idsOf(const std::vector<Pending>& accepted) {
    std::vector<int> ids;
    for (const auto& replacement : accepted) {
        ids.push_back(replacement.candidateID.value_or(-1));
    }
    return ids;
}

// Word k starts at k and ends half a second later, which keeps the words in order and apart
// without each test having to spell out times.
std::vector<ModifiedWord> wordsOf(std::vector<std::string> texts) {
    std::vector<ModifiedWord> words;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        words.push_back({texts[k], static_cast<double>(k), k + 0.5});
    }
    return words;
}

}  // namespace

// --- Arbitration ---

TEST(VocabularyRescorerArbitrationTest, SimilaritiesInOneBucketLetTheShorterSpanWin) {
    // The accepted ids are a vector because their order is part of the result; the ids pushed out
    // are a set because only membership counts.
    struct Case {
        const char* name;
        std::vector<Pending> pending;
        std::vector<int> accepted;
        std::set<int> pushedOut;
    };
    // Candidates are ranked by bucket first (higher wins), then by span length (shorter wins),
    // then by exact similarity, then by position in the input. A bucket is the similarity times
    // 20, rounded, so small differences in similarity cannot outweigh a shorter span. The walk
    // down that ranking accepts a candidate only if none of its words is taken yet.
    const Case cases[] = {
        // 0.83 and 0.86 share the bucket 17 (16.6 and 17.2 rounded).
        {"the shorter span despite less similarity",
         {pending(0, 0.86f, {2, 3}), pending(1, 0.83f, {3})},
         {1},
         {0}},
        {"equal spans: the more similar",
         {pending(0, 0.83f, {3}), pending(1, 0.86f, {3})},
         {1},
         {0}},
        // 0.87 and 0.88 fall into buckets 17 and 18.
        {"a higher bucket whatever the spans",
         {pending(0, 0.87f, {3}), pending(1, 0.88f, {2, 3, 4})},
         {1},
         {0}},
        {"full ties keep their order of discovery",
         {pending(0, 0.9f, {3}), pending(1, 0.9f, {3}), pending(2, 0.9f, {3})},
         {0},
         {1, 2}},
        {"candidates that do not overlap are all accepted, best first",
         {pending(0, 0.6f, {0}), pending(1, 0.95f, {5, 6}), pending(2, 0.7f, {3})},
         {1, 2, 0},
         {}},
        {"words taken before the arbitration push a candidate out",
         {pending(0, 0.99f, {7, 8}), pending(1, 0.6f, {6})},
         {1},
         {0}},
    };
    for (const Case& c : cases) {
        // Word 8 is already taken in every case, though only the last one reaches it: there the
        // span {7, 8} loses despite a similarity of 0.99, because a single shared word is enough,
        // while the 0.6 candidate on word 6 is accepted.
        const auto arbitration = Arbitration::arbitratePendingReplacements(c.pending, {8});
        EXPECT_EQ(idsOf(arbitration.accepted), c.accepted) << c.name;
        EXPECT_EQ(arbitration.pushedOut, c.pushedOut) << c.name;
    }
}

TEST(VocabularyRescorerArbitrationTest, CandidatesWithoutAnIdArePushedOutUnseen) {
    Pending first = pending(0, 0.9f, {1});
    Pending second = pending(0, 0.8f, {1});
    // Without this reset the loser would carry id 0, the same as the winner, and that id would
    // turn up among those pushed out.
    second.candidateID.reset();
    // The weaker candidate is passed first, so the winner must come from the ranking and not from
    // the input order: 0.9 lies in bucket 18, 0.8 in bucket 16.
    const auto arbitration = Arbitration::arbitratePendingReplacements({second, first}, {});
    EXPECT_EQ(idsOf(arbitration.accepted), std::vector<int>{0});
    EXPECT_TRUE(arbitration.pushedOut.empty());
}

// --- Finalization ---

TEST(VocabularyRescorerArbitrationTest, AReplacementWritesTheTermAtItsFirstWordAndDropsTheOthers) {
    auto words = wordsOf({"we", "met", "at", "the", "cooper", "netties,", "party"});
    // Word 0 counts as replaced before the call. The set is extended and not rebuilt, so it must
    // still be there afterwards beside the new 4 and 5.
    std::set<int> replaced = {0};
    std::vector<Records::RescoringResult> replacements;
    Pending kubernetes = pending(3, 0.7f, {4, 5});
    // The phrase reported as replaced comes from the candidate, not from the words, so it has to
    // be set to match the words at 4 and 5.
    kubernetes.candidate.originalPhrase = "cooper netties,";
    kubernetes.result.replacement = "Kubernetes";

    const auto output =
        Arbitration::finalizeReplacements({kubernetes}, words, replaced, replacements, nullptr);

    // The comma of the span's last word goes with it.
    EXPECT_EQ(output.text(), "we met at the Kubernetes party");
    EXPECT_TRUE(output.wasModified());
    EXPECT_TRUE(output.detectedTerms.empty());
    EXPECT_EQ(replaced, (std::set<int>{0, 4, 5}));
    EXPECT_EQ(words[4].word, "Kubernetes");
    // The later words of a span are emptied and not erased, so the indices of other candidates
    // keep pointing at the right words. Building the text then skips the empty ones, which leaves
    // no double space before "party".
    EXPECT_EQ(words[5].word, "");
    ASSERT_EQ(replacements.size(), 1u);
    // The two scores reported are the original one and the boosted vocabulary one, the pair that
    // was compared, and not the raw CTC score of -5.5.
    EXPECT_EQ(replacements[0],
              (Records::RescoringResult{"cooper netties,", -4.0f, "Kubernetes", -1.0f, true,
                                        "CTC-vs-CTC: 'Term'=-1.00 > 'words'=-4.00"}));
    EXPECT_EQ(output.replacements(), replacements);
}

// This overload takes the word timings and keeps the working words and the set of replaced indices
// to itself, so the caller has nothing to prepare and gets everything back in the output.
TEST(VocabularyRescorerArbitrationTest, APassEndsOnTheWordsAsTheyWereHeard) {
    const std::vector<Records::WordTiming> heard = {
        {.word = "the", .startTime = 0.0, .endTime = 0.2},
        {.word = "cooper", .startTime = 0.3, .endTime = 0.6},
        {.word = "netties", .startTime = 0.6, .endTime = 0.9},
        {.word = "", .startTime = 0.9, .endTime = 1.0},
        {.word = "rock", .startTime = 1.0, .endTime = 1.3}};
    Pending kubernetes = pending(0, 0.7f, {1, 2});
    kubernetes.candidate.originalPhrase = "cooper netties";
    kubernetes.result.replacement = "Kubernetes";

    const auto output = Arbitration::finalizeReplacements({kubernetes}, heard, nullptr);

    EXPECT_EQ(output.text(), "the Kubernetes rock");
    ASSERT_EQ(output.replacements().size(), 1u);
    EXPECT_EQ(output.replacements()[0].originalWord, "cooper netties");
    // The same timings without any replacement give back the heard words, still without a trace of
    // the empty one.
    EXPECT_EQ(Arbitration::finalizeReplacements({}, heard, nullptr).text(),
              "the cooper netties rock");
}

TEST(VocabularyRescorerArbitrationTest, NothingToApplyRebuildsTheTextFromTheWords) {
    // Untouched words are written as the word timings hold them, with single spaces.
    auto words = wordsOf({"a", "", "b"});
    std::set<int> replaced;
    std::vector<Records::RescoringResult> replacements;
    const auto output =
        Arbitration::finalizeReplacements({}, words, replaced, replacements, nullptr);
    EXPECT_EQ(output.text(), "a b");
    EXPECT_FALSE(output.wasModified());

    // A candidate over words already replaced stays out; one over no words changes nothing.
    auto more = wordsOf({"x", "y"});
    // Word 1 is taken before the call, so the first candidate is pushed out. The second has no
    // word that could clash and is accepted, but it has no first word to write its term into.
    std::set<int> taken = {1};
    const auto unchanged = Arbitration::finalizeReplacements(
        {pending(0, 0.9f, {1}), pending(1, 0.9f, {})}, more, taken, replacements, nullptr);
    EXPECT_EQ(unchanged.text(), "x y");
    EXPECT_FALSE(unchanged.wasModified());
}

TEST(VocabularyRescorerArbitrationTest, ApplyingSettlesTheEvidenceOfEveryCandidate) {
    Records::CandidateEvidenceCollector collector;
    collector.baseText = "a b c";
    collector.baseWords = {"a", "b", "c"};
    // The ranges are computed from the text and the words, so both must be set first.
    collector.baseWordUTF8Ranges = sonavex::VocabularyRescorerUTF8::alignBaseWordsToUTF8Ranges(
        collector.baseText, collector.baseWords);
    // Three verdicts are needed: passed, compared and lost, and never compared. The last differs
    // from the second only in comparisonWasPerformed, which decides between unavailableEvidence
    // and rejectedByComparison.
    Result rejected = passed();
    rejected.shouldReplace = false;
    Result unavailable = passed();
    unavailable.comparisonWasPerformed = false;
    unavailable.shouldReplace = false;
    const auto winner = Arbitration::recordCandidateEvidence(over({1}), passed(), &collector);
    const auto loser = Arbitration::recordCandidateEvidence(over({1, 2}), passed(), &collector);
    Arbitration::recordCandidateEvidence(over({0}), rejected, &collector);
    Arbitration::recordCandidateEvidence(over({2}), unavailable, &collector);
    // The two records before this one also took ids, 2 and 3, though their return values are not
    // kept. That is why this one gets 4.
    const auto empty = Arbitration::recordCandidateEvidence(over({}), passed(), &collector);
    // The ids are asserted before they are dereferenced below, where an empty optional would be
    // undefined behaviour.
    ASSERT_EQ(winner, 0);
    ASSERT_EQ(loser, 1);
    ASSERT_EQ(empty, 4);

    auto words = wordsOf(collector.baseWords);
    std::set<int> replaced;
    std::vector<Records::RescoringResult> replacements;
    // The id is what ties a pending replacement to its evidence: settling the outcomes goes by
    // these ids, so they must be the ones that recording returned.
    Pending shorter = pending(*winner, 0.9f, {1});
    Pending longer = pending(*loser, 0.9f, {1, 2});
    Pending nowhere = pending(*empty, 0.9f, {});
    // The longer span is passed first but shares word 1 and the bucket with the shorter one, so
    // the shorter wins. Its rival, first recorded as passed, ends as superseded.
    Arbitration::finalizeReplacements({longer, shorter, nowhere}, words, replaced, replacements,
                                      &collector);

    std::vector<Outcome> outcomes;
    for (const auto& evidence : collector.candidates) {
        outcomes.push_back(evidence.legacyOutcome);
    }
    // A candidate over no words counts as applied though nothing was written.
    EXPECT_THAT(outcomes, ElementsAre(Outcome::applied, Outcome::supersededByOverlap,
                                      Outcome::rejectedByComparison, Outcome::unavailableEvidence,
                                      Outcome::applied));
    // Three candidates passed the comparison, but one was superseded and one had no words, so a
    // single replacement is reported.
    EXPECT_EQ(replacements.size(), 1u);
}

TEST(VocabularyRescorerArbitrationTest, ReconcilingTouchesOnlyCandidatesThatPassed) {
    std::vector<Records::CandidateEvidence> evidence(3);
    evidence[0].candidateID = 0;
    evidence[0].comparisonPassed = true;
    evidence[1].candidateID = 1;
    evidence[1].comparisonPassed = true;
    evidence[2].candidateID = 2;
    evidence[2].legacyOutcome = Outcome::rejectedByComparison;
    // The set holds the ids that were applied. Id 0 passed but is not in it, so it becomes
    // superseded. Id 2 is in it but never passed the comparison, so its outcome stays as it was:
    // membership alone does not make a candidate applied.
    Arbitration::reconcileLegacyOutcomes(evidence, {1, 2});
    EXPECT_EQ(evidence[0].legacyOutcome, Outcome::supersededByOverlap);
    EXPECT_EQ(evidence[1].legacyOutcome, Outcome::applied);
    EXPECT_EQ(evidence[2].legacyOutcome, Outcome::rejectedByComparison);
}

// --- Evidence ---

TEST(VocabularyRescorerEvidenceTest, NothingIsRecordedWithoutACollector) {
    // The missing id is then carried into the pending replacement as an empty optional, the case
    // that arbitration has to cope with.
    EXPECT_EQ(Arbitration::recordCandidateEvidence(over({0}), passed(), nullptr), std::nullopt);
}

TEST(VocabularyRescorerEvidenceTest, ARecordHoldsTheCandidateItsScoresAndWhereItLies) {
    Records::CandidateEvidenceCollector collector;
    collector.baseText = "Hello, wrld. ok";
    collector.baseWords = {"Hello,", "wrld.", "ok"};
    collector.baseWordUTF8Ranges = sonavex::VocabularyRescorerUTF8::alignBaseWordsToUTF8Ranges(
        collector.baseText, collector.baseWords);
    // Ranges are half-open and count bytes. "Hello," and the space fill bytes 0 to 6, "wrld"
    // starts at 7 and ends before 11, and the full stop at byte 11 is left out.
    ASSERT_EQ(collector.baseWordUTF8Ranges[1], (IndexRange{7, 11}));
    Candidate candidate = over({1, 2}, "wrld. ok");
    candidate.origin = Records::CandidateOrigin::termCentricMultiWord;
    candidate.matchedAlias = "world ok";
    candidate.similarity = 0.75f;
    candidate.tokenRange = IndexRange{4, 7};

    const auto id = Arbitration::recordCandidateEvidence(candidate, passed(), &collector);

    ASSERT_EQ(id, 0);
    ASSERT_EQ(collector.candidates.size(), 1u);
    Records::CandidateEvidence expected;
    expected.candidateID = 0;
    expected.origin = Records::CandidateOrigin::termCentricMultiWord;
    expected.basePhrase = "wrld. ok";
    expected.canonicalTerm = "Term";
    expected.matchedAlias = "world ok";
    expected.similarity = 0.75f;
    expected.rawVocabularyCTCScore = -5.5f;
    expected.rawOriginalCTCScore = -4.0f;
    expected.effectiveBoost = 4.5f;
    // Word indices 1 and 2 become the half-open range 1 to 3.
    expected.wordRange = IndexRange{1, 3};
    expected.tokenRange = IndexRange{4, 7};
    // The span runs from the start of its first word to the end of its last: "wrld" begins at 7
    // and "ok" ends at 15. The full stop and the space between them are therefore included,
    // although the word range of "wrld." itself stops before the mark.
    expected.baseTextUTF8Range = IndexRange{7, 15};
    expected.startTime = 1.0;
    expected.endTime = 2.0;
    expected.comparisonPassed = true;
    // A passed comparison is recorded as applied straight away. Only the later reconciling can
    // turn it into superseded.
    expected.legacyOutcome = Outcome::applied;
    expected.reason = "CTC-vs-CTC: 'Term'=-1.00 > 'words'=-4.00";
    EXPECT_EQ(collector.candidates[0], expected);

    // The next record takes the next id.
    EXPECT_EQ(Arbitration::recordCandidateEvidence(over({0}), passed(), &collector), 1);
}

TEST(VocabularyRescorerEvidenceTest, WhereASpanLiesIsKnownOnlyWhenItCanBeFoundThere) {
    Records::CandidateEvidenceCollector collector;
    collector.baseText = "Hello, wrld! ok";
    collector.baseWords = {"Hello,", "wrld!", "ok"};
    collector.baseWordUTF8Ranges = sonavex::VocabularyRescorerUTF8::alignBaseWordsToUTF8Ranges(
        collector.baseText, collector.baseWords);
    // The two ranges are independent: a word range can be known while the place in the text is
    // not.
    struct Case {
        const char* name;
        Candidate candidate;
        IndexRange wordRange;
        std::optional<IndexRange> utf8Range;
    };
    // The word range needs only consecutive indices. It is not checked against the number of
    // words, so index 3 of three words still gives 3 to 4, while a gap or an empty span gives 0 to
    // 0. The text range also needs a place for every word and a phrase that matches the text
    // there, which "okay" does not for "ok".
    const Case cases[] = {
        {"one word", over({0}, "Hello,"), {0, 1}, IndexRange{0, 5}},
        // "wrld!" ends in a mark that is no word boundary: it has no place in the text.
        {"a word without a place", over({1}, "wrld!"), {1, 2}, std::nullopt},
        {"a span through it", over({0, 1}, "Hello, wrld!"), {0, 2}, std::nullopt},
        {"words read otherwise", over({2}, "okay"), {2, 3}, std::nullopt},
        {"not consecutive", over({0, 2}, "Hello, ok"), {0, 0}, std::nullopt},
        {"no words", over({}, ""), {0, 0}, std::nullopt},
        {"beyond the words", over({3}, "x"), {3, 4}, std::nullopt},
    };
    for (const Case& c : cases) {
        // All cases share one collector, so each record is looked up by its returned id and not at
        // position 0.
        const auto id = Arbitration::recordCandidateEvidence(c.candidate, passed(), &collector);
        ASSERT_TRUE(id) << c.name;
        const auto& evidence = collector.candidates[static_cast<std::size_t>(*id)];
        EXPECT_EQ(evidence.wordRange, c.wordRange) << c.name;
        EXPECT_EQ(evidence.baseTextUTF8Range, c.utf8Range) << c.name;
    }
}

TEST(VocabularyRescorerEvidenceTest, ScoresThatAreNotFiniteAreAbsentAndTheReasonSaysSo) {
    struct Case {
        const char* name;
        Result result;
        bool passed;
        Outcome outcome;
        const char* reason;
    };
    // Here the raw vocabulary score is absent and only the boosted one is infinite. An absent
    // score counts as unavailable just as an infinite one does, and the reason, which quotes
    // "-inf", is replaced.
    Result termWithoutPath = passed();
    termWithoutPath.shouldReplace = false;
    termWithoutPath.boostedVocabScore = -floatInfinity;
    termWithoutPath.rawVocabularyCTCScore = std::nullopt;
    termWithoutPath.reason = "CTC-vs-CTC: 'Term'=-inf <= 'words'=-4.00";
    Result wordsWithoutPath = passed();
    wordsWithoutPath.originalScore = -floatInfinity;
    wordsWithoutPath.rawOriginalCTCScore = -floatInfinity;
    wordsWithoutPath.reason = "CTC-vs-CTC (multi-word): 'Term'=-1.00 > 'words'=-inf";
    // The boost is the only value that is not finite, which shows that one is enough to replace
    // the reason while the verdict stays passed.
    Result boostNotANumber = passed();
    boostNotANumber.effectiveBoost = floatNotANumber;
    // The comparison was never performed, so the given reason is kept even though a score is
    // infinite: it already says why there is no verdict.
    Result noTokenizer = {.shouldReplace = false,
                          .comparisonWasPerformed = false,
                          .originalScore = -floatInfinity,
                          .boostedVocabScore = -2.0f,
                          .rawVocabularyCTCScore = -2.0f,
                          .replacement = "Term",
                          .reason = "No tokenizer available"};
    const Case cases[] = {
        {"a term without a path", termWithoutPath, false, Outcome::rejectedByComparison,
         "CTC comparison rejected: one or more finite diagnostic scores were unavailable"},
        {"words without a path", wordsWithoutPath, true, Outcome::applied,
         "CTC comparison passed: one or more finite diagnostic scores were unavailable"},
        {"a boost that is no number", boostNotANumber, true, Outcome::applied,
         "CTC comparison passed: one or more finite diagnostic scores were unavailable"},
        {"no comparison", noTokenizer, false, Outcome::unavailableEvidence,
         "No tokenizer available"},
        {"every score finite", passed(), true, Outcome::applied,
         "CTC-vs-CTC: 'Term'=-1.00 > 'words'=-4.00"},
    };
    for (const Case& c : cases) {
        // A fresh collector for each case keeps the record at index 0. It has no text or words,
        // which the verdict, scores and reason do not depend on.
        Records::CandidateEvidenceCollector collector;
        Arbitration::recordCandidateEvidence(over({0}), c.result, &collector);
        const auto& evidence = collector.candidates.at(0);
        EXPECT_EQ(evidence.comparisonPassed, c.passed) << c.name;
        EXPECT_EQ(evidence.legacyOutcome, c.outcome) << c.name;
        EXPECT_EQ(evidence.reason, c.reason) << c.name;
        for (const auto& score : {evidence.rawVocabularyCTCScore, evidence.rawOriginalCTCScore,
                                  evidence.effectiveBoost}) {
            // An absent score is accepted, so this fails only if an infinity or NaN was copied
            // into the record.
            EXPECT_TRUE(!score || std::isfinite(*score)) << c.name;
        }
    }
    // Span times that are not finite are absent too.
    Records::CandidateEvidenceCollector collector;
    // The scores are all finite here, so only the times are under test. One is NaN and the other
    // infinite, as both must be dropped.
    Candidate untimed = over({0});
    untimed.spanStartTime = std::numeric_limits<double>::quiet_NaN();
    untimed.spanEndTime = std::numeric_limits<double>::infinity();
    Arbitration::recordCandidateEvidence(untimed, passed(), &collector);
    EXPECT_EQ(collector.candidates[0].startTime, std::nullopt);
    EXPECT_EQ(collector.candidates[0].endTime, std::nullopt);
}
