#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALanguageModel.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"

namespace sonavex {

// One hypothesis of the CTC prefix beam search: a collapsed token prefix with the summed
// probability of every alignment that spells it, split by whether the last frame was blank,
// and what a word-level language model has added so far.
struct CtcBeam {
    // Collapsed token ids emitted so far (no blanks, no merged repeats).
    std::vector<int> prefix{};
    // Log-probability of the alignments of the prefix whose last frame was blank ...
    float pBlank = 0;
    // ... and of those whose last frame emitted the prefix's last token.
    float pNonBlank = 0;
    // Word bonuses and weighted word scores added so far.
    float lmScore = 0;
    // The pieces of the word being spelt, without the leading "▁".
    std::vector<std::string> wordPieces{};
    // The last completed word: the history of the bigram model.
    std::optional<std::string> prevWord{};

    // logAddExp of pBlank and pNonBlank.
    float totalAcoustic() const;
    float total() const { return totalAcoustic() + lmScore; }
    // The last id of the prefix; none for the empty prefix.
    std::optional<int> lastToken() const;
};

// The most probable text of CTC log-probabilities (natural logarithms, one row per frame, one
// column per token id) by prefix beam search, which sums over every alignment of a prefix
// instead of following the best frame by frame. Each frame extends every beam by the blank
// and by the `tokenCandidates` most probable other classes of that frame (equal values in
// ascending id order), and keeps the `beamWidth` best beams. With a language model, a piece
// that starts a word ("▁") completes the word before it, which adds `wordBonus` +
// `lmWeight` × its bigram score; the word still open after the last frame is scored the same
// way. The classes are the first frame's: a frame shorter than that lacks the classes past its
// end, which count as negative infinity, and a blank id outside a frame counts as negative
// infinity there. No frames, an empty first frame, or a beam width or candidate count of 0 or
// below give the empty text.
std::string ctcBeamSearch(const std::vector<std::vector<float>>& logProbs,
                          const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates);

// The same over an array of shape [1, T, V] of 32-bit floats, first copied into rows through
// its strides. Throws ASRError::processingFailed for an array of another rank, another first
// dimension or another element type.
std::string ctcBeamSearch(const platform::ml::MLMultiArray& logProbs,
                          const CtcVocabulary& vocabulary, const ARPALanguageModel* lm,
                          int beamWidth, float lmWeight, float wordBonus, int blankId,
                          int tokenCandidates);

}  // namespace sonavex
