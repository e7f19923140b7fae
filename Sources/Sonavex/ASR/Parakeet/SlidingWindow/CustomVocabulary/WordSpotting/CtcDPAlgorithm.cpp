#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"

namespace sonavex {

namespace {

using Kind = CtcDPAlgorithm::ExpandedSymbol::Kind;

constexpr float impossible = CtcDPAlgorithm::impossible;
constexpr float unreachable = CtcDPAlgorithm::unreachable;
constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// One pass of the programme over a run of frames, one frame at a time. It keeps only the
// previous and the current row of the working tables (best score, start frame and last
// emission of each of the 2N + 1 states): every row of the result follows from the row just
// computed, so the work is proportional to frames times states. Its storage is taken at
// construction, a fixed number of blocks whatever the number of frames.
//
// Each state of a row depends only on the previous row, so a row is computed four states at a
// time in vector registers, every choice a selection of lanes: no branch depends on the data,
// which random scores would mispredict. The states are padded to a whole number of blocks,
// and each row sits behind two padding states that no path reaches, so that every state may
// read the two before it.
class ViterbiPass {
  public:
    ViterbiPass(std::span<const int> tokens, int blankId)
        : states_(2 * tokens.size() + 1),
          paddedStates_((states_ + block - 1) / block * block),
          rowLength_(padding + paddedStates_),
          columns_(paddedStates_, -1),
          absent_(paddedStates_, impossible),
          canSkip_(paddedStates_, 0),
          emits_(paddedStates_, 0),
          scores_(2 * rowLength_, impossible),
          starts_(2 * rowLength_, 0),
          lasts_(2 * rowLength_, 0) {
        const auto expanded = CtcDPAlgorithm::buildExpandedSequence(tokens);
        for (std::size_t s = 0; s < states_; ++s) {
            const auto& symbol = expanded[s];
            // What the state emits: a column of the frame's row where the row has it; else
            // nothing for a blank (a blank outside the row is free) and a wildcard, and no path
            // for a token.
            columns_[s] = symbol.kind == Kind::blank   ? blankId
                          : symbol.kind == Kind::token ? symbol.tokenId
                                                       : -1;
            absent_[s] = symbol.kind == Kind::token ? impossible : 0.0f;
            emits_[s] = symbol.kind != Kind::blank ? -1 : 0;
            canSkip_[s] = s >= 2 && skipAllowed(symbol, expanded[s - 2]) ? -1 : 0;
        }
        scores_[padding] = 0;
    }

    // Row t from row t - 1, consuming frame t - 1, whose log-probabilities are `frame`.
    void advance(int t, const std::vector<float>& frame) {
        const auto classes = static_cast<std::int64_t>(frame.size());
        const float* values = frame.data();
        // What state s emits in this frame; built straight into the lanes, since storing the
        // values one by one and loading them as a block stalls the processor.
        const auto emission = [&](std::size_t s) {
            const int column = columns_[s];
            return column >= 0 && column < classes ? values[column] : absent_[s];
        };

        const float* previousScore = scores_.data() + previous_;
        const int* previousStart = starts_.data() + previous_;
        const int* previousLast = lasts_.data() + previous_;
        float* score = scores_.data() + current_;
        int* start = starts_.data() + current_;
        int* last = lasts_.data() + current_;
        const Lanes impossibleLanes = Lanes{} + impossible;
        const Lanes unreachableLanes = Lanes{} + unreachable;
        const Masks frameLanes = Masks{} + t;
        for (std::size_t s = 0; s < paddedStates_; s += block) {
            const auto stay = load<Lanes>(previousScore + s);
            const auto step = load<Lanes>(previousScore + s - 1);
            const auto twoBack = load<Lanes>(previousScore + s - 2);
            const auto stayStart = load<Masks>(previousStart + s);
            const auto stepStart = load<Masks>(previousStart + s - 1);
            const auto skipStart = load<Masks>(previousStart + s - 2);
            const auto stayLast = load<Masks>(previousLast + s);
            const auto stepLast = load<Masks>(previousLast + s - 1);
            const auto skipLast = load<Masks>(previousLast + s - 2);
            const Lanes skip = load<Masks>(canSkip_.data() + s) != 0 ? twoBack : impossibleLanes;
            // Ties go to staying, then stepping, then skipping.
            const Masks stepped = stay < step;
            const Lanes better = stepped ? step : stay;
            const Masks betterStart = stepped ? stepStart : stayStart;
            const Masks betterLast = stepped ? stepLast : stayLast;
            const Masks skipped = better < skip;
            const Lanes chosen = skipped ? skip : better;
            const Masks chosenStart = skipped ? skipStart : betterStart;
            const Masks chosenLast = skipped ? skipLast : betterLast;
            // A step out of the leading blank starts at the frame just consumed: the start the
            // leading blank holds in the previous row.
            const Masks reached = chosen > unreachableLanes;
            const Masks ended = load<Masks>(emits_.data() + s) != 0 ? frameLanes : chosenLast;
            const Lanes emitted = {emission(s), emission(s + 1), emission(s + 2), emission(s + 3)};
            store(score + s, reached ? emitted + chosen : impossibleLanes);
            store(start + s, reached & chosenStart);
            store(last + s, reached & ended);
        }
        // The leading blank may be left at any frame, so every start is free.
        score[0] = 0;
        start[0] = t;
        last[0] = 0;
        std::swap(previous_, current_);
    }

    // The result cell, in the row last computed, for i tokens emitted (i >= 1): the token's
    // own state or the blank after it, whichever scores better (the token on a tie).
    CtcDPAlgorithm::Hit resultCell(std::size_t i) const {
        const std::size_t tokenState = previous_ + 2 * i - 1;
        // An index computed, not a branch taken: which of the two wins depends on the data.
        const std::size_t chosen =
            tokenState +
            static_cast<std::size_t>(!(scores_[tokenState] >= scores_[tokenState + 1]));
        return {scores_[chosen], starts_[chosen], lasts_[chosen]};
    }

  private:
    // Four states computed together, in the processor's vector registers.
    using Lanes = float __attribute__((vector_size(16)));
    using Masks = std::int32_t __attribute__((vector_size(16)));
    static constexpr std::size_t block = sizeof(Lanes) / sizeof(float);
    static_assert(block == 4, "a block's emissions are built lane by lane");
    // Unreached states in front of each row.
    static constexpr std::size_t padding = 2;

    template <typename Vector, typename Element>
    static Vector load(const Element* from) {
        Vector lanes;
        std::memcpy(&lanes, from, sizeof lanes);
        return lanes;
    }
    template <typename Vector, typename Element>
    static void store(Element* to, const Vector& lanes) {
        std::memcpy(to, &lanes, sizeof lanes);
    }

    // A repeated token needs a blank between its two emissions; two wildcards in a row are one.
    static bool skipAllowed(const CtcDPAlgorithm::ExpandedSymbol& symbol,
                            const CtcDPAlgorithm::ExpandedSymbol& beforeBlank) {
        switch (symbol.kind) {
            case Kind::token:
                return beforeBlank.kind != Kind::token || beforeBlank.tokenId != symbol.tokenId;
            case Kind::wildcard:
                return beforeBlank.kind != Kind::wildcard;
            case Kind::blank:
                return false;
        }
        return false;
    }

    std::size_t states_;
    std::size_t paddedStates_;
    std::size_t rowLength_;
    // Per state: the column it reads, what it emits where the row has no such column, and all
    // bits set where it may be reached from two states back and where emitting it (a token or
    // a wildcard) marks the end of the match so far. Padding states beyond the last are never
    // reached and emit no path.
    std::vector<int> columns_;
    std::vector<float> absent_;
    std::vector<int> canSkip_;
    std::vector<int> emits_;
    // The previous and the current row of each working table, one after the other, each behind
    // its padding; `previous_` and `current_` say where state 0 of each row is.
    std::vector<float> scores_;
    std::vector<int> starts_;
    std::vector<int> lasts_;
    std::size_t previous_ = padding;
    std::size_t current_ = rowLength_ + padding;
};

// One term's pass over all frames, keeping the result cells of the whole term (column N) of
// every row.
class TermSweep {
  public:
    TermSweep(std::span<const int> tokens, int blankId, std::size_t frames)
        : tokens_(tokens.size()),
          pass_(tokens, blankId),
          scores_(frames + 1),
          starts_(frames + 1),
          ends_(frames + 1) {
        record(0);
    }

    void advance(int t, const std::vector<float>& frame) {
        pass_.advance(t, frame);
        record(static_cast<std::size_t>(t));
    }

    std::vector<float>& scores() { return scores_; }
    const std::vector<int>& starts() const { return starts_; }
    const std::vector<int>& ends() const { return ends_; }

  private:
    void record(std::size_t row) {
        const auto cell = pass_.resultCell(tokens_);
        scores_[row] = cell.score;
        starts_[row] = cell.startFrame;
        ends_[row] = cell.endFrame;
    }

    std::size_t tokens_;
    ViterbiPass pass_;
    std::vector<float> scores_;
    std::vector<int> starts_;
    std::vector<int> ends_;
};

// Asks for a row of log-probabilities ahead of its use: the terms read it at scattered
// columns, which the processor cannot foresee.
void prefetch(const std::vector<float>& row) {
    constexpr std::size_t line = 64 / sizeof(float);
    for (std::size_t i = 0; i < row.size(); i += line) {
        __builtin_prefetch(row.data() + i);
    }
}

// The hits of one term from its sweep (whose scores become per-token scores).
std::vector<CtcDPAlgorithm::Hit> hitsOf(TermSweep& sweep, std::size_t tokens, int divisor,
                                        float minScore, bool mergeOverlap) {
    using Hit = CtcDPAlgorithm::Hit;
    std::vector<float>& scores = sweep.scores();
    const std::size_t frames = scores.size() - 1;
    const auto count = static_cast<float>(divisor);
    for (float& score : scores) {
        // As perTokenScore, written as a selection.
        score = score > CtcDPAlgorithm::unreachable ? score / count : negativeInfinity;
    }
    const auto isHit = [&](float value) { return value > negativeInfinity && value >= minScore; };
    // The last row of a plateau of equal scores is its maximum. The tests are combined
    // without short cuts: on real scores each of them is a coin toss to a branch predictor.
    const auto isLocalMaximum = [&](std::size_t t) {
        const float current = scores[t];
        const float previous = t > tokens ? scores[t - 1] : negativeInfinity;
        const float next = t < frames ? scores[t + 1] : negativeInfinity;
        return static_cast<bool>(
            static_cast<int>(previous <= current) & static_cast<int>(next < current) &
            static_cast<int>(current > negativeInfinity) & static_cast<int>(current >= minScore));
    };
    const auto hitAt = [&](std::size_t t) {
        return Hit{scores[t], sweep.starts()[t], sweep.ends()[t]};
    };

    // Counted before they are kept, so that the hits take one block whatever their number.
    std::size_t maxima = 0;
    for (std::size_t t = tokens; t <= frames; ++t) {
        maxima += static_cast<std::size_t>(isLocalMaximum(t));
    }
    std::vector<Hit> hits;
    if (maxima == 0) {
        std::size_t best = 0;
        float bestScore = negativeInfinity;
        for (std::size_t t = tokens; t <= frames; ++t) {
            if (scores[t] > bestScore) {
                bestScore = scores[t];
                best = t;
            }
        }
        if (isHit(bestScore)) {
            hits.push_back(hitAt(best));
        }
        return hits;
    }
    hits.reserve(maxima);
    for (std::size_t t = tokens; t <= frames; ++t) {
        if (isLocalMaximum(t)) {
            hits.push_back(hitAt(t));
        }
    }
    if (!mergeOverlap || hits.size() < 2) {
        return hits;
    }

    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.startFrame < b.startFrame; });
    // Merged in place: each hit joins the last kept one when they touch or overlap.
    std::size_t kept = 0;
    for (std::size_t k = 1; k < hits.size(); ++k) {
        Hit& last = hits[kept];
        const Hit& hit = hits[k];
        if (last.endFrame >= hit.startFrame) {
            last.startFrame = hit.score > last.score ? hit.startFrame : last.startFrame;
            last.score = std::max(last.score, hit.score);
            last.endFrame = std::max(last.endFrame, hit.endFrame);
        } else {
            hits[++kept] = hit;
        }
    }
    hits.resize(kept + 1);
    return hits;
}

}  // namespace

std::vector<CtcDPAlgorithm::ExpandedSymbol> CtcDPAlgorithm::buildExpandedSequence(
    std::span<const int> tokens) {
    std::vector<ExpandedSymbol> symbols;
    symbols.reserve(2 * tokens.size() + 1);
    symbols.push_back(ExpandedSymbol::blank());
    for (const int token : tokens) {
        symbols.push_back(token == ContextBiasingConstants::wildcardTokenId
                              ? ExpandedSymbol::wildcard()
                              : ExpandedSymbol::token(token));
        symbols.push_back(ExpandedSymbol::blank());
    }
    return symbols;
}

CtcDPAlgorithm::DPTables CtcDPAlgorithm::fillDPTable(const CtcLogProbs& logProbs,
                                                     std::span<const int> keywordTokens,
                                                     int blankId) {
    const std::size_t rows = logProbs.size() + 1;
    const std::size_t tokens = keywordTokens.size();
    DPTables tables{Table<float>(rows, tokens + 1, impossible), Table<int>(rows, tokens + 1, 0),
                    Table<int>(rows, tokens + 1, 0)};
    for (std::size_t t = 0; t < rows; ++t) {
        tables.dp(t, 0) = 0;
    }
    if (tokens == 0) {
        return tables;
    }
    ViterbiPass pass(keywordTokens, blankId);
    for (std::size_t t = 0; t < rows; ++t) {
        if (t > 0) {
            pass.advance(static_cast<int>(t), logProbs[t - 1]);
        }
        for (std::size_t i = 1; i <= tokens; ++i) {
            const auto cell = pass.resultCell(i);
            tables.dp(t, i) = cell.score;
            tables.backtrack(t, i) = cell.startFrame;
            tables.lastMatch(t, i) = cell.endFrame;
        }
    }
    return tables;
}

int CtcDPAlgorithm::nonWildcardCount(std::span<const int> tokens) {
    return static_cast<int>(std::count_if(tokens.begin(), tokens.end(), [](int token) {
        return token != ContextBiasingConstants::wildcardTokenId;
    }));
}

float CtcDPAlgorithm::perTokenScore(float pathScore, int divisor) {
    // Dividing the stand-in for "no path" would make it look like a poor but real score,
    // one that a low enough threshold, or a comparison with another poor score, accepts.
    if (!(pathScore > unreachable)) {
        return negativeInfinity;
    }
    return divisor >= 1 ? pathScore / static_cast<float>(divisor) : pathScore;
}

std::vector<CtcDPAlgorithm::Hit> CtcDPAlgorithm::ctcWordSpotMultiple(
    const CtcLogProbs& logProbs, std::span<const int> keywordTokens, float minScore,
    bool mergeOverlap, int blankId) {
    const Search search{keywordTokens, minScore};
    return std::move(
        ctcWordSpotEach(logProbs, std::span(&search, 1), mergeOverlap, blankId).front());
}

std::vector<std::vector<CtcDPAlgorithm::Hit>> CtcDPAlgorithm::ctcWordSpotEach(
    const CtcLogProbs& logProbs, std::span<const Search> searches, bool mergeOverlap, int blankId) {
    const std::size_t frames = logProbs.size();
    std::vector<std::vector<Hit>> hits(searches.size());
    // Fewer frames than tokens leave no room for a term.
    const auto fits = [&](const Search& search) {
        return !search.tokens.empty() && frames > 0 && frames >= search.tokens.size();
    };
    std::vector<TermSweep> sweeps;
    sweeps.reserve(static_cast<std::size_t>(std::count_if(searches.begin(), searches.end(), fits)));
    for (const auto& search : searches) {
        if (fits(search)) {
            sweeps.emplace_back(search.tokens, blankId, frames);
        }
    }
    // Frame by frame, every term in turn: each row of log-probabilities is read by all the
    // terms while it is at hand, instead of once per term from further away.
    for (std::size_t t = 1; t <= frames && !sweeps.empty(); ++t) {
        if (t < frames) {
            prefetch(logProbs[t]);
        }
        for (auto& sweep : sweeps) {
            sweep.advance(static_cast<int>(t), logProbs[t - 1]);
        }
    }
    std::size_t next = 0;
    for (std::size_t k = 0; k < searches.size(); ++k) {
        if (fits(searches[k])) {
            const auto& tokens = searches[k].tokens;
            hits[k] = hitsOf(sweeps[next++], tokens.size(), std::max(1, nonWildcardCount(tokens)),
                             searches[k].minScore, mergeOverlap);
        }
    }
    return hits;
}

CtcDPAlgorithm::Hit CtcDPAlgorithm::bestMatchInWindow(const CtcLogProbs& logProbs,
                                                      std::span<const int> keywordTokens,
                                                      int searchStartFrame, int searchEndFrame,
                                                      int blankId) {
    const int from = std::max(0, searchStartFrame);
    const int to = static_cast<int>(std::min<std::int64_t>(searchEndFrame, std::ssize(logProbs)));
    const Hit none{negativeInfinity, from, from};
    if (keywordTokens.empty() || to <= from) {
        return none;
    }
    const auto window = std::span(logProbs).subspan(static_cast<std::size_t>(from),
                                                    static_cast<std::size_t>(to - from));
    const std::size_t tokens = keywordTokens.size();
    if (window.size() < tokens) {
        return none;
    }
    TermSweep sweep(keywordTokens, blankId, window.size());
    for (std::size_t t = 1; t <= window.size(); ++t) {
        sweep.advance(static_cast<int>(t), window[t - 1]);
    }
    std::size_t best = 0;
    float bestScore = impossible;
    for (std::size_t t = tokens; t <= window.size(); ++t) {
        if (sweep.scores()[t] > bestScore) {
            bestScore = sweep.scores()[t];
            best = t;
        }
    }
    return {perTokenScore(bestScore, nonWildcardCount(keywordTokens)), from + sweep.starts()[best],
            from + sweep.ends()[best]};
}

}  // namespace sonavex
