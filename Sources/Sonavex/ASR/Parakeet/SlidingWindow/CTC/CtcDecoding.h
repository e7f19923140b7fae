#pragma once

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h"

// Turning CTC model output into text: the pieces of token ids joined into words, and greedy
// decoding of log-probabilities (natural logarithms, one row per frame, one column per token
// id, blank included). A piece that starts with "▁" (U+2581) starts a word.
namespace sonavex {

// The pieces of the ids, in order, joined without separator, every "▁" turned into a space
// and spaces and tabs trimmed at both ends. Ids the vocabulary lacks (a blank without a piece)
// leave no trace; repeats are not collapsed here.
std::string decodeCtcTokenIds(std::span<const int> ids, const CtcVocabulary& vocabulary);

// The arg-max class of every frame (the first of equal maxima), emitted when it is neither the
// blank nor the previous frame's class (the blank counts as a class there, so a token heard
// again after a blank is emitted again), then decoded as decodeCtcTokenIds does. An empty row
// is skipped and leaves the previous class as it was.
std::string ctcGreedyDecode(const std::vector<std::vector<float>>& logProbs,
                            const CtcVocabulary& vocabulary, int blankId);

// The same over an array of shape [1, T, V] of 32-bit floats, read through its strides. Each
// row's search starts from negative infinity at class 0, so a row with nothing above negative
// infinity yields class 0. Throws ASRError::processingFailed for an array of another rank,
// another first dimension or another element type.
std::string ctcGreedyDecode(const platform::ml::MLMultiArray& logProbs,
                            const CtcVocabulary& vocabulary, int blankId);

// The logarithm of a probability of zero, where a sum of probabilities in log space starts.
inline constexpr float ctcLogZero = -std::numeric_limits<float>::infinity();

// log(exp(a) + exp(b)), without overflow: with one side negative infinity, the other.
float logAddExp(float a, float b);

// The rows of an array of shape [1, T, V] of 32-bit floats, read through its strides. Throws
// ASRError::processingFailed for an array of another rank, another first dimension or another
// element type: such an array is never read as if it were one.
std::vector<std::vector<float>> ctcLogProbRows(const platform::ml::MLMultiArray& logProbs);

}  // namespace sonavex
