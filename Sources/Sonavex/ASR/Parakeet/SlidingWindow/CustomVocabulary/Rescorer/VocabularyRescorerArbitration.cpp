/*
 * Settles which winning replacements reach the transcript and writes them there. With a collector
 * given, each evaluated candidate is recorded first, with a provisional outcome, and gets an id
 * that travels with its pending replacement. finalizeReplacements then arbitrates the pending
 * ones, overwrites the word list, and uses those ids to settle the recorded outcomes, so recording
 * has to come before it. Word indices tie the steps together: a set of indices already taken keeps
 * two replacements from claiming the same word.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerArbitration.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/ConstrainedCtcMatch.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerUTF8.h"

namespace sonavex {

namespace {

using Records = VocabularyRescorerRecords;
using Outcome = Records::LegacyApplicationOutcome;

// Similarities this close count as equal, so that a shorter span can win over a slightly
// more alike longer one.
constexpr float similarityBucketWidth = 0.05f;

// NaN and infinity are turned into an empty optional, so a recorded score is either a usable
// number or absent.
template <typename Number>
std::optional<Number> finite(const std::optional<Number>& value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<double> finite(double value) {
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Empty and one-element lists pass, so callers test for emptiness themselves. {3, 4, 5} passes;
// {3, 5} and {4, 3} do not.
bool consecutiveAscending(const std::vector<int>& indices) {
    for (std::size_t k = 1; k < indices.size(); ++k) {
        if (indices[k] != indices[k - 1] + 1) {
            return false;
        }
    }
    return true;
}

// Where the span lies in the UTF-8 base text: only when every word of it was placed there and
// the text between reads, normalised, as the candidate's words do.
std::optional<IndexRange> spanUTF8Range(const Records::CTCMatchCandidate& candidate,
                                        const Records::CandidateEvidenceCollector& collector) {
    const auto& indices = candidate.spanIndices;
    // One range can stand for the span only if no word is skipped inside it. The emptiness test
    // also keeps front() and back() below valid.
    if (indices.empty() || !consecutiveAscending(indices)) {
        return std::nullopt;
    }
    const auto& ranges = collector.baseWordUTF8Ranges;
    for (const int index : indices) {
        // The range list may be shorter than the word list or hold empty entries. Either case ends
        // the search, so the two dereferences after the loop always find a value.
        if (index < 0 || static_cast<std::size_t>(index) >= ranges.size() ||
            !ranges[static_cast<std::size_t>(index)]) {
            return std::nullopt;
        }
    }
    const IndexRange range{ranges[static_cast<std::size_t>(indices.front())]->lowerBound,
                           ranges[static_cast<std::size_t>(indices.back())]->upperBound};
    // The text under the range is checked against the phrase, so a range that points at other
    // words is not reported. Normalising both sides lets case and punctuation differ: "Hello," and
    // "hello" agree.
    const auto text = VocabularyRescorerUTF8::substring(collector.baseText, range);
    if (!text || VocabularyRescorerText::normalizeForSimilarity(*text) !=
                     VocabularyRescorerText::normalizeForSimilarity(candidate.originalPhrase)) {
        return std::nullopt;
    }
    return range;
}

}  // namespace

std::optional<int> VocabularyRescorerArbitration::recordCandidateEvidence(
    const Records::CTCMatchCandidate& candidate, const Records::CTCMatchResult& result,
    Records::CandidateEvidenceCollector* candidateEvidence) {
    if (candidateEvidence == nullptr) {
        return std::nullopt;
    }
    // Taken before the record is appended, the size is the record's own position. Ids stay unique
    // only as long as nothing is removed from the list.
    const int id = static_cast<int>(candidateEvidence->candidates.size());
    const auto& indices = candidate.spanIndices;

    Records::CandidateEvidence evidence;
    evidence.candidateID = id;
    evidence.origin = candidate.origin;
    evidence.basePhrase = candidate.originalPhrase;
    evidence.canonicalTerm = candidate.vocabTerm;
    evidence.matchedAlias = candidate.matchedAlias;
    evidence.similarity = candidate.similarity;
    evidence.rawVocabularyCTCScore = finite(result.rawVocabularyCTCScore);
    evidence.rawOriginalCTCScore = finite(result.rawOriginalCTCScore);
    evidence.effectiveBoost = finite(result.effectiveBoost);
    // Half-open: words 4, 5 and 6 give {4, 7}. A span with a gap or without words gives {0, 0},
    // which no real span can produce.
    evidence.wordRange = !indices.empty() && consecutiveAscending(indices)
                             ? IndexRange{indices.front(), indices.back() + 1}
                             : IndexRange{0, 0};
    evidence.tokenRange = candidate.tokenRange;
    evidence.baseTextUTF8Range = spanUTF8Range(candidate, *candidateEvidence);
    evidence.startTime = finite(candidate.spanStartTime);
    evidence.endTime = finite(candidate.spanEndTime);

    const bool performed = result.comparisonWasPerformed;
    evidence.comparisonPassed = performed && result.shouldReplace;
    // `applied` is provisional here, since arbitration may still drop the candidate;
    // reconcileLegacyOutcomes rewrites it. The other two outcomes are final, because that method
    // touches only records whose comparison passed.
    evidence.legacyOutcome = !performed             ? Outcome::unavailableEvidence
                             : result.shouldReplace ? Outcome::applied
                                                    : Outcome::rejectedByComparison;
    // Tests the filtered scores, so one that was NaN or infinite counts as missing just like one
    // never computed. The reason then comes from nonNumericComparisonReason instead of being taken
    // over as it stands.
    const bool scoresMissing = !evidence.rawVocabularyCTCScore || !evidence.rawOriginalCTCScore ||
                               !evidence.effectiveBoost;
    evidence.reason = scoresMissing ? ConstrainedCtcMatch::nonNumericComparisonReason(
                                          result.reason, performed, evidence.comparisonPassed)
                                    : result.reason;
    candidateEvidence->candidates.push_back(std::move(evidence));
    return id;
}

// Greedy: candidates are visited best first and each is accepted or dropped whole, with no going
// back to see whether another combination would cover more words.
VocabularyRescorerArbitration::Arbitration
VocabularyRescorerArbitration::arbitratePendingReplacements(
    std::vector<Records::PendingReplacement> pendingReplacements,
    const std::set<int>& occupiedIndices) {
    // Rounds to the nearest bucket: 0.84 and 0.86 give 16.8 and 17.2, both bucket 17, while 0.88
    // gives 17.6 and bucket 18. Comparing bucket numbers keeps the order transitive, which the
    // sort requires; a test for "differs by less than 0.05" would not be.
    const auto bucket = [](const Records::PendingReplacement& pending) {
        return std::round(pending.similarity / similarityBucketWidth);
    };
    // The sort must be stable, because full ties are meant to keep the order in which the
    // candidates came in.
    std::stable_sort(
        pendingReplacements.begin(), pendingReplacements.end(),
        [&](const Records::PendingReplacement& a, const Records::PendingReplacement& b) {
            const float bucketA = bucket(a);
            const float bucketB = bucket(b);
            if (bucketA != bucketB) {
                return bucketA > bucketB;
            }
            // Within a bucket length decides before exact similarity: one word at 0.84 goes ahead
            // of two words at 0.86.
            if (a.candidate.spanLength != b.candidate.spanLength) {
                return a.candidate.spanLength < b.candidate.spanLength;
            }
            return a.similarity > b.similarity;
        });

    Arbitration arbitration;
    // A copy, so the caller's set is left alone; finalizeReplacements adds the accepted indices to
    // its own set while writing.
    std::set<int> occupied = occupiedIndices;
    for (auto& pending : pendingReplacements) {
        const auto& indices = pending.candidate.spanIndices;
        // One shared word is enough to drop the whole candidate. A candidate without indices
        // overlaps nothing and is accepted.
        const bool taken = std::any_of(indices.begin(), indices.end(),
                                       [&](int index) { return occupied.contains(index); });
        if (taken) {
            if (pending.candidateID) {
                arbitration.pushedOut.insert(*pending.candidateID);
            }
            continue;
        }
        // Only accepted candidates claim words. If {2, 3} is accepted and {3, 4} is then dropped,
        // word 4 stays free and a later {4} can still be accepted.
        occupied.insert(indices.begin(), indices.end());
        arbitration.accepted.push_back(std::move(pending));
    }
    return arbitration;
}

// Each record in the list that passed its comparison is rewritten, so the ids given must cover the
// whole list; a passed record whose id is left out is marked as superseded.
void VocabularyRescorerArbitration::reconcileLegacyOutcomes(
    std::vector<Records::CandidateEvidence>& candidates, const std::set<int>& appliedCandidateIDs) {
    for (auto& evidence : candidates) {
        if (evidence.comparisonPassed) {
            evidence.legacyOutcome = appliedCandidateIDs.contains(evidence.candidateID)
                                         ? Outcome::applied
                                         : Outcome::supersededByOverlap;
        }
    }
}

VocabularyRescorerRecords::RescoreOutput VocabularyRescorerArbitration::finalizeReplacements(
    std::vector<Records::PendingReplacement> pendingReplacements,
    std::vector<ModifiedWord>& modifiedWords, std::set<int>& replacedIndices,
    std::vector<Records::RescoringResult>& replacements,
    Records::CandidateEvidenceCollector* candidateEvidence) {
    // Arbitration sees `replacedIndices` as it stood on entry, so words replaced by an earlier
    // call with the same set stay protected.
    const auto arbitration =
        arbitratePendingReplacements(std::move(pendingReplacements), replacedIndices);
    std::set<int> applied;
    // An index outside the word list gives null, and the loop below then writes nothing for it.
    const auto wordAt = [&](int index) -> ModifiedWord* {
        return index >= 0 && static_cast<std::size_t>(index) < modifiedWords.size()
                   ? &modifiedWords[static_cast<std::size_t>(index)]
                   : nullptr;
    };
    for (const auto& pending : arbitration.accepted) {
        const auto& indices = pending.candidate.spanIndices;
        if (!indices.empty()) {
            // The whole span, punctuation attached to its words included, becomes the term.
            for (std::size_t k = 0; k < indices.size(); ++k) {
                // For indices {2, 3} slot 2 gets the replacement and slot 3 becomes empty. Words
                // are emptied rather than erased because erasing would shift the positions that
                // later spans refer to.
                if (ModifiedWord* word = wordAt(indices[k])) {
                    word->word = k == 0 ? pending.result.replacement : std::string();
                }
                replacedIndices.insert(indices[k]);
            }
            replacements.push_back({.originalWord = pending.candidate.originalPhrase,
                                    .originalScore = pending.result.originalScore,
                                    .replacementWord = pending.result.replacement,
                                    .replacementScore = pending.result.boostedVocabScore,
                                    .shouldReplace = true,
                                    .reason = pending.result.reason});
        }
        // Stands outside the span test, so an accepted candidate counts as applied even if it
        // covered no word.
        if (pending.candidateID) {
            applied.insert(*pending.candidateID);
        }
    }
    if (candidateEvidence != nullptr) {
        reconcileLegacyOutcomes(candidateEvidence->candidates, applied);
    }

    std::string text;
    // Empty words are skipped before a separator is added, so {"a", "", "b"} gives "a b", without
    // a double space.
    for (const auto& word : modifiedWords) {
        if (word.word.empty()) {
            continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += word.word;
    }
    // `replacements` is copied, as the vector belongs to the caller; entries it held before the
    // call appear in the output as well.
    return Records::RescoreOutput(std::move(text), replacements);
}

VocabularyRescorerRecords::RescoreOutput VocabularyRescorerArbitration::finalizeReplacements(
    std::vector<Records::PendingReplacement> pendingReplacements,
    const std::vector<Records::WordTiming>& wordTimings,
    Records::CandidateEvidenceCollector* candidateEvidence) {
    // Filled one for one from the word timings, so a span's word indices are also positions in
    // this list.
    std::vector<ModifiedWord> modifiedWords;
    modifiedWords.reserve(wordTimings.size());
    for (const Records::WordTiming& word : wordTimings) {
        modifiedWords.push_back({word.word, word.startTime, word.endTime});
    }
    std::set<int> replacedIndices;
    std::vector<Records::RescoringResult> replacements;
    return finalizeReplacements(std::move(pendingReplacements), modifiedWords, replacedIndices,
                                replacements, candidateEvidence);
}

}  // namespace sonavex
