/*
 * Edits the decoder's score array in place, then picks from it. Both rules read the same id
 * history, one damping scores and the other overwriting them, and ids that do not index the scores
 * are skipped rather than rejected.
 */
#include "Sonavex/ASR/Cohere/CohereLogitRules.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "Platform/DSP/VectorSearch.h"

namespace sonavex::CohereLogitRules {

namespace {

bool indexes(std::span<const float> scores, int id) {
    return id >= 0 && static_cast<std::size_t>(id) < scores.size();
}

}  // namespace

void applyRepetitionPenalty(std::span<float> scores, std::span<const int> history, float penalty) {
    if (penalty == 1.0f || history.empty()) {
        return;
    }
    std::unordered_set<int> penalised;
    for (const int id : history) {
        if (!indexes(scores, id) || !penalised.insert(id).second) {
            continue;
        }
        float& score = scores[static_cast<std::size_t>(id)];
        // Dividing a negative score would raise it, so the sign picks the operation: with a
        // penalty of 2, 3 becomes 1.5 and −3 becomes −6.
        score = score >= 0 ? score / penalty : score * penalty;
    }
}

void applyNoRepeatNgram(std::span<float> scores, std::span<const int> history, int n) {
    const auto length = static_cast<std::ptrdiff_t>(history.size());
    if (n < 1 || length < n - 1) {
        return;
    }
    const auto ban = [&](int id) {
        if (indexes(scores, id)) {
            scores[static_cast<std::size_t>(id)] = bannedScore;
        }
    };
    if (n == 1) {
        std::ranges::for_each(history, ban);
        return;
    }
    const auto key = history.last(static_cast<std::size_t>(n - 1));
    // With n = 3 and the history 5 7 9 5 7, the key 5 7 matches at i = 0 and bans 9. The bound
    // stops before the key meets itself at the end, where no id follows.
    for (std::ptrdiff_t i = 0; i + n <= length; ++i) {
        if (std::ranges::equal(history.subspan(static_cast<std::size_t>(i), key.size()), key)) {
            ban(history[static_cast<std::size_t>(i + n - 1)]);
        }
    }
}

int greedyChoice(std::span<const float> scores) {
    return static_cast<int>(platform::dsp::maximumWithIndex(scores).index);
}

}  // namespace sonavex::CohereLogitRules
