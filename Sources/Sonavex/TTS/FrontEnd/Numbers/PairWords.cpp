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

// Verbs of buying and shopping, and the words of going or being at a place before the shop
// ("去7-11买水", "在7-11买的", "到7-11购物").
constexpr auto mandarinBuyingWordsAfter =
    std::to_array<std::string_view>({"买", "買", "购买", "購買", "购物", "購物"});
constexpr auto mandarinPlaceWordsBefore = std::to_array<std::string_view>({"去", "在", "到", "逛"});

// The wave dash, the full-width tilde and the tilde.
constexpr auto japaneseRangeMarks = std::to_array<std::string_view>({"〜", "～", "~"});

// The particle of a place and a verb of buying in the stem its forms share ("7-11で買った",
// "7-11で購入").
constexpr auto japaneseBuyingWordsAfter = std::to_array<std::string_view>({"で買", "で購入"});

// After a month and a day: the start or the end of a span, a time around the day, a day set for
// something ("1/10から", "1/4まで", "2/3以降", "1/5頃", "1/6の予定", "1/8発売").
constexpr auto japaneseDatingWordsAfter = std::to_array<std::string_view>(
    {"から",   "まで", "〜",     "～",     "以降", "以前",  "頃",   "ごろ",
     "の予定", "予定", "の午前", "の午後", "午前", "午後",  "当日", "締め切り",
     "締切",   "〆切", "開催",   "発売",   "公開", "生まれ"});

// Before a fraction of an amount: "約1/3", "全体の1/4".
constexpr auto japaneseMeasuringWordsBefore = std::to_array<std::string_view>(
    {"約", "およそ", "最大", "最小", "最低", "わずか", "僅か", "少なくとも", "全体の"});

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
                                      .buyingWordsAfter = pair_words::mandarinBuyingWordsAfter,
                                      .placeWordsBefore = pair_words::mandarinPlaceWordsBefore,
                                      .nameMarks = pair_words::mandarinNameMarks};

constexpr PairWords japanesePairWords{
    .scores = &japaneseScoreWords,
    .outOf = nullptr,
    .rangeMarks = pair_words::japaneseRangeMarks,
    .namingNouns = {},
    .buyingWordsAfter = pair_words::japaneseBuyingWordsAfter,
    .nameMarks = {},
    .datingWordsAfter = pair_words::japaneseDatingWordsAfter,
    .measuringWordsBefore = pair_words::japaneseMeasuringWordsBefore};

}  // namespace sonavex::Numbers
