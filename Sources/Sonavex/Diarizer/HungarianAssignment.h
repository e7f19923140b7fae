#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Optimal one-to-one assignment. Pure; safe from any thread.
namespace sonavex::HungarianAssignment {

// The solver's infinity: 2^61 − 1. Costs must stay well inside it.
inline constexpr std::int64_t infinity = (std::int64_t{1} << 61) - 1;
// Scores become costs in millionths.
inline constexpr double scoreScale = 1'000'000;

// The column of each row minimising the total of an n × n cost matrix (row r, column c at
// r × n + c), by the Hungarian method with potentials; among equal choices the lowest column
// wins. Empty for n = 0. Throws std::invalid_argument for a negative n, fewer than n × n costs,
// or a cost whose magnitude reaches the solver's infinity.
std::vector<std::int64_t> solve(std::span<const std::int64_t> costSquare, std::int64_t n);

// The column of each row maximising the total score of a rows × columns matrix, −1 for a row
// left without one; a score that is not finite ranks below every finite one. Empty without rows,
// all −1 without columns. Throws std::invalid_argument for rows of unequal length and for a
// score whose cost in millionths reaches the solver's infinity.
std::vector<std::int64_t> maxScoreAssignment(const std::vector<std::vector<double>>& scores);

}  // namespace sonavex::HungarianAssignment
