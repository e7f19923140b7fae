#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/AsrTypes.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/IndexRange.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerRecords.h"

namespace sonavex {

// The words a rescoring works on and the spans of them it looks at: token timings grouped
// into words, the words a stretch of time covers, and the tokens a span of words covers. Pure
// functions; the vocabulary rescorer derives from this type, so they read as its own.
struct VocabularyRescorerWordSpans {
    using WordTiming = VocabularyRescorerRecords::WordTiming;

    // One word per token that starts one ("▁" or a space in front, dropped from its text) and
    // the tokens after it; a first token without the mark starts a word too. Empty, "<blank>"
    // and "<pad>" pieces belong to no word, and a word they split keeps its text and times but
    // has no token range. Words are trimmed of spaces and tabs; an empty one is dropped.
    // Punctuation pieces stay with the word before them.
    static std::vector<WordTiming> buildWordTimings(std::span<const TokenTiming> tokenTimings);

    // The words of the first run of consecutive words that the range [start, end] touches;
    // when none does, the word whose middle is nearest the range's middle if it lies within
    // `fallbackRadius` seconds of it. Nothing for no words or a range that does not run
    // forwards.
    static std::vector<int> wordIndices(const std::vector<WordTiming>& words, double start,
                                        double end, double fallbackRadius);

    // The first word whose middle lies nearest `center`, with that distance in seconds; none
    // for no words.
    static std::optional<std::pair<int, double>> nearestWord(const std::vector<WordTiming>& words,
                                                             double center);

    // The token positions of consecutive ascending words whose token ranges join end to end;
    // none for an empty list, an index outside the words, a word without a token range, or
    // words that do not follow one another.
    static std::optional<IndexRange> tokenRange(std::span<const int> indices,
                                                const std::vector<WordTiming>& words);
};

}  // namespace sonavex
