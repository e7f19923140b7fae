// The flat word index: numbering in order, finding every word (and no word it does not hold)
// while its table fills and grows, and adding words in a batch up to the first repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinWordIndex.h"

using sonavex::MandarinWordIndex;

namespace {

// Words that a hash reading bytes in pieces could confuse: the empty word, words of one to
// twenty bytes that differ in a single byte at the start, the middle or the end, words that are
// prefixes of others, words holding a NUL byte, and CJK words.
std::vector<std::string> trickyWords() {
    std::vector<std::string> words = {"",
                                      std::string(1, '\0'),
                                      std::string("a\0b", 3),
                                      std::string("a\0c", 3),
                                      "重",
                                      "重庆",
                                      "重庆市",
                                      "重庆市人"};
    for (std::size_t length = 1; length <= 20; ++length) {
        const std::string base(length, 'm');
        for (const std::size_t position : {std::size_t{0}, length / 2, length - 1}) {
            std::string changed = base;
            changed[position] = 'x';
            words.push_back(changed);
        }
        words.push_back(base);
    }
    // Hundreds more, so that the table fills and grows many times over.
    for (std::size_t number = 0; number < 1500; ++number) {
        words.push_back("w" + std::to_string(number));
    }
    // Repeated ones collapse into one; keep the first of each.
    std::vector<std::string> distinct;
    for (const std::string& word : words) {
        if (std::find(distinct.begin(), distinct.end(), word) == distinct.end()) {
            distinct.push_back(word);
        }
    }
    return distinct;
}

TEST(MandarinWordIndexTests, NumbersWordsInOrderAndFindsEachAsTheTableGrows) {
    const std::vector<std::string> words = trickyWords();
    MandarinWordIndex index;
    EXPECT_FALSE(index.find(""));
    for (std::size_t number = 0; number < words.size(); ++number) {
        const auto [given, added] = index.insert(words[number]);
        EXPECT_TRUE(added) << number;
        EXPECT_EQ(given, number);
        // Every word added so far is still found after each growth of the table.
        if (number % 97 == 0 || number + 1 == words.size()) {
            for (std::size_t earlier = 0; earlier <= number; ++earlier) {
                ASSERT_EQ(index.find(words[earlier]), earlier) << number;
            }
        }
    }
    EXPECT_EQ(index.size(), words.size());
    for (std::size_t number = 0; number < words.size(); ++number) {
        EXPECT_EQ(index.word(static_cast<MandarinWordIndex::Number>(number)), words[number]);
        const auto [given, added] = index.insert(words[number]);
        EXPECT_FALSE(added) << number;
        EXPECT_EQ(given, number);
    }
    EXPECT_EQ(index.size(), words.size());
    for (const std::string absent : {"重庆市人民", "w1500", "mmmmmmmmmmmmmmmmmmmmm", "a", "\x01"}) {
        EXPECT_FALSE(index.find(absent)) << absent;
    }
    EXPECT_FALSE(index.find(std::string_view("a\0", 2)));
}

TEST(MandarinWordIndexTests, BatchesStopAtTheFirstWordAlreadyThere) {
    std::vector<std::string> many;
    for (std::size_t number = 0; number < 100; ++number) {
        many.push_back("词" + std::to_string(number));
    }
    struct Case {
        std::vector<std::string> before;
        std::vector<std::string> batch;
        std::optional<std::size_t> repeated;
        std::size_t sizeAfter;
    };
    const auto withRepeat = [&](std::size_t at, std::size_t of) {
        std::vector<std::string> batch = many;
        batch.insert(batch.begin() + static_cast<std::ptrdiff_t>(at), many[of]);
        return batch;
    };
    const std::vector<Case> cases = {
        {{}, {}, std::nullopt, 0},
        {{}, many, std::nullopt, 100},
        {{"a", "b"}, many, std::nullopt, 102},
        // A repeat close behind its first, and one far past the words looked ahead at.
        {{}, withRepeat(3, 1), 3, 3},
        {{}, withRepeat(60, 2), 60, 60},
        {{}, {"x", "y", "x", "y"}, 2, 2},
        // A word from before, at the start and far into the batch.
        {{"词0"}, many, 0, 1},
        {{"词77"}, many, 77, 78},
    };
    for (const auto& [before, batch, repeated, sizeAfter] : cases) {
        MandarinWordIndex index;
        for (const std::string& word : before) {
            index.insert(word);
        }
        const std::vector<std::string_view> views(batch.begin(), batch.end());
        EXPECT_EQ(index.insertAll(views), repeated) << batch.size();
        EXPECT_EQ(index.size(), sizeAfter) << batch.size();
        const std::size_t added = repeated.value_or(batch.size());
        for (std::size_t position = 0; position < added; ++position) {
            EXPECT_EQ(index.find(batch[position]), before.size() + position) << position;
        }
    }
}

}  // namespace
