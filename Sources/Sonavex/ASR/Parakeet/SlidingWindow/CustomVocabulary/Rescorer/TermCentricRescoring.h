#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"

namespace sonavex {

struct VocabularyRescorer;

// One term-centric rescoring call's search for candidates: for every term, the spans of
// several words that read like its forms of several words and the single words (or two or
// three run together) that read like its one-word forms; and the spotter rescue. Each
// candidate alike enough is evaluated acoustically, recorded when evidence is collected, and
// kept when it wins its comparison.
//
// The text of the transcript's words and spans is normalised and prepared for comparison once
// per call, not once per term: the candidates found are those of comparing afresh each time.
class TermCentricRescoring {
  public:
    using Records = VocabularyRescorerRecords;

    TermCentricRescoring(const VocabularyRescorer& rescorer,
                         const std::vector<Records::WordTiming>& wordTimings,
                         const CtcLogProbs& logProbs, double frameDuration, float cbw,
                         double marginSeconds,
                         const std::unordered_set<std::string>& vocabularyNormalizedSet,
                         Records::CandidateEvidenceCollector* candidateEvidence);

    // The candidates of every term of the vocabulary, in vocabulary order, each term's
    // several-word spans before its single words.
    void collectTermCandidates(float minSimilarity,
                               std::vector<Records::PendingReplacement>& pendingReplacements);

    // The candidates of the spotter rescue.
    void collectSpotterAnchoredCandidates(
        std::vector<Records::PendingReplacement>& pendingReplacements);

  private:
    // A text as stringSimilarity compares it: one id per character.
    using Characters = std::vector<std::uint32_t>;

    // A term's normalised form, prepared for comparison.
    struct Form {
        std::string normalized;
        int wordCount = 0;
        std::optional<std::string> matchedAlias;
        Characters characters;
    };

    // The best similarity of a text to a list of forms: the first form of the highest one,
    // from 0, so that no form at all (or only forms of similarity 0) leaves no alias.
    struct BestForm {
        float similarity = 0;
        const Form* form = nullptr;
    };

    // What a term brings to the search.
    struct TermForms {
        std::vector<Form> forms;
        std::vector<const Form*> oneWord;
        std::vector<const Form*> severalWords;
        std::string normalizedTerm;
        // Whether a normalised text is one of the term's own forms.
        bool owns(const std::string& normalized) const;
    };

    // A stretch of the transcript's words, normalised.
    struct Stretch {
        std::string normalized;
        Characters characters;
        bool inVocabulary = false;
    };

    TermForms termForms(const CustomVocabularyTerm& term) const;
    void collectSeveralWordCandidates(const CustomVocabularyTerm& term, const TermForms& forms,
                                      const std::vector<int>& tokens, float threshold,
                                      std::vector<Records::PendingReplacement>& pending);
    void collectOneWordCandidates(const CustomVocabularyTerm& term, const TermForms& forms,
                                  const std::vector<int>& tokens, float threshold,
                                  std::vector<Records::PendingReplacement>& pending);
    void evaluate(Records::CTCMatchCandidate candidate,
                  std::vector<Records::PendingReplacement>& pending);

    Characters prepared(const std::string& text);
    static BestForm bestForm(const Characters& text, const std::vector<const Form*>& forms);
    // The words [first, first + length) of the word timings as written, joined by spaces.
    std::string phrase(int first, int length) const;
    // Words [first, first + length) read as one text, normalised; one word alone, or two or
    // three run together without spaces when `joined`.
    const Stretch& span(int first, int length);
    const Stretch& joinedWords(int first, int length);
    Records::CTCMatchCandidate candidateOver(Records::CandidateOrigin origin, int first, int length,
                                             const CustomVocabularyTerm& term,
                                             const std::vector<int>& tokens, const BestForm& best);

    const VocabularyRescorer& rescorer_;
    const std::vector<Records::WordTiming>& words_;
    const CtcLogProbs& logProbs_;
    double frameDuration_;
    float cbw_;
    double marginSeconds_;
    const std::unordered_set<std::string>& vocabularyNormalizedSet_;
    Records::CandidateEvidenceCollector* candidateEvidence_;

    // Each character met, by its id.
    std::unordered_map<std::string, std::uint32_t> characterIds_;
    // Per word, normalised: the word alone and with its one or two successors, with and
    // without spaces.
    std::vector<std::optional<Stretch>> spans_[4];
    std::vector<std::optional<Stretch>> joined_[3];
};

}  // namespace sonavex
