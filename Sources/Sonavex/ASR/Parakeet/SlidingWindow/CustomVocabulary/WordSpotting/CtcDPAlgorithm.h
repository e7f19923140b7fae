#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace sonavex {

// CTC log-probabilities held frame-major: row t is encoder frame t, column v is CTC vocabulary
// id v (the blank included), every value a natural logarithm. Rows may differ in length.
using CtcLogProbs = std::vector<std::vector<float>>;

// Finds a term, given as CTC token ids, in per-frame log-probabilities: a Viterbi pass (best
// path instead of the sum of paths) over the term's tokens with a blank before, between and
// after them, with a free start (the frames before the term cost nothing). A token id of -1
// is a wildcard: one or more frames of anything, at no cost, not counted as a token.
//
// Scores are per token. A token sequence with no path through the frames (a repeated token
// with no frame for the blank between, ids outside the frames' rows, more tokens than frames)
// scores negative infinity: such a term never wins a comparison and is never a hit.
struct CtcDPAlgorithm {
    CtcDPAlgorithm() = delete;

    // The score of a state no path reaches: the negative of the largest finite float.
    static constexpr float impossible = -std::numeric_limits<float>::max();
    // A path score at or below this is taken as no path at all.
    static constexpr float unreachable = impossible / 2;

    struct ExpandedSymbol {
        enum class Kind { token, blank, wildcard };

        Kind kind = Kind::blank;
        // The CTC id of a token; 0 otherwise.
        int tokenId = 0;

        static ExpandedSymbol token(int id) { return {Kind::token, id}; }
        static ExpandedSymbol blank() { return {Kind::blank, 0}; }
        static ExpandedSymbol wildcard() { return {Kind::wildcard, 0}; }

        bool operator==(const ExpandedSymbol&) const = default;
    };

    // A table of rows by columns held in one block.
    template <typename Element>
    class Table {
      public:
        Table() = default;
        Table(std::size_t rows, std::size_t columns, Element initial)
            : columns_(columns), cells_(rows * columns, initial) {}

        std::size_t rows() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
        std::size_t columns() const { return columns_; }
        Element& operator()(std::size_t row, std::size_t column) {
            return cells_[row * columns_ + column];
        }
        const Element& operator()(std::size_t row, std::size_t column) const {
            return cells_[row * columns_ + column];
        }

        bool operator==(const Table&) const = default;

      private:
        std::size_t columns_ = 0;
        std::vector<Element> cells_;
    };

    // For T frames and N tokens, T + 1 rows (row t: the state after frames 0 ... t - 1) and
    // N + 1 columns (column i: the first i tokens emitted).
    struct DPTables {
        // The best path score; `impossible` where no path is.
        Table<float> dp;
        // The frame at which that path emitted its first token (inclusive start).
        Table<int> backtrack;
        // One past the frame of its last token or wildcard emission (exclusive end).
        Table<int> lastMatch;
    };

    // One occurrence: a per-token score and frames [startFrame, endFrame).
    struct Hit {
        float score = 0;
        int startFrame = 0;
        int endFrame = 0;

        bool operator==(const Hit&) const = default;
    };

    // blank, k1, blank, k2, ..., blank, kN, blank: 2N + 1 symbols, -1 giving a wildcard.
    static std::vector<ExpandedSymbol> buildExpandedSequence(std::span<const int> tokens);

    // The full result tables of the pass over every frame. The blank's column is `blankId`;
    // a blank id outside a frame's row costs nothing in that frame.
    static DPTables fillDPTable(const CtcLogProbs& logProbs, std::span<const int> keywordTokens,
                                int blankId);

    // The number of ids that are not the wildcard.
    static int nonWildcardCount(std::span<const int> tokens);

    // The best path score of a whole term divided by the divisor: negative infinity when no
    // path reaches it.
    static float perTokenScore(float pathScore, int divisor);

    // Every local maximum over the end frame of the per-token score of the whole term that
    // reaches `minScore` (or, when there is none, the single best frame if it does), in frame
    // order; with `mergeOverlap`, sorted by start frame and with touching or overlapping hits
    // merged into one. Only frames a path reaches can be hits, whatever the threshold.
    static std::vector<Hit> ctcWordSpotMultiple(const CtcLogProbs& logProbs,
                                                std::span<const int> keywordTokens, float minScore,
                                                bool mergeOverlap, int blankId);

    // One term to look for and the score its hits must reach.
    struct Search {
        std::span<const int> tokens;
        float minScore = 0;
    };

    // ctcWordSpotMultiple of each search, in order, over the same frames. Each term still
    // takes a full pass of its own; the passes only walk the frames together, so that each
    // frame's row of log-probabilities is read by every term while it is at hand.
    static std::vector<std::vector<Hit>> ctcWordSpotEach(const CtcLogProbs& logProbs,
                                                         std::span<const Search> searches,
                                                         bool mergeOverlap, int blankId);

    // The best per-token score of the tokens within frames [searchStartFrame, searchEndFrame)
    // (clamped to the frames there are), with its frames counted from the first of all;
    // (-infinity, from, from) when no path fits in the window.
    static Hit bestMatchInWindow(const CtcLogProbs& logProbs, std::span<const int> keywordTokens,
                                 int searchStartFrame, int searchEndFrame, int blankId);
};

}  // namespace sonavex
