#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"

#include <array>

namespace sonavex::Numbers {

namespace pair_words {
namespace {

constexpr auto englishNamingNouns = std::to_array<std::string_view>({"store", "shop"});

// The words around a day and a month written with a slash that make the pair a date: "on" (not
// "by", "from" or "until", which a fraction follows as often: "cut by 1/4", "until 3/4 full"),
// a deadline's words, and the words before a clock time after the pair.
constexpr auto englishDayWordsBefore = std::to_array<std::string_view>({"on"});
constexpr auto englishDeadlineWords = std::to_array<std::string_view>(
    {"due", "deadline", "expires", "expiry", "expiration", "delivery", "delivered", "closes"});
constexpr auto englishDeadlineLinks = std::to_array<std::string_view>({"on", "is", "date"});
constexpr auto englishTimeLinks = std::to_array<std::string_view>({"at", "from", "by"});

constexpr auto spanishDayArticlesBefore = std::to_array<std::string_view>({"el"});
constexpr auto spanishSpanOpeners = std::to_array<std::string_view>({"del"});
constexpr auto spanishSpanClosers = std::to_array<std::string_view>({"al"});
constexpr auto spanishDeadlineWords = std::to_array<std::string_view>(
    {"entrega", "vence", "vencimiento", "plazo", "límite", "caduca", "caducidad"});
constexpr auto spanishDeadlineLinks =
    std::to_array<std::string_view>({"el", "es", "hasta", "antes", "del", "de"});
constexpr auto spanishTimeLinks =
    std::to_array<std::string_view>({"a", "las", "la", "desde", "de", "hacia"});
constexpr auto spanishTimedDayWordsBefore =
    std::to_array<std::string_view>({"el", "del", "al", "hasta", "desde"});
constexpr auto spanishHourArticles = std::to_array<std::string_view>({"las", "la"});
constexpr auto spanishPartsOfDay = std::to_array<std::string_view>(
    {"mañana", "tarde", "noche", "mediodía", "madrugada", "medianoche"});
constexpr auto spanishPartOfDayLinks = std::to_array<std::string_view>(
    {"por", "la", "a", "al", "en", "hacia", "antes", "después", "del", "de", "esta"});

constexpr auto frenchDayArticlesBefore = std::to_array<std::string_view>({"le"});
constexpr auto frenchSpanOpeners = std::to_array<std::string_view>({"du"});
constexpr auto frenchSpanClosers = std::to_array<std::string_view>({"au"});
constexpr auto frenchDeadlineWords = std::to_array<std::string_view>(
    {"livraison", "livré", "livrée", "échéance", "limite", "expire", "expiration"});
constexpr auto frenchDeadlineLinks =
    std::to_array<std::string_view>({"le", "est", "avant", "au", "date"});
constexpr auto frenchTimeLinks = std::to_array<std::string_view>({"à", "dès", "vers", "de"});
constexpr auto frenchTimedDayWordsBefore =
    std::to_array<std::string_view>({"le", "du", "au", "depuis"});
constexpr auto frenchPartsOfDay = std::to_array<std::string_view>(
    {"matin", "matinée", "après-midi", "midi", "soir", "soirée", "nuit", "minuit"});
constexpr auto frenchPartOfDayLinks = std::to_array<std::string_view>(
    {"dans", "l", "la", "le", "en", "au", "avant", "après", "vers", "dès", "à", "fin", "début"});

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

// The particle of a noun that owns what follows it ("7-11的饭团"), and the last characters of the
// words of place before a noun ("楼下", "楼上", "旁边", "对面", "附近", "隔壁").
constexpr auto mandarinNounParticlesAfter = std::to_array<std::string_view>({"的"});
constexpr auto mandarinNounWordsBefore =
    std::to_array<std::string_view>({"下", "上", "边", "邊", "旁", "面", "近", "壁"});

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

// The particle of a noun that modifies the next, and the case particles a noun takes after it
// ("駅前の7-11に", "近くの7-11で").
constexpr auto japaneseNounWordsBefore = std::to_array<std::string_view>({"の"});
constexpr auto japaneseNounParticlesAfter =
    std::to_array<std::string_view>({"で", "に", "へ", "を", "が", "は", "の", "も"});

// Before a fraction of an amount: "約1/3", "全体の1/4".
constexpr auto japaneseMeasuringWordsBefore = std::to_array<std::string_view>(
    {"約", "およそ", "最大", "最小", "最低", "わずか", "僅か", "少なくとも", "全体の"});

// The words that name a version right before its numbers.
constexpr auto englishVersionWords = std::to_array<std::string_view>({"version"});
constexpr auto spanishVersionWords = std::to_array<std::string_view>({"versión", "version"});
constexpr auto frenchVersionWords = std::to_array<std::string_view>({"version"});

}  // namespace
}  // namespace pair_words

constexpr PairWords englishPairWords{.scores = &englishScoreWords,
                                     .outOf = &englishOutOfWords,
                                     .rangeMarks = {},
                                     .namingNouns = pair_words::englishNamingNouns,
                                     .nameMarks = {},
                                     .dayWordsBefore = pair_words::englishDayWordsBefore,
                                     .deadlineWords = pair_words::englishDeadlineWords,
                                     .deadlineLinks = pair_words::englishDeadlineLinks,
                                     .timeLinks = pair_words::englishTimeLinks,
                                     .versionWords = pair_words::englishVersionWords};

constexpr PairWords spanishPairWords{.scores = &spanishScoreWords,
                                     .outOf = &spanishOutOfWords,
                                     .rangeMarks = {},
                                     .namingNouns = {},
                                     .nameMarks = {},
                                     .dayArticlesBefore = pair_words::spanishDayArticlesBefore,
                                     .spanOpeners = pair_words::spanishSpanOpeners,
                                     .spanClosers = pair_words::spanishSpanClosers,
                                     .deadlineWords = pair_words::spanishDeadlineWords,
                                     .deadlineLinks = pair_words::spanishDeadlineLinks,
                                     .timeLinks = pair_words::spanishTimeLinks,
                                     .timedDayWordsBefore = pair_words::spanishTimedDayWordsBefore,
                                     .hourArticles = pair_words::spanishHourArticles,
                                     .partsOfDay = pair_words::spanishPartsOfDay,
                                     .partOfDayLinks = pair_words::spanishPartOfDayLinks,
                                     .versionWords = pair_words::spanishVersionWords};

constexpr PairWords frenchPairWords{.scores = &frenchScoreWords,
                                    .outOf = &frenchOutOfWords,
                                    .rangeMarks = {},
                                    .namingNouns = {},
                                    .nameMarks = {},
                                    .dayArticlesBefore = pair_words::frenchDayArticlesBefore,
                                    .spanOpeners = pair_words::frenchSpanOpeners,
                                    .spanClosers = pair_words::frenchSpanClosers,
                                    .deadlineWords = pair_words::frenchDeadlineWords,
                                    .deadlineLinks = pair_words::frenchDeadlineLinks,
                                    .timeLinks = pair_words::frenchTimeLinks,
                                    .timedDayWordsBefore = pair_words::frenchTimedDayWordsBefore,
                                    .partsOfDay = pair_words::frenchPartsOfDay,
                                    .partOfDayLinks = pair_words::frenchPartOfDayLinks,
                                    .versionWords = pair_words::frenchVersionWords};

constexpr PairWords mandarinPairWords{.scores = &mandarinScoreWords,
                                      .outOf = nullptr,
                                      .rangeMarks = pair_words::mandarinRangeMarks,
                                      .namingNouns = pair_words::mandarinNamingNouns,
                                      .buyingWordsAfter = pair_words::mandarinBuyingWordsAfter,
                                      .placeWordsBefore = pair_words::mandarinPlaceWordsBefore,
                                      .nounWordsBefore = pair_words::mandarinNounWordsBefore,
                                      .nounOpensClause = true,
                                      .nounParticlesAfter = pair_words::mandarinNounParticlesAfter,
                                      .nameMarks = pair_words::mandarinNameMarks};

constexpr PairWords japanesePairWords{
    .scores = &japaneseScoreWords,
    .outOf = nullptr,
    .rangeMarks = pair_words::japaneseRangeMarks,
    .namingNouns = {},
    .buyingWordsAfter = pair_words::japaneseBuyingWordsAfter,
    .nounWordsBefore = pair_words::japaneseNounWordsBefore,
    .nounParticlesAfter = pair_words::japaneseNounParticlesAfter,
    .nameMarks = {},
    .datingWordsAfter = pair_words::japaneseDatingWordsAfter,
    .measuringWordsBefore = pair_words::japaneseMeasuringWordsBefore};

}  // namespace sonavex::Numbers
