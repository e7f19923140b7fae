/*
 * Turns CTC log-probabilities into text by greedy decoding, and supplies the log-space sum, the
 * row copy and the id-to-text step that the beam search also uses. Greedy decoding takes the best
 * class of each frame, lets Collapser drop blanks and repeats, and hands the surviving ids to
 * decodeCtcTokenIds. Array input must pass requireFrameMajorFloats before a FrameReader is built
 * on it, since the reader indexes shape and strides without checks of its own.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcDecoding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Refuses what cannot be read as [1, T, V] 32-bit floats, before a single element is read.
void requireFrameMajorFloats(const MLMultiArray& logProbs) {
    const auto& shape = logProbs.shape();
    // The rank is tested first, so that shape[0] here and indices 1 and 2 in FrameReader exist.
    if (shape.size() != 3 || shape[0] != 1 ||
        logProbs.dataType() != MLMultiArrayDataType::float32) {
        throw ASRError::processingFailed(
            "CTC log-probabilities must be a [1, T, V] array of float32, got " +
            platform::ml::formatShape(shape) + " of " +
            platform::ml::describe(logProbs.dataType()));
    }
}

// Element (0, t, v) of an array that passed requireFrameMajorFloats.
class FrameReader {
  public:
    explicit FrameReader(const MLMultiArray& logProbs)
        : data_(logProbs.data<float>()),
          frames_(logProbs.shape()[1]),
          classes_(logProbs.shape()[2]),
          frameStride_(logProbs.strides()[1]),
          classStride_(logProbs.strides()[2]) {}

    std::int64_t frames() const { return frames_; }
    std::int64_t classes() const { return classes_; }
    float operator()(std::int64_t t, std::int64_t v) const {
        // Going through the strides keeps padded rows right: with a frame stride of 4 and a class
        // stride of 1, element (2, 3) is at offset 11.
        return data_[t * frameStride_ + v * classStride_];
    }

  private:
    // Not owned: the array must outlive the reader.
    const float* data_;
    std::int64_t frames_;
    std::int64_t classes_;
    std::int64_t frameStride_;
    std::int64_t classStride_;
};

// The ids that survive collapsing: a class different from the previous frame's and no blank.
class Collapser {
  public:
    explicit Collapser(int blankId) : blankId_(blankId) {}

    void add(int best) {
        if (best != blankId_ && best != previous_) {
            ids_.push_back(best);
        }
        // Blanks are remembered too, which lets a token repeat after one: with blank 0, the frames
        // 5 5 0 5 give 5 5, while 5 5 5 gives a single 5.
        previous_ = best;
    }
    const std::vector<int>& ids() const { return ids_; }

  private:
    int blankId_;
    // No class index is -1, so the first frame never counts as a repeat.
    int previous_ = -1;
    std::vector<int> ids_;
};

bool isSpaceOrTab(char byte) {
    return byte == ' ' || byte == '\t';
}

}  // namespace

std::string decodeCtcTokenIds(std::span<const int> ids, const CtcVocabulary& vocabulary) {
    std::string pieces;
    for (const int id : ids) {
        // An id outside the vocabulary adds nothing to the text.
        if (const auto piece = vocabulary.find(id); piece != vocabulary.end()) {
            pieces += piece->second;
        }
    }
    std::string text;
    text.reserve(pieces.size());
    for (std::size_t at = 0; at < pieces.size();) {
        if (std::string_view(pieces).substr(at).starts_with(
                ASRConstants::sentencePieceWordBoundary)) {
            text += ' ';
            at += ASRConstants::sentencePieceWordBoundary.size();
        } else {
            text += pieces[at++];
        }
    }
    // A mark on the first word has become a leading space, which goes here: "▁he", "llo", "▁you"
    // give "hello you". Line breaks stay.
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isSpaceOrTab(text[first])) {
        ++first;
    }
    while (last > first && isSpaceOrTab(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

std::string ctcGreedyDecode(const std::vector<std::vector<float>>& logProbs,
                            const CtcVocabulary& vocabulary, int blankId) {
    Collapser collapser(blankId);
    for (const auto& row : logProbs) {
        // An empty frame leaves the collapser untouched, so equal classes on either side of it
        // still merge.
        if (row.empty()) {
            continue;
        }
        int best = 0;
        for (std::size_t v = 1; v < row.size(); ++v) {
            // The strict comparison gives a tie to the lowest id.
            if (row[v] > row[static_cast<std::size_t>(best)]) {
                best = static_cast<int>(v);
            }
        }
        collapser.add(best);
    }
    return decodeCtcTokenIds(collapser.ids(), vocabulary);
}

std::string ctcGreedyDecode(const MLMultiArray& logProbs, const CtcVocabulary& vocabulary,
                            int blankId) {
    requireFrameMajorFloats(logProbs);
    const FrameReader read(logProbs);
    Collapser collapser(blankId);
    for (std::int64_t t = 0; t < read.frames(); ++t) {
        // Class 0 stands when no value exceeds this start; a not-a-number value never wins.
        float bestValue = ctcLogZero;
        std::int64_t best = 0;
        for (std::int64_t v = 0; v < read.classes(); ++v) {
            const float value = read(t, v);
            if (value > bestValue) {
                bestValue = value;
                best = v;
            }
        }
        collapser.add(static_cast<int>(best));
    }
    return decodeCtcTokenIds(collapser.ids(), vocabulary);
}

float logAddExp(float a, float b) {
    // Returning early also covers two zero probabilities, where subtracting infinities below would
    // give not-a-number.
    if (a == ctcLogZero) {
        return b;
    }
    if (b == ctcLogZero) {
        return a;
    }
    // Taking out the larger term makes its exponential 1, so the sum cannot underflow to zero:
    // -200 and -200 give -200 + log 2, about -199.31, though exp(-200) is zero as a float.
    const float m = std::max(a, b);
    return m + std::log(std::exp(a - m) + std::exp(b - m));
}

std::vector<std::vector<float>> ctcLogProbRows(const MLMultiArray& logProbs) {
    requireFrameMajorFloats(logProbs);
    const FrameReader read(logProbs);
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(read.frames()));
    for (std::int64_t t = 0; t < read.frames(); ++t) {
        auto& row = rows[static_cast<std::size_t>(t)];
        row.resize(static_cast<std::size_t>(read.classes()));
        for (std::int64_t v = 0; v < read.classes(); ++v) {
            row[static_cast<std::size_t>(v)] = read(t, v);
        }
    }
    return rows;
}

}  // namespace sonavex
