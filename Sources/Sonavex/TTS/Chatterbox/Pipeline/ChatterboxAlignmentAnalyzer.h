#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sonavex {

// Follows the language model's attention across the text part of its input and edits each
// step's logits before sampling: the stop token is held back while the attention is still far
// from the end of the text, and forced once the speech runs on after the text is done (a long
// tail on the last columns), jumps back into earlier text after completion (repetition), or
// repeats its last two tokens. One analyzer serves one request; a plain value, not shared.
//
// Geometry, with S = textEnd − textStart the width of the text span:
//   - each attention row is cut to its columns textStart ..< textEnd (zeros where it is shorter)
//     and every column past the current frame position is zeroed;
//   - the tracked position follows the row's first maximum only for moves of −3 … +6 columns;
//   - completion comes once the tracked position reaches S − 3 and is never undone; the rows
//     after the completing step feed the long-tail sums (last three columns, any ≥ 5) and the
//     repetition total (each row's maximum below column S − 5, > 5, only when S > 5);
//   - suppression (stop logit −32768) while S > 5 and the row's maximum lies before S − 3;
//     forcing (every logit −32768, the stop logit +32768) overrides it.
// Only aggregates of the rows are kept, so a step costs the same at the thousandth token as at
// the first.
class ChatterboxAlignmentAnalyzer {
  public:
    // Throws ChatterboxError processingFailed when the span ends before it starts or either
    // bound is negative.
    ChatterboxAlignmentAnalyzer(std::int64_t textStart, std::int64_t textEnd,
                                std::int64_t eosIndex);

    // One decode step: `logits` edited in place, `alignRows` the step's attention rows over the
    // whole input (two on the first step, one after), `nextToken` the latest token of the
    // sequence. Throws ChatterboxError processingFailed, before anything changes, for no rows,
    // a row shorter than textStart, or a stop index outside the logits.
    void step(std::span<float> logits, std::span<const std::vector<float>> alignRows,
              std::optional<std::int32_t> nextToken);

    std::int64_t textPosition() const { return textPosition_; }
    std::int64_t currentFramePosition() const { return currFramePos_; }
    bool started() const { return started_; }
    bool complete() const { return complete_; }
    std::optional<std::int64_t> completedAt() const { return completedAt_; }
    // Rows processed so far.
    std::int64_t rowCount() const { return rowCount_; }

  private:
    void appendRow(std::span<const float> row);

    std::int64_t textStart_;
    std::int64_t textEnd_;
    std::int64_t eosIndex_;
    std::int64_t width_;

    std::int64_t currFramePos_ = 0;
    std::int64_t textPosition_ = 0;
    bool started_ = false;
    bool complete_ = false;
    std::optional<std::int64_t> completedAt_;
    std::int64_t rowCount_ = 0;

    // The last two processed rows, S wide each; `lastRow_` is the newest.
    std::vector<float> previousRow_;
    std::vector<float> lastRow_;
    // The largest value among the first four columns of every row, from 0.
    float openingPeak_ = 0.0f;
    // Over the rows from `completedAt_` on: the sums of their last three values and the total
    // of their maxima before the last five columns.
    std::array<float, 3> tailSums_{};
    float repetitionTotal_ = 0.0f;

    // The latest tokens handed in, oldest first, at most eight.
    std::array<std::int32_t, 8> recentTokens_{};
    std::size_t recentCount_ = 0;
};

}  // namespace sonavex
