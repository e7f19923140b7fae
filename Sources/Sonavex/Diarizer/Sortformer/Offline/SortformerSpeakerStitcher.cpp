/*
 * Matches a window's speaker columns to the global ones by exhaustive search. alignment() sums the
 * products of both probability tables into an n by n agreement matrix, Search scores the n! column
 * orders against it, and the winning order is inverted so that the result is indexed by window
 * speaker. The work grows with the factorial of the speaker count: 24 orders for four speakers,
 * over three million for ten.
 */
#include "Sonavex/Diarizer/Sortformer/Offline/SortformerSpeakerStitcher.h"

#include <limits>
#include <numeric>
#include <utility>

namespace sonavex::SortformerSpeakerStitcher {

namespace {

struct Search {
    const std::vector<float>& agreement;
    std::size_t n;
    std::vector<std::int64_t> current;
    std::vector<std::int64_t> best;
    float bestScore = -std::numeric_limits<float>::max();

    // Every arrangement by swapping position d with each later one in turn, the identity first.
    void visit(std::size_t depth) {
        if (depth == n) {
            float score = 0;
            for (std::size_t k = 0; k < n; ++k) {
                score += agreement[k * n + static_cast<std::size_t>(current[k])];
            }
            // Strictly greater, so that the first of equal scores stays. A NaN score never wins,
            // which leaves best at the identity it was seeded with.
            if (score > bestScore) {
                bestScore = score;
                best = current;
            }
            return;
        }
        for (std::size_t i = 0; i < n - depth; ++i) {
            if (i > 0) {
                std::swap(current[depth], current[depth + i]);
            }
            visit(depth + 1);
            // Undone so that the next i swaps from the same arrangement, and the caller gets
            // current back as it was.
            if (i > 0) {
                std::swap(current[depth], current[depth + i]);
            }
        }
    }
};

}  // namespace

std::vector<std::int64_t> alignment(std::span<const float> global, std::span<const float> window,
                                    std::int64_t frames, std::int64_t numSpeakers) {
    // Clamped at zero, since a negative count cast to size_t would ask for an enormous vector.
    std::vector<std::int64_t> identity(
        static_cast<std::size_t>(std::max<std::int64_t>(numSpeakers, 0)));
    std::iota(identity.begin(), identity.end(), 0);
    if (frames <= 0 || numSpeakers <= 0 ||
        global.size() < static_cast<std::size_t>(frames * numSpeakers) ||
        window.size() < static_cast<std::size_t>(frames * numSpeakers)) {
        return identity;
    }
    const auto n = static_cast<std::size_t>(numSpeakers);
    std::vector<float> agreement(n * n, 0.0f);
    for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
        for (std::size_t i = 0; i < n; ++i) {
            const float g = global[f * n + i];
            if (g == 0) {
                continue;
            }
            for (std::size_t j = 0; j < n; ++j) {
                agreement[i * n + j] += g * window[f * n + j];
            }
        }
    }
    Search search{agreement, n, identity, identity};
    search.visit(0);
    std::vector<std::int64_t> result(n);
    for (std::size_t k = 0; k < n; ++k) {
        // best maps global to window speakers, the result the other way round: best {1, 2, 0}
        // gives {2, 0, 1}.
        result[static_cast<std::size_t>(search.best[k])] = static_cast<std::int64_t>(k);
    }
    return result;
}

}  // namespace sonavex::SortformerSpeakerStitcher
