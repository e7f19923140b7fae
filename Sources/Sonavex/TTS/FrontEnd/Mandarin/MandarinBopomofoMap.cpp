/*
 * Converts a pinyin syllable to its bopomofo token string through fixed lookup tables. The
 * syllable is first rewritten if it is a zero-initial form, then split into initial and final, and
 * the final passes through several spelling fixes before both halves are looked up. The fixes
 * depend on the initial and on each other, so their order matters. The tables are function-local
 * statics whose entries view string literals, so the views stay valid for the whole run.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"

namespace sonavex::MandarinBopomofoMap {

namespace {

const SymbolTable& zeroInitialForms() {
    static const SymbolTable table = {
        {"yi", "i"},    {"ya", "ia"},    {"ye", "ie"},     {"yao", "iao"},   {"you", "iou"},
        {"yan", "ian"}, {"yin", "in"},   {"yang", "iang"}, {"ying", "ing"},  {"yong", "iong"},
        {"wu", "u"},    {"wa", "ua"},    {"wo", "uo"},     {"wai", "uai"},   {"wei", "uei"},
        {"wan", "uan"}, {"wen", "uen"},  {"wang", "uang"}, {"weng", "ueng"}, {"yu", "v"},
        {"yue", "ve"},  {"yuan", "van"}, {"yun", "vn"},
    };
    return table;
}

// The finals that an initial contracts in writing, as they are spoken.
std::string_view expandedFinal(std::string_view final) {
    if (final == "ui") {
        return "uei";
    }
    if (final == "un") {
        return "uen";
    }
    if (final == "iu") {
        return "iou";
    }
    return final;
}

}  // namespace

// The first prefix that matches wins, so zh, ch and sh must stay ahead of z, c and s. With z
// first, "zhang" would split into z and "hang", which is not a final.
const std::array<std::string_view, 21>& initials() {
    static const std::array<std::string_view, 21> order = {
        "zh", "ch", "sh", "b", "p", "m", "f", "d", "t", "n", "l",
        "g",  "k",  "h",  "j", "q", "x", "r", "z", "c", "s",
    };
    return order;
}

const SymbolTable& initialMap() {
    static const SymbolTable table = {
        {"b", "ㄅ"}, {"p", "ㄆ"}, {"m", "ㄇ"},  {"f", "ㄈ"},  {"d", "ㄉ"},  {"t", "ㄊ"},
        {"n", "ㄋ"}, {"l", "ㄌ"}, {"g", "ㄍ"},  {"k", "ㄎ"},  {"h", "ㄏ"},  {"j", "ㄐ"},
        {"q", "ㄑ"}, {"x", "ㄒ"}, {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"}, {"r", "ㄖ"},
        {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"},
    };
    return table;
}

const SymbolTable& finalMap() {
    static const SymbolTable table = {
        {"a", "ㄚ"},   {"o", "ㄛ"},    {"e", "ㄜ"},    {"ie", "ㄝ"},   {"ai", "ㄞ"},
        {"ei", "ㄟ"},  {"ao", "ㄠ"},   {"ou", "ㄡ"},   {"an", "ㄢ"},   {"en", "ㄣ"},
        {"er", "ㄦ"},  {"i", "ㄧ"},    {"u", "ㄨ"},    {"v", "ㄩ"},    {"ii", "ㄭ"},
        {"iii", "十"}, {"ve", "月"},   {"van", "元"},  {"vn", "云"},   {"ang", "ㄤ"},
        {"ia", "压"},  {"ian", "言"},  {"iang", "阳"}, {"iao", "要"},  {"in", "阴"},
        {"ing", "应"}, {"iong", "用"}, {"iou", "又"},  {"ong", "中"},  {"eng", "ㄥ"},
        {"ua", "穵"},  {"uai", "外"},  {"uan", "万"},  {"uang", "王"}, {"uei", "为"},
        {"uen", "文"}, {"ueng", "瓮"}, {"uo", "我"},
    };
    return table;
}

const std::set<std::string, std::less<>>& allowedPunctuation() {
    static const std::set<std::string, std::less<>> characters = {
        ";",      ":",  ",", ".", "!",      "?",      "/", "\u2014",
        "\u2026", "\"", "(", ")", "\u201C", "\u201D", " ",
    };
    return characters;
}

std::string normalizePinyinForLookup(std::string_view syllable) {
    const auto& forms = zeroInitialForms();
    if (const auto found = forms.find(syllable); found != forms.end()) {
        return std::string(found->second);
    }
    return std::string(syllable);
}

std::string sibilantIFix(std::string_view initial, std::string_view final) {
    if (final == "i") {
        if (initial == "z" || initial == "c" || initial == "s") {
            return "ii";
        }
        if (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r") {
            return "iii";
        }
    }
    return std::string(final);
}

// For "zhui" and tone 4 the initial is zh, the final "ui" becomes "uei", and the result is ㄓ为4.
// "shi" with tone 4 takes the final "iii" and gives ㄕ十4.
std::optional<std::string> encode(std::string_view syllable, int tone, bool erhua) {
    if (syllable.empty()) {
        return std::nullopt;
    }
    const std::string normalized = normalizePinyinForLookup(syllable);
    std::string_view initial;
    // When nothing matches, the initial stays empty and the whole normalized syllable is the
    // final, as "iou" is for "you".
    for (const std::string_view candidate : initials()) {
        if (normalized.starts_with(candidate)) {
            initial = candidate;
            break;
        }
    }
    std::string final = sibilantIFix(initial, std::string_view(normalized).substr(initial.size()));
    // Must precede the expansion below: "jun" becomes j and "vn", which is in the table. Expanded
    // first, "un" would turn into "uen" and then "ven", which is not. "jiu" is untouched here, as
    // its final starts with i.
    if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with('u')) {
        final[0] = 'v';
    }
    std::string output;
    // Expansion is tied to an initial because the zero-initial forms are already written out in
    // full, such as "uei" for "wei". The lookup with at() cannot throw, since each entry of
    // initials() has a symbol in initialMap().
    if (!initial.empty()) {
        final = std::string(expandedFinal(final));
        output = initialMap().at(initial);
    }
    // A syllable that is only an initial, such as "n", skips the final and yields just its symbol.
    if (!final.empty()) {
        const auto found = finalMap().find(final);
        if (found == finalMap().end()) {
            return std::nullopt;
        }
        output += found->second;
    }
    if (erhua) {
        output += finalMap().at("er");
    }
    // Any other tone adds no digit, and the syllable is still returned.
    if (tone >= 1 && tone <= 5) {
        output += static_cast<char>('0' + tone);
    }
    if (output.empty()) {
        return std::nullopt;
    }
    return output;
}

}  // namespace sonavex::MandarinBopomofoMap
