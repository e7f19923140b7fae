/*
 * Holds the Mandarin table of numbers that name a day, with the words beside each number that make
 * it the name. The word lists are static arrays that the entries view through spans, and one
 * exported object ties the entries to the joining words and to a test for measure words.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/DayNameWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"

namespace sonavex::Numbers {

namespace day_name_words {
namespace {

// Simplified and traditional forms where they differ. No measure word that could count the
// number stands among them ("99节课" counts lessons, "618个活动" activities).
constexpr auto shoppingFestivalAfter = std::to_array<std::string_view>(
    {"购物节",   "購物節",     "购物狂欢节", "購物狂歡節", "狂欢节", "狂歡節",
     "年中大促", "年中购物节", "年中購物節", "年中庆",     "年中慶", "大促",
     "促销",     "促銷",       "活动",       "活動",       "电商节", "電商節",
     "预售",     "預售",       "当天",       "當天",       "期间",   "期間",
     "大战",     "大戰",       "战报",       "戰報",       "店庆",   "店慶"});
// 双十一 stands here for "双十一618", with nothing between, and among the companions for "双十一和618", with
// a joining word.
constexpr auto shoppingFestivalBefore = std::to_array<std::string_view>(
    {"京东", "京東",   "天猫",   "天貓",   "淘宝",   "淘寶", "苏宁",
     "蘇寧", "拼多多", "抖音",   "电商",   "電商",   "备战", "備戰",
     "年中", "购物节", "購物節", "双十一", "雙十一", "双11", "雙11"});
// The other shopping festivals named by their dates.
constexpr auto shoppingFestivalCompanions = std::to_array<std::string_view>(
    {"双十一", "雙十一", "双11", "雙11", "双十二", "雙十二", "双12", "雙12", "年货节", "年貨節"});

// 网络情人节 needs its own entry beside 情人节, since the word has to stand right after the number.
constexpr auto confessionDayAfter =
    std::to_array<std::string_view>({"表白日", "表白", "告白", "情人节", "情人節", "网络情人节",
                                     "網絡情人節", "当天", "當天", "这天", "這天", "那天"});

constexpr auto consumersDayAfter = std::to_array<std::string_view>(
    {"晚会", "晚會", "消费者权益日", "消費者權益日", "国际消费者权益日", "國際消費者權益日", "打假",
     "曝光", "当天", "當天", "期间", "期間"});
constexpr auto consumersDayBefore = std::to_array<std::string_view>({"央视", "央視"});

constexpr auto programmersDayAfter = std::to_array<std::string_view>({"程序员节", "程序員節"});

constexpr auto charityDayAfter = std::to_array<std::string_view>({"公益日", "划算节", "劃算節"});

// Lists left out stay empty: 1024 and 99 are named only by words after them, and only 618 has
// companions.
constexpr auto mandarinDays = std::to_array<NamedDay>({
    {.digits = "618",
     .after = shoppingFestivalAfter,
     .before = shoppingFestivalBefore,
     .companions = shoppingFestivalCompanions},
    {.digits = "520", .after = confessionDayAfter},
    {.digits = "315", .after = consumersDayAfter, .before = consumersDayBefore},
    {.digits = "1024", .after = programmersDayAfter},
    {.digits = "99", .after = charityDayAfter},
});

constexpr auto mandarinJoining =
    std::to_array<std::string_view>({"和", "与", "與", "及", "跟", "或", "、", "/"});

// Fits the two-argument measure word test to the one-argument pointer of the table, passing no
// text before the number.
bool startsWithMandarinMeasureWord(std::string_view after) {
    return MandarinMeasureWords::startsWithMeasureWord({}, after);
}

}  // namespace
}  // namespace day_name_words

// The header's extern declaration gives this constant external linkage; without that include it
// would be local to this file.
constexpr DayNameWords mandarinDayNameWords{
    .days = day_name_words::mandarinDays,
    .joining = day_name_words::mandarinJoining,
    .countedBy = &day_name_words::startsWithMandarinMeasureWord};

}  // namespace sonavex::Numbers
