// The multilingual tokenizer: language tags kept out of the text, the first known one naming
// the language, spaces trimmed and collapsed, raw pieces and tag lookup.

#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualTokenizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/WordMark.h"

namespace {

using sonavex::NemotronMultilingualDecoded;
using sonavex::NemotronMultilingualTokenizer;

using testsupport::wordMark;

class MultilingualTokenizerTest : public ::testing::Test {
  protected:
    // Tags: 1 <fr>, 2 <en>, 3 <en-US>, 4 without a piece. Words from 10 on.
    NemotronMultilingualTokenizer tokenizer(std::set<std::int64_t> tags = {1, 2, 3, 4}) {
        const std::string json =
            "{\"1\": \"<fr>\", \"2\": \"<en>\", \"3\": \"<en-US>\", "
            "\"10\": \"" +
            wordMark + "Bonjour\", \"11\": \"" + wordMark + "hello\", \"12\": \"" + wordMark +
            "a\", \"13\": \"" + wordMark + "\", \"14\": \"b\", \"15\": \"\\nline\\n\"}";
        return NemotronMultilingualTokenizer(folder.write("tokenizer.json", json), std::move(tags));
    }

    testsupport::TemporaryDirectory folder;
};

TEST_F(MultilingualTokenizerTest, TagsNameTheLanguageAndNeverReachTheText) {
    const auto subject = tokenizer();
    struct Case {
        std::vector<std::int64_t> ids;
        NemotronMultilingualDecoded expected;
    };
    const Case cases[] = {
        {{}, {"", std::nullopt}},
        {{1, 2}, {"", "fr"}},
        {{1, 10, 2, 11}, {"Bonjour hello", "fr"}},
        // A tag without a piece leaves the language to a later one.
        {{4, 10, 2}, {"Bonjour", "en"}},
        {{12, 13, 13, 14}, {"a b", std::nullopt}},
        // Line breaks are kept, also at the ends; unknown ids give nothing.
        {{15, 99, 11}, {"\nline\n hello", std::nullopt}},
        {{11, 15}, {"hello\nline\n", std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subject.decode(c.ids), c.expected) << c.expected.text;
    }
    // Without tags, the tag pieces are text like any other.
    const auto untagged = tokenizer({});
    EXPECT_EQ(untagged.decode(std::vector<std::int64_t>{1, 10}),
              (NemotronMultilingualDecoded{"<fr> Bonjour", std::nullopt}));
    EXPECT_EQ(untagged.langTagTokenId("fr"), std::nullopt);
}

TEST_F(MultilingualTokenizerTest, RawPiecesAndTagsAreFoundExactly) {
    const auto subject = tokenizer();
    EXPECT_EQ(subject.rawToken(11), wordMark + "hello");
    EXPECT_EQ(subject.rawToken(99), std::nullopt);
    EXPECT_EQ(subject.langTagTokenId("fr"), 1);
    EXPECT_EQ(subject.langTagTokenId("en-US"), 3);
    EXPECT_EQ(subject.langTagTokenId("en-us"), std::nullopt);
    EXPECT_EQ(subject.langTagTokenId("de"), std::nullopt);

    const std::pair<std::string, std::string> strips[] = {
        {"<fr>", "fr"}, {"<>", ""}, {"<", "<"}, {"<fr", "<fr"}, {"fr>", "fr>"}, {"fr", "fr"}};
    for (const auto& [text, expected] : strips) {
        EXPECT_EQ(NemotronMultilingualTokenizer::stripAngleBrackets(text), expected) << text;
    }
}

TEST_F(MultilingualTokenizerTest, AnUnreadableVocabularyFailsAsTheTokenizerDoes) {
    EXPECT_ANY_THROW(NemotronMultilingualTokenizer(folder.path() / "absent.json", {}));
    EXPECT_ANY_THROW(NemotronMultilingualTokenizer(folder.write("cut.json", "{\"1\": \"<f"), {}));
    EXPECT_ANY_THROW(
        NemotronMultilingualTokenizer(folder.write("bytes.json", "{\"1\": \"\xFF\"}"), {}));
}

}  // namespace
