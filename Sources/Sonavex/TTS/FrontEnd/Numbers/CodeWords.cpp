#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseCounters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"

namespace sonavex::Numbers {

namespace code_words {
namespace {

// The months' names of a language, from January, as its number words keep them.
std::array<std::string_view, 12> monthsOf(std::string_view (*month)(int)) {
    std::array<std::string_view, 12> names{};
    for (std::size_t index = 0; index < names.size(); ++index) {
        names[index] = month(static_cast<int>(index) + 1);
    }
    return names;
}

constexpr auto mandarinRankingBefore = std::to_array<std::string_view>({"第"});

// Simplified and traditional forms.
constexpr auto mandarinPartMarksAfter =
    std::to_array<std::string_view>({"月", "日", "号", "號", "点", "點", "时", "時", "分", "秒"});

// Simplified and traditional forms: 订单号, 尾号, 编号, 账号, 卡号, 型号, 號; 号码, 號碼.
constexpr auto mandarinCodeNounEndings =
    std::to_array<std::string_view>({"号码", "號碼", "号", "號"});
constexpr auto mandarinLinksToCode = std::to_array<std::string_view>({"是", "为", "為", "：", ":"});

// Simplified and traditional forms of 码. 号码 names an account's or a card's number, said as
// `mandarinCodeNounEndings` says; 代码 a program's text or an entry of a listing, whose numbers
// count as often as they name ("代码 200"); and a page number, a size, a price, a stake and the
// adverb "at least" (起码, 最起码) hold 码 too.
constexpr auto mandarinKeyedCodeNounEndings = std::to_array<std::string_view>({"码", "碼"});
constexpr auto mandarinNotKeyedCodeNouns = std::to_array<std::string_view>(
    {"号码", "號碼", "代码", "代碼", "程式碼", "页码", "頁碼", "尺码", "尺碼", "起码", "起碼",
     "价码", "價碼", "筹码", "籌碼", "加码", "加碼", "数码", "數碼"});

// The nouns of the secrets and credentials one keys in: a PIN, a password, an ID, a code or a
// number that proves who one is (暗証番号, 認証コード, 確認番号, パスワード). Japanese reads most
// numbers named by 番号 or コード alone as numbers ("ポート番号 811", "エラーコード 571").
constexpr auto japaneseKeyedCodeNounEndings = std::to_array<std::string_view>(
    {"暗証番号", "認証番号", "確認番号", "認証コード", "確認コード", "パスワード", "PIN", "ID"});
constexpr auto japaneseLinksToCode = std::to_array<std::string_view>({"は", "：", ":"});

bool startsWithJapaneseCounter(std::string_view after) {
    return japaneseCounterAfterNumber(after).counter != nullptr;
}

}  // namespace
}  // namespace code_words

std::array<bool, 256> keyedCodeLastBytes(std::span<const std::string_view> nouns,
                                         std::span<const std::string_view> links) {
    // " ", U+00A0, U+2007, U+2009, U+202F and U+3000 as UTF-8 end with these.
    constexpr auto blankLastBytes =
        std::to_array<unsigned char>({0x20, 0xA0, 0x87, 0x89, 0xAF, 0x80});
    std::array<bool, 256> last{};
    for (const unsigned char byte : blankLastBytes) {
        last[byte] = true;
    }
    for (const auto words : {nouns, links}) {
        for (const std::string_view word : words) {
            last[static_cast<unsigned char>(word.back())] = true;
        }
    }
    return last;
}

const CodeWords& spanishCodeWords() {
    static const auto months = code_words::monthsOf(&spanishMonth);
    static const CodeWords words{.months = months, .beforeMonth = "de"};
    return words;
}

const CodeWords& frenchCodeWords() {
    static const auto months = code_words::monthsOf(&frenchMonth);
    static const CodeWords words{.months = months, .beforeMonth = {}};
    return words;
}

const CodeWords& mandarinCodeWords() {
    static const CodeWords words{
        .rankingBefore = code_words::mandarinRankingBefore,
        .partMarksAfter = code_words::mandarinPartMarksAfter,
        .codeNounEndings = code_words::mandarinCodeNounEndings,
        .linksToCode = code_words::mandarinLinksToCode,
        .codeAfterCapitals = true,
        .countedAfterName = &MandarinMeasureWords::startsWithMeasureWord,
        .keyedCodeNounEndings = code_words::mandarinKeyedCodeNounEndings,
        .notKeyedCodeNouns = code_words::mandarinNotKeyedCodeNouns,
        .keyedCodeLastBytes = keyedCodeLastBytes(code_words::mandarinKeyedCodeNounEndings,
                                                 code_words::mandarinLinksToCode),
        .codeInBracketsAfterName = true};
    return words;
}

const CodeWords& japaneseCodeWords() {
    static const CodeWords words{
        .countedBy = &code_words::startsWithJapaneseCounter,
        .linksToCode = code_words::japaneseLinksToCode,
        .keyedCodeNounEndings = code_words::japaneseKeyedCodeNounEndings,
        .keyedCodeLastBytes = keyedCodeLastBytes(code_words::japaneseKeyedCodeNounEndings,
                                                 code_words::japaneseLinksToCode),
        .ideographAfterCodeCounts = true};
    return words;
}

}  // namespace sonavex::Numbers
