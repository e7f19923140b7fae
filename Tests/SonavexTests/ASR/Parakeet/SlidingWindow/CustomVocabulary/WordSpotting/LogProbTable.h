#pragma once

// Small hand-made tables of CTC log-probabilities for the keyword-spotting programme: every
// cell starts at one value, and runs of frames of one column are set to others.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"

namespace sonavex::tests {

class LogProbTable {
  public:
    LogProbTable(int frames, int classes, float fill)
        : rows_(static_cast<std::size_t>(frames),
                std::vector<float>(static_cast<std::size_t>(classes), fill)) {}

    // Column `id` holds `value` in frames [from, to).
    LogProbTable& set(int id, int from, int to, float value) {
        for (int t = from; t < to; ++t) {
            rows_[static_cast<std::size_t>(t)][static_cast<std::size_t>(id)] = value;
        }
        return *this;
    }
    // Column `id` holds `value` in frame `frame`.
    LogProbTable& set(int id, int frame, float value) { return set(id, frame, frame + 1, value); }
    // Frame `frame` holds these values, column by column.
    LogProbTable& row(int frame, std::initializer_list<float> values) {
        rows_[static_cast<std::size_t>(frame)] = values;
        return *this;
    }

    const CtcLogProbs& rows() const { return rows_; }
    operator const CtcLogProbs&() const { return rows_; }

  private:
    CtcLogProbs rows_;
};

}  // namespace sonavex::tests
