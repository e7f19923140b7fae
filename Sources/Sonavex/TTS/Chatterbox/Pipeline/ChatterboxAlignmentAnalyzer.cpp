/*
 * Watches where each step's attention peaks within the text and edits the logits to hold back or
 * force the stop token. A step checks its input, appends the new rows, moves the tracked position,
 * updates the start and completion flags, and only then changes the logits. Rows are folded into
 * running sums and peaks, and these start to collect tail and repetition evidence only after the
 * step that marks completion. Steps must arrive in order, since the frame position advances by one
 * with each.
 */
#include "Sonavex/TTS/Chatterbox/Pipeline/ChatterboxAlignmentAnalyzer.h"

#include <algorithm>
#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

namespace sonavex {

namespace {

// Moves of the tracked text position outside this window are taken for noise.
constexpr std::int64_t largestStepBack = 3;
constexpr std::int64_t largestStepForward = 6;
// Shared by the completion test and the suppression of the stop token, so changing it moves both.
constexpr std::int64_t completionMargin = 3;
// A text span of this width or less switches off both the repetition check and the suppression of
// the stop token.
constexpr std::int64_t repetitionExcludedColumns = 5;
constexpr float startEndThreshold = 0.1f;
constexpr float startOpeningThreshold = 0.5f;
constexpr std::int64_t openingColumns = 4;
constexpr float longTailThreshold = 5.0f;
constexpr float repetitionThreshold = 5.0f;
constexpr float suppressedLogit = -32768.0f;
constexpr float forcedLogit = 32768.0f;

// The largest of the values, from 0.
float peakFromZero(std::span<const float> values) {
    float peak = 0.0f;
    for (const float value : values)
        peak = std::max(peak, value);
    return peak;
}

// The column of the first maximum; 0 for an empty row.
std::int64_t firstPeakColumn(std::span<const float> row) {
    // Ties go to the leftmost column, so a row of zeros counts as a peak at column 0.
    return row.empty() ? 0 : std::max_element(row.begin(), row.end()) - row.begin();
}

}  // namespace

ChatterboxAlignmentAnalyzer::ChatterboxAlignmentAnalyzer(std::int64_t textStart,
                                                         std::int64_t textEnd,
                                                         std::int64_t eosIndex)
    : textStart_(textStart), textEnd_(textEnd), eosIndex_(eosIndex), width_(textEnd - textStart) {
    // An empty span is allowed: the rows then have no columns, and the first step already marks
    // completion.
    if (textStart < 0 || textEnd < textStart) {
        throw ChatterboxError::processingFailed("alignment text span " + std::to_string(textStart) +
                                                " ..< " + std::to_string(textEnd) +
                                                " is not a span");
    }
    previousRow_.assign(static_cast<std::size_t>(width_), 0.0f);
    lastRow_.assign(static_cast<std::size_t>(width_), 0.0f);
}

void ChatterboxAlignmentAnalyzer::step(std::span<float> logits,
                                       std::span<const std::vector<float>> alignRows,
                                       std::optional<std::int32_t> nextToken) {
    if (alignRows.empty()) {
        throw ChatterboxError::processingFailed("alignment step without attention rows");
    }
    for (const auto& row : alignRows) {
        if (static_cast<std::int64_t>(row.size()) < textStart_) {
            throw ChatterboxError::processingFailed(
                "attention row of " + std::to_string(row.size()) +
                " columns ends before the text at " + std::to_string(textStart_));
        }
    }
    // Together with the checks above this runs before any member changes, so a step that throws
    // leaves the analyzer as it was.
    if (eosIndex_ < 0 || eosIndex_ >= static_cast<std::int64_t>(logits.size())) {
        throw ChatterboxError::processingFailed("stop index " + std::to_string(eosIndex_) +
                                                " outside " + std::to_string(logits.size()) +
                                                " logits");
    }

    for (const auto& row : alignRows)
        appendRow(row);

    const std::int64_t cur = firstPeakColumn(lastRow_);
    const std::int64_t move = cur - textPosition_;
    // From position 10, a peak at 16 or at 7 is followed, while one at 17 or 6 leaves the position
    // at 10.
    if (move >= -largestStepBack && move <= largestStepForward) {
        textPosition_ = cur;
    }

    if (!started_) {
        const auto endColumns = static_cast<std::size_t>(std::min<std::int64_t>(2, width_));
        float endPeak = peakFromZero(std::span<const float>(lastRow_).last(endColumns));
        if (rowCount_ >= 2) {
            endPeak = std::max(endPeak,
                               peakFromZero(std::span<const float>(previousRow_).last(endColumns)));
        }
        // Needs a quiet end of the text in the last two rows and a strong peak in the opening
        // columns at some point so far. The flag is reported through started() and does not affect
        // the logits.
        started_ = endPeak <= startEndThreshold && openingPeak_ >= startOpeningThreshold;
    }

    if (!complete_) {
        // With a width of 20 this happens at position 17. A width of 3 or less completes on the
        // first step, because the position starts at 0.
        complete_ = textPosition_ >= width_ - completionMargin;
    }
    bool longTail = false;
    bool repetition = false;
    if (complete_) {
        if (!completedAt_) {
            // Set after this step's rows were appended, so they are not in the sums, which are
            // still zero here.
            completedAt_ = rowCount_;
        }
        // The sums are kept per column: a steady 0.9 on one tail column reaches 4.5 after five
        // rows and 5.4 after six, so the sixth forces the stop.
        longTail = *std::max_element(tailSums_.begin(), tailSums_.end()) >= longTailThreshold;
        repetition = width_ > repetitionExcludedColumns && repetitionTotal_ > repetitionThreshold;
    }

    if (nextToken) {
        // Drops the oldest token once the array is full; the slot freed at the end is filled right
        // below.
        if (recentCount_ == recentTokens_.size()) {
            std::shift_left(recentTokens_.begin(), recentTokens_.end(), 1);
            --recentCount_;
        }
        recentTokens_[recentCount_++] = *nextToken;
    }
    // Compares two tokens but waits for three: 7, 7 alone does not count, while 5, 7, 7 does.
    const bool tokenRepetition =
        recentCount_ >= 3 && recentTokens_[recentCount_ - 1] == recentTokens_[recentCount_ - 2];

    // Uses this row's own peak, not the tracked position, so a jump the tracker ignored still
    // decides here. With a width of 20, peaks up to column 16 hold the stop back.
    if (width_ > repetitionExcludedColumns && cur < width_ - completionMargin) {
        logits[static_cast<std::size_t>(eosIndex_)] = suppressedLogit;
    }
    // Must stay after the suppression, so that the stop logit ends up at the forced value when
    // both apply.
    if (longTail || repetition || tokenRepetition) {
        std::fill(logits.begin(), logits.end(), suppressedLogit);
        logits[static_cast<std::size_t>(eosIndex_)] = forcedLogit;
    }
    // Advances once per step and not per row, so both rows of a first step are cut at the same
    // frame position.
    currFramePos_ += 1;
}

// Swapping reuses the two buffers, but lastRow_ then holds the older row's values, so it has to be
// cleared before the visible columns are copied in. At frame position 4 at most the first five
// columns are copied.
void ChatterboxAlignmentAnalyzer::appendRow(std::span<const float> row) {
    std::swap(previousRow_, lastRow_);
    const auto available =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(row.size()) - textStart_, 0, width_);
    // Columns past the current frame position are not looked at yet.
    const auto visible = std::min(available, std::max<std::int64_t>(currFramePos_ + 1, 0));
    std::fill(lastRow_.begin(), lastRow_.end(), 0.0f);
    std::copy_n(row.begin() + textStart_, visible, lastRow_.begin());
    rowCount_ += 1;

    const std::span<const float> sliced(lastRow_);
    openingPeak_ = std::max(
        openingPeak_,
        peakFromZero(sliced.first(static_cast<std::size_t>(std::min(openingColumns, width_)))));
    // Still unset while the completing step's rows come in, which keeps them out of both totals.
    if (completedAt_) {
        const auto tail = sliced.last(static_cast<std::size_t>(std::min<std::int64_t>(3, width_)));
        for (std::size_t i = 0; i < tail.size(); ++i)
            tailSums_[i] += tail[i];
        if (width_ > repetitionExcludedColumns) {
            // Adds one peak per row, not the whole row. With a width of 20 it looks at columns 0
            // to 14.
            repetitionTotal_ += peakFromZero(
                sliced.first(static_cast<std::size_t>(width_ - repetitionExcludedColumns)));
        }
    }
}

}  // namespace sonavex
