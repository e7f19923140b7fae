#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// The acoustic test of a candidate replacement: the term's tokens and the tokens of the words
// actually transcribed are both scored against the same CTC frames, in a window around the
// words' time span, and the term wins when its score plus a boost is above the words' score.
// Also the text rules the candidate searches apply before asking for that test (function
// words, short words), and the rewording of explanations whose scores are not all finite.
// The vocabulary rescorer derives from this type, so these read as its own.
struct ConstrainedCtcMatch {
    using CTCMatchCandidate = VocabularyRescorerRecords::CTCMatchCandidate;
    using CTCMatchResult = VocabularyRescorerRecords::CTCMatchResult;

    // What the evaluation reads of a rescorer.
    struct Scorer {
        const CtcKeywordSpotter& spotter;
        // None: no comparison can be made.
        const CtcTokenizer* tokenizer = nullptr;
        const VocabularyRescorerConfig& config;
        // Writes one trace line per evaluation to `logger` at debug level.
        bool debugMode = false;
        const AppLogger* logger = nullptr;
    };

    // The frames [from, to) an evaluation searches.
    struct FrameWindow {
        int from = 0;
        int to = 0;

        bool operator==(const FrameWindow&) const = default;
    };

    // The span [spanStart, spanEnd] seconds widened by the margin on both sides, in frames
    // (each time truncated towards zero to a frame), within [0, frameCount). A frame duration
    // that is not positive and finite, or times that are not finite, give an empty window:
    // nothing can be measured there.
    static FrameWindow frameWindow(double spanStartTime, double spanEndTime, double frameDuration,
                                   double marginSeconds, std::size_t frameCount);

    // Scores the candidate's term (with and without its leading word boundary, the better of
    // the two) and its transcribed words in the candidate's frame window; replace when the
    // words score strictly below the term plus its adaptive boost. Without a tokenizer, or
    // when the words encode to no tokens, no comparison is made. A token sequence with no path
    // in the window scores negative infinity: a term without a path never wins. Never fails.
    static CTCMatchResult evaluateCTCMatch(const Scorer& scorer, const CTCMatchCandidate& candidate,
                                           const CtcLogProbs& logProbs, double frameDuration,
                                           float cbw, double marginSeconds);

    // The similarity a one-word candidate must reach: at least 0.8 when the normalised word is
    // at most 4 characters long and under 0.75 of the term's length in characters, else the
    // given threshold. The current similarity does not change it.
    static float checkLengthRatioRules(std::string_view normalizedWord, std::string_view vocabTerm,
                                       float currentSimilarity, float minSimilarity);

    // What the function-word rules say of a candidate.
    struct StopwordRuling {
        // A one-word candidate that is a function word is never replaced.
        bool reject = false;
        // The least similarity a span holding a function word must reach (0.85), to be taken
        // with the candidate's own threshold, the larger winning; none when no rule applies.
        std::optional<float> minimumSimilarity{};

        bool operator==(const StopwordRuling&) const = default;
    };

    // The function-word rules for a candidate of `spanLength` words: `normalizedWord` is
    // judged for one word, `spanWords` (normalised) for more.
    static StopwordRuling checkStopwordRules(std::string_view normalizedWord, int spanLength,
                                             std::span<const std::string> spanWords,
                                             std::string_view vocabTerm, float currentSimilarity);

    // The explanation to keep for evidence whose scores are not all finite: one that writes a
    // comparison out (" > " or " <= ") is replaced by a statement that the figures were
    // unavailable, saying whether the comparison passed; any other is kept.
    static std::string nonNumericComparisonReason(std::string_view legacyReason,
                                                  bool comparisonWasPerformed,
                                                  bool comparisonPassed);

    // Function words no single word is replaced from (122, lower case).
    static const std::unordered_set<std::string>& stopwords();
    // Function words that make a span of several words need more similarity (83, lower case):
    // the determiners, conjunctions, prepositions, auxiliaries, pronouns and question words of
    // `stopwords`, without its common verbs, adverbs and adjectives.
    static const std::unordered_set<std::string>& multiWordStopwords();
};

}  // namespace sonavex
