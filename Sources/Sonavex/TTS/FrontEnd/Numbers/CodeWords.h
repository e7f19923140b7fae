#pragma once

#include <array>
#include <span>
#include <string_view>

// The words around a number led by a zero that make it a part of a date or a time, a rank or a
// count rather than a code, one table per language as data: a code ("007", "02139") is said digit
// by digit, the others as numbers ("05月" 五月, "第01集" 第一集, «05 de mayo» cinco de mayo, "04時"
// よじ); and the words before any number that name it a code («订单号20230915001», "尾号5678",
// "RTX 3080"). NumberScanner.h says how the scanner weighs them. Data only; any thread.
namespace sonavex::Numbers {

struct CodeWords {
    // Words right before the number that rank it (第).
    std::span<const std::string_view> rankingBefore = {};
    // Marks right after it of a date's or a clock time's part (月, 日, 号, 点, 时, 分, 秒).
    std::span<const std::string_view> partMarksAfter = {};
    // The months' names in lower case, and the word between a day and its month («de»; none in
    // French): a number before them is the day.
    std::span<const std::string_view> months = {};
    std::string_view beforeMonth = {};
    // Whether the text right after the number starts with a word that counts it (a Japanese
    // counter, after a blank or none: "04時", "01本", "04 時"); none where no such table is kept.
    bool (*countedBy)(std::string_view after) = nullptr;
    // Words that end a noun naming a number as an order's, an account's, a card's or a model's
    // (号 of 订单号, 尾号, 账号, 型号; 号码), after no digit (a date's "5月1号", a list's "第3号"),
    // and the words that may link it to the number (是, 为, は, a colon): a number of three
    // digits or more right after them, past the blanks, is a code.
    std::span<const std::string_view> codeNounEndings = {};
    std::span<const std::string_view> linksToCode = {};
    // Whether a number of three digits or more run into capital letters, or one blank after
    // them, is a model's code ("RTX 3080", "A380"), in a writing that says such codes digit by
    // digit.
    bool codeAfterCapitals = false;
    // Whether the text right after a number named a code so starts with a word that counts it
    // after all, a measure word or a large unit ("GDP 1200亿", "VIP 3000个"); none where no such
    // table is kept.
    bool (*countedAfterName)(std::string_view before, std::string_view after) = nullptr;
    // Words that end a noun naming a code one keys in or shows (码 of 验证码, 邀请码, 取件码,
    // 密码; 暗証番号, 認証コード, ID, パスワード), and the longer words that hold such an ending
    // and name a number that counts or measures, or say something else (号码, which
    // `codeNounEndings` reads; 代码, 页码, 尺码, 起码). After one, past a word of `linksToCode`
    // and blanks, a run of three digits or more, or groups of digits parted by hyphens, are said
    // as a telephone number's are, digit by digit and group by group ("验证码是825301", "取件码为
    // 5-1-2038", "暗証番号4821"). A noun of one character counts only at the end of a longer word
    // of ideographs or kana, a word of an alphabet only whole.
    std::span<const std::string_view> keyedCodeNounEndings = {};
    std::span<const std::string_view> notKeyedCodeNouns = {};
    // The bytes such a noun, a word of `linksToCode` or a blank ends with (keyedCodeLastBytes):
    // the byte before most numbers says at once that no noun names them a code.
    std::array<bool, 256> keyedCodeLastBytes = {};
    // Whether an ideograph right after such digits counts them, in a writing that puts a particle
    // or a mark after a code and a counter's ideograph after a count ("パスワード100文字",
    // "暗証番号は4桁"; "暗証番号4821を入力").
    bool ideographAfterCodeCounts = false;
    // Whether a number of five or six digits alone in brackets right after a name of ideographs
    // or kana is a code, as a listed company's stock code is written after its name
    // ("贵州茅台（600519）").
    bool codeInBracketsAfterName = false;
};

// The last bytes of the nouns and the linking words, and of the blanks that may stand between
// them and a number (a space, the no-break, figure, thin and ideographic spaces).
std::array<bool, 256> keyedCodeLastBytes(std::span<const std::string_view> nouns,
                                         std::span<const std::string_view> links);

const CodeWords& spanishCodeWords();
const CodeWords& frenchCodeWords();
const CodeWords& mandarinCodeWords();
const CodeWords& japaneseCodeWords();

}  // namespace sonavex::Numbers
