#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/IndexRange.h"
#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The records a rescoring hands to its callers and passes between its steps. Plain values;
// the vocabulary rescorer derives from this type, so they read as its own
// (VocabularyRescorer::RescoreOutput).
struct VocabularyRescorerRecords {
    // Where a candidate replacement came from. The raw values ("wordCentric",
    // "termCentricSingleWord", "termCentricMultiWord", "spotterRescue") are matched exactly.
    enum class CandidateOrigin {
        wordCentric,
        // One transcribed word, or two or three run together, against a term's one-word forms.
        termCentricSingleWord,
        // A span of words against a term's forms of several words.
        termCentricMultiWord,
        // A span where the keyword spotter heard a term.
        spotterRescue,
    };

    // What became of a candidate: "applied", "rejectedByComparison", "unavailableEvidence",
    // "supersededByOverlap".
    enum class LegacyApplicationOutcome {
        applied,
        rejectedByComparison,
        unavailableEvidence,
        supersededByOverlap,
    };

    // One replacement written into a transcript.
    struct RescoringResult {
        // The transcribed words replaced, as the word timings hold them, joined by spaces.
        std::string originalWord{};
        // Their constrained CTC score.
        float originalScore = 0;
        // What was written in their place.
        std::optional<std::string> replacementWord{};
        // The term's score with its boost.
        std::optional<float> replacementScore{};
        bool shouldReplace = false;
        // Why, as the evaluation put it.
        std::string reason{};

        bool operator==(const RescoringResult&) const = default;
    };

    // The outcome of one rescoring.
    class RescoreOutput {
      public:
        RescoreOutput(std::string text, std::vector<RescoringResult> replacements,
                      std::vector<std::string> detectedTerms = {})
            : detectedTerms(std::move(detectedTerms)),
              text_(std::move(text)),
              replacements_(std::move(replacements)) {}

        const std::string& text() const { return text_; }
        // In the order they were applied.
        const std::vector<RescoringResult>& replacements() const { return replacements_; }
        // Exactly when there is a replacement.
        bool wasModified() const { return !replacements_.empty(); }

        // The terms heard in the audio; the boosting session fills it, the rescorer leaves it
        // empty.
        std::vector<std::string> detectedTerms;

        bool operator==(const RescoreOutput&) const = default;

      private:
        std::string text_;
        std::vector<RescoringResult> replacements_;
    };

    // One transcribed word.
    struct WordTiming {
        std::string word{};
        double startTime = 0;  // seconds
        double endTime = 0;    // seconds
        // Positions of its first to one past its last token in the token timings; none when
        // its tokens are not contiguous there.
        std::optional<IndexRange> tokenRange{};

        bool operator==(const WordTiming&) const = default;
    };

    // Everything known of one evaluated candidate, kept only while a caller collects evidence.
    struct CandidateEvidence {
        // Position of the record in the collected list, from 0.
        int candidateID = 0;
        CandidateOrigin origin = CandidateOrigin::termCentricSingleWord;
        // The candidate's transcribed words.
        std::string basePhrase{};
        // The term's text.
        std::string canonicalTerm{};
        // The alias whose form matched; none when the term's own text did.
        std::optional<std::string> matchedAlias{};
        float similarity = 0;
        // The scores, each none when not computed or not finite.
        std::optional<float> rawVocabularyCTCScore{};
        std::optional<float> rawOriginalCTCScore{};
        std::optional<float> effectiveBoost{};
        // First to one past the last word of the span when its indices are consecutive; else
        // the empty range 0..<0.
        IndexRange wordRange{};
        std::optional<IndexRange> tokenRange{};
        // Where the span lies in the UTF-8 form of the base text.
        std::optional<IndexRange> baseTextUTF8Range{};
        // Seconds; none when not finite.
        std::optional<double> startTime{};
        std::optional<double> endTime{};
        // The CTC comparison was made and favoured the term.
        bool comparisonPassed = false;
        LegacyApplicationOutcome legacyOutcome = LegacyApplicationOutcome::unavailableEvidence;
        std::string reason{};

        bool operator==(const CandidateEvidence&) const = default;
    };

    struct CandidateEvidenceOutput {
        std::string baseText{};
        std::vector<std::string> baseWords{};
        std::vector<CandidateEvidence> candidates{};

        bool operator==(const CandidateEvidenceOutput&) const = default;
    };

    // What a caller collecting evidence hands to a rescoring, which appends to `candidates`.
    struct CandidateEvidenceCollector {
        // The transcript.
        std::string baseText{};
        // The words of the word timings.
        std::vector<std::string> baseWords{};
        // Where each word lies in the UTF-8 form of `baseText`, when that is known.
        std::vector<std::optional<IndexRange>> baseWordUTF8Ranges{};
        std::vector<CandidateEvidence> candidates{};
    };

    // One proposed replacement of a span of words by a term.
    struct CTCMatchCandidate {
        CandidateOrigin origin = CandidateOrigin::termCentricSingleWord;
        // The span's words as the word timings hold them, joined by single spaces.
        std::string originalPhrase{};
        // The term's text.
        std::string vocabTerm{};
        std::optional<std::string> matchedAlias{};
        // The term's CTC token ids.
        std::vector<int> vocabTokens{};
        float similarity = 0;
        // Words in the span.
        int spanLength = 0;
        // The span's word indices, ascending.
        std::vector<int> spanIndices{};
        std::optional<IndexRange> tokenRange{};
        // Start of the span's first word and end of its last, in seconds.
        double spanStartTime = 0;
        double spanEndTime = 0;

        bool operator==(const CTCMatchCandidate&) const = default;
    };

    // The acoustic verdict on one candidate.
    struct CTCMatchResult {
        bool shouldReplace = false;
        bool comparisonWasPerformed = false;
        // The transcribed words' score; negative infinity when not computed.
        float originalScore = 0;
        // The term's score with the boost added (or without, when no comparison was made).
        float boostedVocabScore = 0;
        // Each none when not computed or not finite.
        std::optional<float> rawVocabularyCTCScore{};
        std::optional<float> rawOriginalCTCScore{};
        std::optional<float> effectiveBoost{};
        // What would be written in place of the span.
        std::string replacement{};
        std::string reason{};

        bool operator==(const CTCMatchResult&) const = default;
    };

    // A term that reads like a transcribed word, alone or run together or joined with the
    // words after it (word-centric rescoring).
    struct CandidateMatch {
        CustomVocabularyTerm term{};
        float similarity = 0;
        // Transcribed words the match covers, from the word searched: 1 to 4.
        int spanLength = 1;

        bool operator==(const CandidateMatch&) const = default;
    };

    // A candidate whose evaluation said replace, waiting for the overlap arbitration.
    struct PendingReplacement {
        // Its evidence record's id, when evidence is collected.
        std::optional<int> candidateID{};
        CTCMatchCandidate candidate{};
        CTCMatchResult result{};
        // The candidate's similarity.
        float similarity = 0;

        bool operator==(const PendingReplacement&) const = default;
    };
};

template <>
std::span<const VocabularyRescorerRecords::CandidateOrigin>
allCases<VocabularyRescorerRecords::CandidateOrigin>();
template <>
std::span<const VocabularyRescorerRecords::LegacyApplicationOutcome>
allCases<VocabularyRescorerRecords::LegacyApplicationOutcome>();

// The raw values.
std::string_view toString(VocabularyRescorerRecords::CandidateOrigin origin);
std::string_view toString(VocabularyRescorerRecords::LegacyApplicationOutcome outcome);

}  // namespace sonavex
