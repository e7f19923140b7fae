// The Cohere recognizer's pure parts: languages and prompts, the token-stream merge, the logit
// rules, the masks, and the text of token ids with its vocabulary.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Sonavex/ASR/Cohere/CohereAsrConfig.h"
#include "Sonavex/ASR/Cohere/CohereAsrError.h"
#include "Sonavex/ASR/Cohere/CohereLogitRules.h"
#include "Sonavex/ASR/Cohere/CohereMasks.h"
#include "Sonavex/ASR/Cohere/CohereText.h"
#include "Sonavex/ASR/Shared/TokenStreamMerge.h"
#include "TestSupport/TemporaryDirectory.h"

using namespace sonavex;
using Language = CohereAsrConfig::Language;
using Type = platform::ml::MLMultiArrayDataType;

// The lookup from a code to a language is exact, and it yields an empty optional for an unknown
// code instead of falling back to a default.
TEST(CohereRulesTest, LanguagesAndPrompts) {
    EXPECT_EQ(allCases<Language>().size(), 14u);
    EXPECT_EQ(allCases<Language>().front(), Language::english);
    EXPECT_EQ(allCases<Language>().back(), Language::korean);
    EXPECT_EQ(fromString<Language>("en"), Language::english);
    EXPECT_EQ(fromString<Language>("el"), Language::greek);
    EXPECT_EQ(fromString<Language>("zh"), Language::chinese);
    // Near misses must fail: upper case, a region suffix, a three-letter code, the empty string,
    // and "gr" and "cn", which are country codes where the table wants "el" and "zh".
    for (const char* missing : {"EN", "en-US", "eng", "", "gr", "cn"}) {
        EXPECT_FALSE(fromString<Language>(missing).has_value()) << missing;
    }
    EXPECT_EQ(englishName(Language::vietnamese), "Vietnamese");
    // The prompt is ten ids long and only the two in the middle depend on the language, which is
    // written twice: 62, 62 for English and 110, 110 for Korean. Their order is part of the
    // expectation, since the vectors are compared element by element.
    EXPECT_EQ(promptSequence(Language::english),
              (std::vector<int>{13764, 7, 4, 16, 62, 62, 5, 9, 11, 13}));
    EXPECT_EQ(promptSequence(Language::korean),
              (std::vector<int>{13764, 7, 4, 16, 110, 110, 5, 9, 11, 13}));
}

TEST(CohereRulesTest, TokenStreamsJoinWhereTheyOverlapOnce) {
    struct Case {
        const char* name;
        std::vector<int> prefix;
        std::vector<int> suffix;
        std::vector<int> merged;
    };
    // The two numbers passed to the merge below are 32, the ids compared on either side, and 4,
    // the shortest run that counts as an overlap. In the fourth case the run 3 4 5 6 matches, so
    // the prefix keeps 1 to 6, loses its 7, and the suffix goes on with 8 9. In the fifth, joining
    // at the earlier copy of 1 2 3 4 would give just 1 2 3 4 7 and lose five ids.
    const std::vector<Case> cases = {
        {"a shared run of four", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a shared run of two is too short",
         {1, 2, 3, 4, 5, 6},
         {5, 6, 7, 8},
         {1, 2, 3, 4, 5, 6, 5, 6, 7, 8}},
        {"three shared tokens are concatenated",
         {1, 2, 3, 9},
         {1, 2, 3, 8},
         {1, 2, 3, 9, 1, 2, 3, 8}},
        {"the prefix is cut after its copy of the run",
         {1, 2, 3, 4, 5, 6, 7},
         {3, 4, 5, 6, 8, 9},
         {1, 2, 3, 4, 5, 6, 8, 9}},
        {"of equal runs, the one ending latest in the tail",
         {1, 2, 3, 4, 0, 1, 2, 3, 4, 0},
         {1, 2, 3, 4, 7},
         {1, 2, 3, 4, 0, 1, 2, 3, 4, 7}},
        {"an empty side gives the other", {}, {5, 6}, {5, 6}},
        {"an empty suffix", {5, 6}, {}, {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergeTokenStreams(c.prefix, c.suffix, 32, 4), c.merged);
    }
    // Only the last 32 ids of the stream and the first 32 of the window are compared.
    std::vector<int> prefix{1, 2, 3, 4};
    // The 32 zeros push 1 2 3 4 just out of the compared tail. The streams are therefore
    // concatenated to 36 + 5 = 41 ids, where a search of the whole prefix would have found the run
    // and returned five.
    prefix.insert(prefix.end(), 32, 0);
    const std::vector<int> suffix{1, 2, 3, 4, 5};
    EXPECT_EQ(mergeTokenStreams(prefix, suffix, 32, 4).size(), prefix.size() + suffix.size());
}

TEST(CohereRulesTest, PenaltyAndNgramRulesSeeTheWholeHistory) {
    std::vector<float> scores{4, -4, 1, 0};
    // A positive score is divided by the penalty and a negative one multiplied, so both drop: 4
    // becomes 2 and -4 becomes -8. Id 0 occurs twice but is penalised once, or it would end at 1.
    // Ids 9 and -1 lie outside the four scores and must be skipped, not used as an index.
    CohereLogitRules::applyRepetitionPenalty(scores, std::vector<int>{0, 1, 0, 9, -1}, 2.0f);
    EXPECT_EQ(scores, (std::vector<float>{2, -8, 1, 0}));
    // A penalty of 1 is neutral, so the scores of the previous step must come back untouched.
    CohereLogitRules::applyRepetitionPenalty(scores, std::vector<int>{0, 1}, 1.0f);
    EXPECT_EQ(scores, (std::vector<float>{2, -8, 1, 0}));

    struct Case {
        std::vector<int> history;
        int n;
        std::vector<int> banned;
    };
    const float banned = CohereLogitRules::bannedScore;
    // The last n - 1 ids are looked up earlier in the history, and whatever followed them there is
    // banned. With n = 3 the tail 5 6 was once followed by 7, so 7 is banned; after 99 the tail is
    // 6 99, which has not occurred before. With n = 1 the tail is empty and each id already seen
    // is banned, while n = 0 or a history shorter than n changes nothing.
    for (const auto& c : std::vector<Case>{{{5, 6, 7, 5, 6}, 3, {7}},
                                           {{5, 6, 7, 5, 6, 99}, 3, {}},
                                           {{8, 9, 8}, 2, {9}},
                                           {{8, 9}, 2, {}},
                                           {{1, 2, 1}, 1, {1, 2}},
                                           {{1, 2, 1}, 0, {}},
                                           {{1}, 3, {}}}) {
        std::vector<float> ngram(10, 1.0f);
        CohereLogitRules::applyNoRepeatNgram(ngram, c.history, c.n);
        // Checking the ten ids one by one also proves that scores which are not banned keep their
        // 1.0.
        for (int id = 0; id < 10; ++id) {
            const bool isBanned = std::find(c.banned.begin(), c.banned.end(), id) != c.banned.end();
            EXPECT_EQ(ngram[static_cast<std::size_t>(id)], isBanned ? banned : 1.0f)
                << "n " << c.n << " id " << id;
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On a tie the lower index wins, so 1 is chosen over 2. A NaN is passed over wherever it
    // stands, even in first place, where a plain "greater than" scan starting from it would never
    // move on. With nothing but NaN the answer is index 0.
    EXPECT_EQ(CohereLogitRules::greedyChoice(std::vector<float>{1, 3, 3, nan}), 1);
    EXPECT_EQ(CohereLogitRules::greedyChoice(std::vector<float>{nan, 2, nan}), 1);
    EXPECT_EQ(CohereLogitRules::greedyChoice(std::vector<float>{nan, nan}), 0);
}

TEST(CohereRulesTest, MasksHoldMinusTenThousandInTheCacheType) {
    for (const auto type : {Type::float16, Type::float32}) {
        // Six encoder positions of which four are valid: 0 leaves a position open and -10000
        // closes it. Exact comparison works for float16 too, because its values are 8 apart in
        // this range and 10000 is 1250 × 8.
        const auto cross = CohereMasks::buildCrossAttentionMask(6, 4, type);
        EXPECT_EQ(cross->shape(), (platform::ml::MLShape{1, 1, 1, 6}));
        EXPECT_EQ(cross->dataType(), type);
        for (std::int64_t i = 0; i < 6; ++i) {
            EXPECT_EQ(cross->value(i), i < 4 ? 0.0 : -10000.0);
        }
        // A valid length beyond the mask's width is clamped, so 9 of 6 opens the six positions and
        // writes nothing past them.
        const auto open = CohereMasks::buildCrossAttentionMask(6, 9, type);
        for (std::int64_t i = 0; i < 6; ++i) {
            EXPECT_EQ(open->value(i), 0.0);
        }
        // At step 3 the positions 0 to 3 are open, the current one included. The fixed form keeps
        // its width of 108 at each step, so the last step it can serve is 107, where nothing is
        // left masked.
        const auto fixed = CohereMasks::buildSelfAttentionMask(3, true, type);
        EXPECT_EQ(fixed->shape(), (platform::ml::MLShape{1, 1, 1, 108}));
        EXPECT_EQ(fixed->value(std::int64_t{3}), 0.0);
        EXPECT_EQ(fixed->value(std::int64_t{4}), -10000.0);
        const auto last = CohereMasks::buildSelfAttentionMask(107, true, type);
        for (std::int64_t i = 0; i < 108; ++i) {
            EXPECT_EQ(last->value(i), 0.0);
        }
        // Without the fixed width the mask has step + 1 columns, here 4.
        const auto dynamic = CohereMasks::buildSelfAttentionMask(3, false, type);
        EXPECT_EQ(dynamic->shape(), (platform::ml::MLShape{1, 1, 1, 4}));
    }
    for (const auto type : {Type::float16, Type::float32, Type::int32}) {
        SCOPED_TRACE(platform::ml::toString(type));
        auto logits = platform::ml::MLMultiArray::make({2, 2}, type);
        logits->setValue(std::int64_t{0}, -2);
        // The int32 array gets 7 because it could not hold 1.5. Elements 1 and 2 are not written
        // and are expected to read as 0.
        logits->setValue(std::int64_t{3}, type == Type::int32 ? 7 : 1.5);
        const float last = type == Type::int32 ? 7.0f : 1.5f;
        EXPECT_EQ(CohereMasks::copyLogitsFloat32(*logits), (std::vector<float>{-2, 0, 0, last}));
        // Every other column, through the strides.
        const auto column = platform::ml::MLMultiArray::view(*logits, 1, {2}, {2});
        // The view starts at element 1 and steps by 2, so it covers elements 1 and 3. A copy that
        // ignored the stride would return elements 1 and 2, both 0, and miss the last value.
        EXPECT_EQ(CohereMasks::copyLogitsFloat32(*column), (std::vector<float>{0, last}));
        CohereMasks::zeroFill(*logits);
        EXPECT_EQ(CohereMasks::copyLogitsFloat32(*logits), (std::vector<float>{0, 0, 0, 0}));
    }
}

TEST(CohereRulesTest, TextFromPiecesAndBytes) {
    // These are the UTF-8 bytes of "▁", the mark that opens a word in the pieces; it turns into a
    // space, and the one at the start of the text is dropped.
    const std::string mark = "\xE2\x96\x81";
    const CohereText::Vocabulary vocabulary = {
        {0, "<unk>"},   {3, "</s>"},   {4, "x"},  {5, mark + "Hel"}, {6, "lo"}, {7, mark + "world"},
        {8, "<0xC3>"},  {9, "<0xA9>"}, {10, "x"}, {11, "<|en|>"},    {12, ""},  {13, "<0xZZ>"},
        {14, "<0x41>>"}};
    struct Case {
        std::vector<int> ids;
        std::string text;
    };
    // Byte pieces are gathered before decoding, so C3 and A9 make one "é", while a C3 followed by
    // "x" becomes the replacement character U+FFFD. Ids 4 and 10 have the same piece "x", yet only
    // 10 is printed, so id 4 is dropped for its number and not its text. Id 99 is not in the
    // vocabulary and adds nothing, and "<0xZZ>" stays literal because ZZ is not hexadecimal.
    for (const auto& c : std::vector<Case>{{{5, 6, 7}, "Hello world"},
                                           {{8, 9}, "\xC3\xA9"},
                                           {{8, 10},
                                            "\xEF\xBF\xBD"
                                            "x"},
                                           {{11, 5, 12, 99, 0, 3, 4}, "Hel"},
                                           {{13}, "<0xZZ>"},
                                           {{}, ""}}) {
        EXPECT_EQ(CohereText::convertTokensToText(c.ids, vocabulary), c.text);
    }
    EXPECT_EQ(CohereText::parseByteFallback("<0x41>"), 0x41);
    EXPECT_FALSE(CohereText::parseByteFallback("<0x41>>").has_value());

    testsupport::TemporaryDirectory folder;
    // Keys are read as signed integers, so "+7" becomes 7. A key that is no number, or one too
    // large for the id type, is left out without failing the load.
    folder.write("vocab.json", R"({"5": "a", "-2": "b", "+7": "c", "word": "d",
                                   "99999999999999999999": "e"})");
    EXPECT_EQ(CohereText::loadVocabulary(folder.path()),
              (CohereText::Vocabulary{{5, "a"}, {-2, "b"}, {7, "c"}}));
    // These parse as JSON but are not an object of strings, which is reported as the recognizer's
    // own error.
    for (const std::string& bad :
         std::vector<std::string>{R"(["a"])", R"({"1": 2})", R"("text")"}) {
        folder.write("vocab.json", bad);
        try {
            CohereText::loadVocabulary(folder.path());
            // Without this line a load that succeeds would pass unnoticed, since the expectation
            // sits in the handler.
            ADD_FAILURE() << bad;
        } catch (const CohereAsrError& error) {
            EXPECT_EQ(std::string(error.what()), "Model not found: Invalid vocab.json format");
        }
    }
    // Text that does not parse at all (a missing brace, the byte FF that UTF-8 never contains,
    // bytes that are not JSON) lets the parser's own error through unchanged.
    for (const std::string& broken :
         std::vector<std::string>{std::string("{\"1\": \"a\""), std::string("{\"1\": \"\xff\"}"),
                                  std::string("\x89\x50\x4e\x47", 4)}) {
        folder.write("vocab.json", broken);
        EXPECT_THROW(CohereText::loadVocabulary(folder.path()), platform::json::Error);
    }
}
