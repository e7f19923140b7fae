// Erhua: when a written 儿 is the r-colouring of the syllable before it, and how merging folds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinErhua.h"

namespace {

using sonavex::MandarinPinyinNormalizer::Syllable;

TEST(MandarinErhuaTests, SuffixDependsOnWordAndPrecedingText) {
    struct Case {
        std::vector<std::string> word;
        std::vector<std::string> preceding;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{"儿"}, {"小", "院"}, true},  // always erhua
        {{"儿"}, {"女"}, false},       // 女儿 is never erhua
        {{"兒"}, {"女"}, false},       // 兒 reads as 儿
        {{"儿"}, {"花"}, false},
        {{"儿"}, {"一", "个", "小", "孩"}, true},
        {{"儿"}, {}, false},  // nothing before a lone 儿
        {{"小", "孩", "儿"}, {}, true},
        {{"婴", "幼", "儿"}, {}, false},        // last three characters listed
        {{"健", "康", "婴", "儿"}, {}, false},  // last two characters listed
        {{"媳", "妇", "儿"}, {"好"}, true},     // a longer word ignores the text before it
        {{"儿", "子"}, {}, false},              // 儿 not last
        {{}, {"小"}, false},
    };
    for (const auto& [word, preceding, expected] : cases) {
        std::string written;
        for (const auto& character : word) {
            written += character;
        }
        EXPECT_EQ(sonavex::MandarinErhua::isSuffix(word, preceding), expected) << written;
    }
}

Syllable syllable(std::string base, int tone, bool suffix = false) {
    return Syllable{std::move(base), tone, false, suffix};
}

TEST(MandarinErhuaTests, MergeFoldsMarkedSuffixesFromTheEnd) {
    struct Case {
        const char* name;
        std::vector<Syllable> input;
        std::vector<Syllable> expected;
    };
    const std::vector<Case> cases = {
        {"one suffix", {syllable("hua", 1), syllable("er", 5, true)}, {{"hua", 1, true, false}}},
        {"er after er stays",
         {syllable("er", 2, true), syllable("er", 2, true)},
         {syllable("er", 2, true), syllable("er", 2, true)}},
        {"unmarked er stays",
         {syllable("hua", 1), syllable("er", 2)},
         {syllable("hua", 1), syllable("er", 2)}},
        {"empty base before",
         {syllable("", 1), syllable("er", 5, true)},
         {syllable("", 1), syllable("er", 5, true)}},
        {"two words",
         {syllable("xiao", 3), syllable("hai", 2), syllable("er", 5, true), syllable("wan", 2),
          syllable("er", 5, true)},
         {{"xiao", 3, false, false}, {"hai", 2, true, false}, {"wan", 2, true, false}}},
        // The last "er" follows an "er" and stays; the one before it folds into ma.
        {"er after a suffix",
         {syllable("ma", 1), syllable("er", 2, true), syllable("er", 5, true)},
         {{"ma", 1, true, false}, syllable("er", 5, true)}},
        {"suffixes in turn",
         {syllable("ma", 1), syllable("er", 5, true), syllable("hua", 1), syllable("er", 5, true)},
         {{"ma", 1, true, false}, {"hua", 1, true, false}}},
        {"single", {syllable("er", 5, true)}, {syllable("er", 5, true)}},
        {"empty", {}, {}},
    };
    for (auto [name, input, expected] : cases) {
        sonavex::MandarinErhua::merge(input);
        EXPECT_EQ(input, expected) << name;
    }
}

}  // namespace
