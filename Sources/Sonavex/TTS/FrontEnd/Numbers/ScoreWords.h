#pragma once

#include <array>
#include <string_view>

// The words that, shortly before two numbers joined by a hyphen, say the pair is a score rather
// than a range ("The score is 1-3", "marcador 1-3", "比分1-3", "スコアは1-3"), one list per
// language, in lower case: each speller hands its list to the scanner in its NumberWriting. Only
// words that name a score: a verb such as "won" or "lost" comes before ranges as often ("lost
// 20-30 pounds"), and a score after it is written winner first, which no range is. Data only.
namespace sonavex::Numbers::ScoreWords {

inline constexpr auto english =
    std::to_array<std::string_view>({"score", "scores", "scoreline", "scoreboard"});
inline constexpr auto spanish =
    std::to_array<std::string_view>({"marcador", "resultado", "tanteo"});
inline constexpr auto french = std::to_array<std::string_view>({"score", "scores", "résultat"});
inline constexpr auto mandarin = std::to_array<std::string_view>({"比分", "比数", "战成"});
inline constexpr auto japanese = std::to_array<std::string_view>({"スコア", "得点", "試合"});

}  // namespace sonavex::Numbers::ScoreWords
