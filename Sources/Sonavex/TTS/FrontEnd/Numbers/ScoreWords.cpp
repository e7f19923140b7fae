#include "Sonavex/TTS/FrontEnd/Numbers/ScoreWords.h"

#include <array>

namespace sonavex::Numbers {

namespace score_words {

constexpr auto englishNaming =
    std::to_array<std::string_view>({"score", "scores", "scoreline", "scoreboard"});
constexpr auto englishResults = std::to_array<std::string_view>({
    "win",      "wins",    "won",      "winning", "beat",   "beats",   "beating",
    "defeat",   "defeats", "defeated", "lose",    "loses",  "lost",    "losing",
    "drew",     "drawn",   "tied",     "leads",   "led",    "leading", "trailed",
    "trailing", "victory", "thrashed", "edged",   "routed",
});
// Everyday nouns and verbs besides ("draw a line from 1-5.", "weight loss 1-2."): a result only
// right after the pair ("a 1-1 draw", "a 2-0 lead").
constexpr auto englishResultsRightAfter = std::to_array<std::string_view>(
    {"draw", "lead", "tie", "loss", "triumph", "thrashing", "drubbing"});
constexpr auto englishFollowing = std::to_array<std::string_view>({
    "to",        "against", "over",    "in",      "at",     "on",      "with",
    "for",       "after",   "before",  "from",    "and",    "but",     "as",
    "when",      "while",   "thanks",  "despite", "during", "away",    "home",
    "yesterday", "today",   "tonight", "last",    "this",   "earlier", "behind",
});

constexpr auto spanishNaming = std::to_array<std::string_view>({"marcador", "resultado", "tanteo"});
constexpr auto spanishResults = std::to_array<std::string_view>({
    "gana",    "ganan",    "ganó",    "ganaron",   "ganamos",  "ganaba",  "ganar",
    "vence",   "vencen",   "venció",  "vencieron", "derrota",  "derrotó", "derrotaron",
    "pierde",  "pierden",  "perdió",  "perdieron", "perdimos", "perder",  "cayó",
    "cayeron", "empata",   "empató",  "empataron", "empate",   "empatar", "victoria",
    "goleó",   "golearon", "remontó", "lidera",    "ganaban",  "perdían", "perdía",
});
constexpr auto spanishFollowing = std::to_array<std::string_view>({
    "ante", "contra",  "frente", "a",    "al",     "del",   "en",    "con",
    "y",    "e",       "tras",   "el",   "la",     "ayer",  "hoy",   "anoche",
    "para", "durante", "como",   "pero", "cuando", "fuera", "desde", "después",
});

constexpr auto frenchNaming = std::to_array<std::string_view>({"score", "scores", "résultat"});
constexpr auto frenchResults = std::to_array<std::string_view>({
    "gagne",     "gagnent",  "gagné",    "gagnait",  "bat",     "battent",  "battu",
    "battus",    "battue",   "perd",     "perdent",  "perdu",   "perdait",  "incline",
    "inclinent", "incliné",  "inclinés", "inclinée", "impose",  "imposent", "imposé",
    "emporte",   "emporté",  "remporte", "remporté", "mène",    "menait",   "mené",
    "menés",     "victoire", "défaite",  "nul",      "égalité",
});
constexpr auto frenchFollowing = std::to_array<std::string_view>({
    "face",
    "contre",
    "à",
    "au",
    "aux",
    "en",
    "avec",
    "et",
    "après",
    "devant",
    "hier",
    "ce",
    "dans",
    "pour",
    "lors",
    "grâce",
    "mais",
    "chez",
});

// Simplified and traditional forms.
constexpr auto mandarinNaming =
    std::to_array<std::string_view>({"比分", "比数", "战成", "比數", "戰成"});
constexpr auto mandarinResults = std::to_array<std::string_view>({
    "不敌", "负于", "输给", "败给", "落后", "领先", "险胜", "战胜", "击败", "打败",
    "力克", "战平", "逼平", "获胜", "取胜", "惜败", "完胜", "大胜", "憾负", "胜出",
    "赢了", "输了", "告负", "不敵", "負於", "輸給", "敗給", "落後", "領先", "險勝",
    "戰勝", "擊敗", "打敗", "戰平", "獲勝", "惜敗", "憾負", "贏了", "輸了", "告負",
});
constexpr auto mandarinResultsRightAfter =
    std::to_array<std::string_view>({"胜", "负", "平", "败", "勝", "負", "敗"});
constexpr auto mandarinFollowing = std::to_array<std::string_view>({"的"});
constexpr auto mandarinFrames = std::to_array<ScoreFrame>({
    {"以", "结束"},
    {"以", "告终"},
    {"以", "收场"},
    {"以", "結束"},
    {"以", "告終"},
    {"以", "收場"},
});
constexpr auto mandarinHolding = std::to_array<std::string_view>({
    "对比分", "對比分", "对比数", "對比數", "挑战成", "挑戰成",   "作战成",   "作戰成",
    "奋战成", "奮戰成", "平方",   "平米",   "平均",   "平台",     "平臺",     "负责",
    "負責",   "负担",   "負擔",   "胜任",   "勝任",   "落后地区", "落後地區",
});

constexpr auto japaneseNaming = std::to_array<std::string_view>({"スコア", "得点", "試合"});
constexpr auto japaneseResults = std::to_array<std::string_view>({
    "勝っ", "勝ち",   "勝利",   "負け", "敗れ", "敗戦", "敗北", "惜敗",
    "完敗", "大敗",   "快勝",   "大勝", "圧勝", "辛勝", "逆転", "引き分け",
    "引分", "ドロー", "リード", "下し", "破っ", "制し", "降し", "完封",
});
constexpr auto japaneseFollowing = std::to_array<std::string_view>(
    {"で", "と", "の", "に", "から", "まで", "は", "が", "を", "も", "だ", "です"});
constexpr auto japaneseHolding =
    std::to_array<std::string_view>({"獲得点", "取得点", "勝手", "勝ち気"});

}  // namespace score_words

constexpr ScoreWords englishScoreWords{.naming = score_words::englishNaming,
                                       .results = score_words::englishResults,
                                       .resultsRightAfter = score_words::englishResultsRightAfter,
                                       .following = score_words::englishFollowing,
                                       .frames = {},
                                       .holding = {}};

constexpr ScoreWords spanishScoreWords{.naming = score_words::spanishNaming,
                                       .results = score_words::spanishResults,
                                       .resultsRightAfter = {},
                                       .following = score_words::spanishFollowing,
                                       .frames = {},
                                       .holding = {}};

constexpr ScoreWords frenchScoreWords{.naming = score_words::frenchNaming,
                                      .results = score_words::frenchResults,
                                      .resultsRightAfter = {},
                                      .following = score_words::frenchFollowing,
                                      .frames = {},
                                      .holding = {}};

constexpr ScoreWords mandarinScoreWords{.naming = score_words::mandarinNaming,
                                        .results = score_words::mandarinResults,
                                        .resultsRightAfter = score_words::mandarinResultsRightAfter,
                                        .following = score_words::mandarinFollowing,
                                        .frames = score_words::mandarinFrames,
                                        .holding = score_words::mandarinHolding};

constexpr ScoreWords japaneseScoreWords{.naming = score_words::japaneseNaming,
                                        .results = score_words::japaneseResults,
                                        .resultsRightAfter = {},
                                        .following = score_words::japaneseFollowing,
                                        .frames = {},
                                        .holding = score_words::japaneseHolding};

}  // namespace sonavex::Numbers
