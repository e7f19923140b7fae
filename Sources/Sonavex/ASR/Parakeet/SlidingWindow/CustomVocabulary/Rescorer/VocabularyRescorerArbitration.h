#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"

namespace sonavex {

// The end of a rescoring: the candidates that won their comparison are arbitrated so that no
// word is replaced twice, written into the word list, and the text is rebuilt; and, when a
// caller collects evidence, each evaluated candidate is recorded and its outcome settled once
// the applied ones are known. Pure functions; the vocabulary rescorer derives from this type,
// so they read as its own.
struct VocabularyRescorerArbitration {
    using Records = VocabularyRescorerRecords;

    // A word as it will be written; an empty one is left out of the text.
    struct ModifiedWord {
        std::string word{};
        double startTime = 0;
        double endTime = 0;

        bool operator==(const ModifiedWord&) const = default;
    };

    struct Arbitration {
        // In the order they were accepted.
        std::vector<Records::PendingReplacement> accepted{};
        // Ids of the candidates pushed out by an accepted one.
        std::set<int> pushedOut{};
    };

    // Records the evaluated candidate in the collector and returns its id; nothing, and no id,
    // without a collector.
    static std::optional<int> recordCandidateEvidence(
        const Records::CTCMatchCandidate& candidate, const Records::CTCMatchResult& result,
        Records::CandidateEvidenceCollector* candidateEvidence);

    // Best first (similarity in buckets of 0.05, then the shorter span, then the higher
    // similarity, then discovery order), each replacement is accepted unless one of its words
    // is already taken, by `occupiedIndices` or by a replacement accepted before it.
    static Arbitration arbitratePendingReplacements(
        std::vector<Records::PendingReplacement> pendingReplacements,
        const std::set<int>& occupiedIndices);

    // Evidence that passed its comparison becomes `applied` when its id was applied and
    // `supersededByOverlap` otherwise; the rest keeps its outcome.
    static void reconcileLegacyOutcomes(std::vector<Records::CandidateEvidence>& candidates,
                                        const std::set<int>& appliedCandidateIDs);

    // Arbitrates the pending replacements against the replaced indices, writes each accepted
    // one over its span (the replacement at its first word, the other words emptied) and
    // appends what was done to `replacements`; settles the collected evidence; and returns
    // the words that are not empty joined by single spaces, with the replacements.
    static Records::RescoreOutput finalizeReplacements(
        std::vector<Records::PendingReplacement> pendingReplacements,
        std::vector<ModifiedWord>& modifiedWords, std::set<int>& replacedIndices,
        std::vector<Records::RescoringResult>& replacements,
        Records::CandidateEvidenceCollector* candidateEvidence);

    // finalizeReplacements over the transcript's words as they were heard, none replaced yet:
    // the end of every rescoring pass.
    static Records::RescoreOutput finalizeReplacements(
        std::vector<Records::PendingReplacement> pendingReplacements,
        const std::vector<Records::WordTiming>& wordTimings,
        Records::CandidateEvidenceCollector* candidateEvidence);
};

}  // namespace sonavex
