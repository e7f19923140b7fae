#pragma once

#include <span>

// The rules that adjust the Cohere decoder's scores before each greedy choice. `history` holds
// the ids fed to the decoder so far, the one fed at the current step included.
namespace sonavex::CohereLogitRules {

// The score given to a banned id.
inline constexpr float bannedScore = -1e9f;

// Each distinct id of the history that indexes the scores is penalised once: a score of at
// least 0 divided by the penalty, a negative one multiplied by it. Nothing changes for a
// penalty of exactly 1 or an empty history.
void applyRepetitionPenalty(std::span<float> scores, std::span<const int> history, float penalty);

// Bans every id that would repeat an n-gram of the history: with n = 1 every id of the
// history; with n ≥ 2 each id that followed an earlier occurrence of the history's last n − 1
// ids. Banned ids within the scores get bannedScore. Nothing happens for n < 1 or a history
// shorter than n − 1.
void applyNoRepeatNgram(std::span<float> scores, std::span<const int> history, int n);

// The index of the largest score, the lowest among equal ones; NaN never wins, and scores that
// are all NaN give 0.
int greedyChoice(std::span<const float> scores);

}  // namespace sonavex::CohereLogitRules
