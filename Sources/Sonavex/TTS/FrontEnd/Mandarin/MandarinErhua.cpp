/*
 * Judges a written 儿 by word lists and, separately, folds marked "er" syllables into the syllable
 * before them. isSuffix works on characters and merge on syllables; merge trusts the isErhuaSuffix
 * flag already set on its input and does not consult the lists.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinErhua.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace sonavex::MandarinErhua {

namespace {

constexpr std::string_view kEr = "儿";
constexpr std::string_view kTraditionalEr = "兒";

using WordSet = std::unordered_set<std::string_view>;

const WordSet& mustErhua() {
    static const WordSet words = {"小院儿", "胡同儿",   "范儿",   "老汉儿",
                                  "撒欢儿", "寻老礼儿", "妥妥儿", "媳妇儿"};
    return words;
}

const WordSet& notErhua() {
    static const WordSet words = {
        "虐儿",   "为儿",   "护儿",   "瞒儿",   "救儿",   "替儿",   "有儿",   "一儿", "我儿",
        "俺儿",   "妻儿",   "拐儿",   "聋儿",   "乞儿",   "患儿",   "幼儿",   "孤儿", "婴儿",
        "婴幼儿", "连体儿", "脑瘫儿", "流浪儿", "体弱儿", "混血儿", "蜜雪儿", "舫儿", "祖儿",
        "美儿",   "应采儿", "可儿",   "侄儿",   "孙儿",   "侄孙儿", "女儿",   "男儿", "红孩儿",
        "花儿",   "虫儿",   "马儿",   "鸟儿",   "猪儿",   "猫儿",   "狗儿",   "少儿"};
    return words;
}

// The last `count` characters of the candidate joined, or all of them when it is shorter.
std::string lastCharacters(std::span<const std::string> candidate, std::size_t count) {
    std::string joined;
    // The span's last() requires a count no larger than its size, hence the min.
    for (const std::string& character : candidate.last(std::min(count, candidate.size()))) {
        joined += character;
    }
    return joined;
}

}  // namespace

bool isSuffix(std::span<const std::string> word, std::span<const std::string> preceding) {
    if (word.empty() || (word.back() != kEr && word.back() != kTraditionalEr)) {
        return false;
    }
    std::vector<std::string> candidate;
    if (word.size() == 1) {
        if (preceding.empty()) {
            return false;
        }
        candidate.assign(preceding.begin(), preceding.end());
    }
    candidate.insert(candidate.end(), word.begin(), word.end());
    // The lists are written with 儿 alone, so 兒 is rewritten before any lookup: 女兒 is found as 女儿.
    std::replace(candidate.begin(), candidate.end(), std::string(kTraditionalEr), std::string(kEr));

    const std::string whole = lastCharacters(candidate, candidate.size());
    // This list matches the whole candidate and is asked first, so it wins over the endings tested
    // below.
    if (mustErhua().contains(whole)) {
        return true;
    }
    // Endings catch longer words: 小女儿 is not listed, but its last two characters are, so the
    // result is false. 一会儿 matches nothing and gives true.
    return !notErhua().contains(whole) && !notErhua().contains(lastCharacters(candidate, 2)) &&
           !notErhua().contains(lastCharacters(candidate, 3));
}

void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    // `current` indexes the second syllable of the pair under view; signed so that jumping past
    // a merged pair can step below the start.
    for (auto current = static_cast<std::ptrdiff_t>(syllables.size()) - 1; current >= 1;) {
        auto& previous = syllables[static_cast<std::size_t>(current - 1)];
        const auto& suffix = syllables[static_cast<std::size_t>(current)];
        if (suffix.base == "er" && suffix.isErhuaSuffix && !previous.base.empty() &&
            previous.base != "er") {
            // The flag is set before the erase, which drops the suffix with its tone and shifts
            // only syllables already visited. With hua, er, zai, er and both er marked, current
            // goes 3, 1, -1 and leaves hua and zai, both flagged.
            previous.erhua = true;
            syllables.erase(syllables.begin() + current);
            current -= 2;
        } else {
            current -= 1;
        }
    }
}

}  // namespace sonavex::MandarinErhua
