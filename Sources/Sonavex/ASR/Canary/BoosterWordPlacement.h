#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyTerm.h"

namespace sonavex {

// A vocabulary term spotted in the audio: its best score and where it was heard.
struct BoosterCandidate {
    CustomVocabularyTerm term;
    float score = 0;
    // Seconds from the start of the audio.
    double startTime = 0;
};

// When a spotted term changes a transcript.
struct BoosterThresholds {
    // A run of words at least this similar to the term is replaced by it.
    float minSimilarity = 0;
    // From this similarity on a run counts as right already: the term changes nothing.
    float maxSimilarity = 0.97f;
    // Whether a term that replaced nothing is inserted where it was heard.
    bool insertOnMiss = false;
    // The lowest score for an insertion.
    float insertScoreFloor = 0;
};

struct BoosterPlacement {
    // The words joined by single spaces.
    std::string text;
    // The texts of the terms that replaced words or were inserted, in the order applied.
    std::vector<std::string> applied;
};

// Places the candidates into the transcript's words (split at spaces), those of more words
// first and, among equal counts, the higher score first, each against the words as the ones
// before it left them. A term already in the text (lower-cased, as a substring) is skipped.
// Otherwise the run of as many words as the term has that is most like it (lower-cased,
// punctuation removed; the earliest of equal runs) is replaced when its similarity lies in
// [minSimilarity, maxSimilarity); a term whose best run reaches maxSimilarity is right already
// and changes nothing; failing both, with insertOnMiss on, a score at least the floor and at
// least one word, the term is inserted at its share of the audio (startTime / audioSeconds,
// within 0 to 1, NaN as 0) of the word count, rounded half away from zero.
BoosterPlacement placeBoosterTerms(std::string_view transcript,
                                   std::vector<BoosterCandidate> candidates, double audioSeconds,
                                   const BoosterThresholds& thresholds);

// The text lower-cased with every punctuation character removed.
std::string normalizedForBoosting(std::string_view text);

}  // namespace sonavex
