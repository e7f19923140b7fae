// The sorted word list a text is asked to start with answers as a walk through every word does,
// on lists whose words start one another (公, 公里, 公斤) and on texts that start with none, with a
// longer or a shorter one, or sort between two of them.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace table_words_tests {

using sonavex::Numbers::SortedWords;
using sonavex::Numbers::startsWithAny;

TEST(TableWordsTests, SortedWordsAnswerAsEveryWordAskedInTurn) {
    const std::vector<std::vector<std::string_view>> lists = {
        {"平方米", "平方公里", "米", "公", "公里", "公斤", "千", "千克", "英里", "英尺"},
        {"ab", "abc", "abd", "b", "ba"},
        {"abc"},
        {},
    };
    const std::vector<std::string> texts = {
        "",     "平",     "平方", "平方米", "平方公", "平方公里长", "公", "公顷",     "公里数",
        "千米", "千克重", "英寸", "英尺",   "个",     "米饭",       "a",  "ab",       "abcd",
        "abe",  "abd2",   "ac",   "b",      "bb",     "baa",        "c",  "a\xC3\xA9"};
    for (const auto& list : lists) {
        const SortedWords sorted(list);
        for (const std::string& text : texts) {
            EXPECT_EQ(sorted.startsAny(text), startsWithAny(text, list))
                << "text \"" << text << "\", list of " << list.size();
        }
    }
}

TEST(TableWordsTests, SortedWordsFindTheWordsOfTheirList) {
    constexpr auto words = std::to_array<std::string_view>({"斤", "公斤", "千克", "克", "吨"});
    const SortedWords sorted(words);
    for (const std::string_view word : words) {
        EXPECT_TRUE(sorted.startsAny(std::string(word) + "的")) << word;
    }
    EXPECT_FALSE(sorted.startsAny("千"));
    EXPECT_FALSE(sorted.startsAny("公"));
}

}  // namespace table_words_tests
