#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcDPAlgorithm.h"

#include <algorithm>
#include <cstdint>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"

namespace sonavex {

namespace {

using Kind = CtcDPAlgorithm::ExpandedSymbol::Kind;

constexpr float impossible = CtcDPAlgorithm::impossible;
constexpr float unreachable = CtcDPAlgorithm::unreachable;
constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();

// One pass of the programme over a run of frames. It keeps only the previous and the current
// row of the working tables (best score, start frame and last emission of each of the 2N + 1
// states): every row of the result follows from the row just computed, so the work is
// proportional to frames times states and the memory to the states alone. All its storage is
// taken at construction, whatever the number of frames.
class ViterbiPass {
  public:
    ViterbiPass(std::span<const int> tokens, int blankId)
        : blankId_(blankId),
          states_(2 * tokens.size() + 1),
          symbols_(states_),
          emission_(states_),
          scores_(2 * states_),
          starts_(2 * states_),
          lasts_(2 * states_) {
        const auto expanded = CtcDPAlgorithm::buildExpandedSequence(tokens);
        for (std::size_t s = 0; s < states_; ++s) {
            const auto& symbol = expanded[s];
            symbols_[s] = {symbol.kind, symbol.tokenId, symbol.kind != Kind::blank,
                           s >= 2 && skipAllowed(symbol, expanded[s - 2])};
        }
        previous_ = 0;
        current_ = states_;
    }

    // Row 0: only the free leading blank is reached.
    void start() {
        std::fill_n(scores_.begin() + static_cast<std::ptrdiff_t>(previous_), states_, impossible);
        std::fill_n(starts_.begin() + static_cast<std::ptrdiff_t>(previous_), states_, 0);
        std::fill_n(lasts_.begin() + static_cast<std::ptrdiff_t>(previous_), states_, 0);
        scores_[previous_] = 0;
    }

    // Row t from row t - 1, consuming frame t - 1, whose row of log-probabilities is `frame`.
    void advance(int t, const std::vector<float>& frame) {
        const auto classes = static_cast<std::int64_t>(frame.size());
        const float blank =
            blankId_ >= 0 && blankId_ < classes ? frame[static_cast<std::size_t>(blankId_)] : 0.0f;
        for (std::size_t s = 1; s < states_; ++s) {
            const Symbol& symbol = symbols_[s];
            if (symbol.kind == Kind::token) {
                emission_[s] = symbol.id >= 0 && symbol.id < classes
                                   ? frame[static_cast<std::size_t>(symbol.id)]
                                   : impossible;
            } else {
                emission_[s] = symbol.kind == Kind::blank ? blank : 0.0f;
            }
        }

        const float* previousScore = scores_.data() + previous_;
        const int* previousStart = starts_.data() + previous_;
        const int* previousLast = lasts_.data() + previous_;
        float* score = scores_.data() + current_;
        int* start = starts_.data() + current_;
        int* last = lasts_.data() + current_;
        // The leading blank may be left at any frame, so every start is free.
        score[0] = 0;
        start[0] = t;
        last[0] = 0;
        for (std::size_t s = 1; s < states_; ++s) {
            const float stay = previousScore[s];
            const float step = previousScore[s - 1];
            const float skip = symbols_[s].canSkip ? previousScore[s - 2] : impossible;
            // Ties go to staying, then stepping, then skipping.
            std::size_t from = s;
            float chosen = stay;
            if (stay < step) {
                from = s - 1;
                chosen = step;
            }
            if (chosen < skip) {
                from = s - 2;
                chosen = skip;
            }
            if (chosen <= unreachable) {
                score[s] = impossible;
                start[s] = 0;
                last[s] = 0;
                continue;
            }
            score[s] = emission_[s] + chosen;
            // A step out of the leading blank starts at the frame just consumed, which is the
            // start the leading blank holds in the previous row.
            start[s] = previousStart[from];
            last[s] = symbols_[s].emits ? t : previousLast[from];
        }
        std::swap(previous_, current_);
    }

    // The result cell, in the row last computed, for i tokens emitted (i >= 1): the token's
    // own state or the blank after it, whichever scores better (the token on a tie).
    CtcDPAlgorithm::Hit resultCell(std::size_t i) const {
        const std::size_t tokenState = previous_ + 2 * i - 1;
        const std::size_t chosen =
            scores_[tokenState] >= scores_[tokenState + 1] ? tokenState : tokenState + 1;
        return {scores_[chosen], starts_[chosen], lasts_[chosen]};
    }

  private:
    struct Symbol {
        Kind kind = Kind::blank;
        int id = 0;
        // Emitting a token or a wildcard marks the end of the match so far.
        bool emits = false;
        // Whether the state may be reached from two states back.
        bool canSkip = false;
    };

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

    int blankId_;
    std::size_t states_;
    std::vector<Symbol> symbols_;
    std::vector<float> emission_;
    // The previous and the current row of each working table, side by side; `previous_` and
    // `current_` say which half is which.
    std::vector<float> scores_;
    std::vector<int> starts_;
    std::vector<int> lasts_;
    std::size_t previous_ = 0;
    std::size_t current_ = 0;
};

// The result cells of the whole term (column N) for every row of a pass over `frames`.
struct TermColumn {
    std::vector<float> scores;
    std::vector<int> starts;
    std::vector<int> ends;
};

TermColumn termColumn(std::span<const std::vector<float>> frames, std::span<const int> tokens,
                      int blankId) {
    const std::size_t rows = frames.size() + 1;
    TermColumn column{std::vector<float>(rows), std::vector<int>(rows), std::vector<int>(rows)};
    ViterbiPass pass(tokens, blankId);
    pass.start();
    for (std::size_t t = 0; t < rows; ++t) {
        if (t > 0) {
            pass.advance(static_cast<int>(t), frames[t - 1]);
        }
        const auto cell = pass.resultCell(tokens.size());
        column.scores[t] = cell.score;
        column.starts[t] = cell.startFrame;
        column.ends[t] = cell.endFrame;
    }
    return column;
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
    pass.start();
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
    const std::size_t frames = logProbs.size();
    const std::size_t tokens = keywordTokens.size();
    // Fewer frames than tokens leave no room for the term.
    if (tokens == 0 || frames == 0 || frames < tokens) {
        return {};
    }
    const int divisor = std::max(1, nonWildcardCount(keywordTokens));
    const TermColumn column = termColumn(logProbs, keywordTokens, blankId);
    const auto score = [&](std::size_t t) { return perTokenScore(column.scores[t], divisor); };
    const auto hitAt = [&](std::size_t t) {
        return Hit{score(t), column.starts[t], column.ends[t]};
    };
    const auto isHit = [&](float value) { return value > negativeInfinity && value >= minScore; };

    std::vector<Hit> hits;
    for (std::size_t t = tokens; t <= frames; ++t) {
        const float current = score(t);
        const float previous = t > tokens ? score(t - 1) : negativeInfinity;
        const float next = t < frames ? score(t + 1) : negativeInfinity;
        // The last row of a plateau of equal scores is its maximum.
        if (previous <= current && next < current && isHit(current)) {
            hits.push_back(hitAt(t));
        }
    }
    if (hits.empty()) {
        std::size_t best = 0;
        float bestScore = negativeInfinity;
        for (std::size_t t = tokens; t <= frames; ++t) {
            if (score(t) > bestScore) {
                bestScore = score(t);
                best = t;
            }
        }
        if (isHit(bestScore)) {
            hits.push_back(hitAt(best));
        }
    }
    if (!mergeOverlap || hits.size() < 2) {
        return hits;
    }

    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.startFrame < b.startFrame; });
    std::vector<Hit> merged;
    merged.reserve(hits.size());
    for (const Hit& hit : hits) {
        if (!merged.empty() && merged.back().endFrame >= hit.startFrame) {
            Hit& last = merged.back();
            last.startFrame = hit.score > last.score ? hit.startFrame : last.startFrame;
            last.score = std::max(last.score, hit.score);
            last.endFrame = std::max(last.endFrame, hit.endFrame);
        } else {
            merged.push_back(hit);
        }
    }
    return merged;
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
    const TermColumn column = termColumn(window, keywordTokens, blankId);
    std::size_t best = 0;
    float bestScore = impossible;
    for (std::size_t t = tokens; t <= window.size(); ++t) {
        if (column.scores[t] > bestScore) {
            bestScore = column.scores[t];
            best = t;
        }
    }
    return {perTokenScore(bestScore, nonWildcardCount(keywordTokens)), from + column.starts[best],
            from + column.ends[best]};
}

}  // namespace sonavex
