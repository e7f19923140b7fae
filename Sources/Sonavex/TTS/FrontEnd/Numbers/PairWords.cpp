#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"

#include <array>

namespace sonavex::Numbers {

namespace pair_words {

constexpr auto englishNamingNouns = std::to_array<std::string_view>({"store", "shop"});

// The full-width tilde, the tilde, the wave dash and the em dash.
constexpr auto mandarinRangeMarks = std::to_array<std::string_view>({"～", "~", "〜", "—"});
// The middle dot, the katakana middle dot and the hyphenation point.
constexpr auto mandarinNameMarks = std::to_array<std::string_view>({"·", "・", "‧"});
// Simplified and traditional forms. 店 alone is a noun counted ("全国有10-20店").
constexpr auto mandarinNamingNouns =
    std::to_array<std::string_view>({"便利店", "便利商店", "超商", "门店", "門店"});

// The wave dash, the full-width tilde and the tilde.
constexpr auto japaneseRangeMarks = std::to_array<std::string_view>({"〜", "～", "~"});

}  // namespace pair_words

constexpr PairWords englishPairWords{.scores = &englishScoreWords,
                                     .outOf = &englishOutOfWords,
                                     .rangeMarks = {},
                                     .namingNouns = pair_words::englishNamingNouns,
                                     .nameMarks = {}};

constexpr PairWords spanishPairWords{.scores = &spanishScoreWords,
                                     .outOf = &spanishOutOfWords,
                                     .rangeMarks = {},
                                     .namingNouns = {},
                                     .nameMarks = {}};

constexpr PairWords frenchPairWords{.scores = &frenchScoreWords,
                                    .outOf = &frenchOutOfWords,
                                    .rangeMarks = {},
                                    .namingNouns = {},
                                    .nameMarks = {}};

constexpr PairWords mandarinPairWords{.scores = &mandarinScoreWords,
                                      .outOf = nullptr,
                                      .rangeMarks = pair_words::mandarinRangeMarks,
                                      .namingNouns = pair_words::mandarinNamingNouns,
                                      .nameMarks = pair_words::mandarinNameMarks};

constexpr PairWords japanesePairWords{.scores = &japaneseScoreWords,
                                      .outOf = nullptr,
                                      .rangeMarks = pair_words::japaneseRangeMarks,
                                      .namingNouns = {},
                                      .nameMarks = {}};

}  // namespace sonavex::Numbers
