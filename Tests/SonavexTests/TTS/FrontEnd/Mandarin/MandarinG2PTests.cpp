// The Mandarin front end end to end over small dictionaries: normalization, which source reads
// a position, polyphones with and without the g2pW model, the stretches tone sandhi and erhua
// act on, lexicon tokens, numbers, text that is not Chinese, and the errors and warnings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MandarinG2PFixtures.h"
#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinTextNormalization.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

using mandarin_g2p_fixtures::bopomofoOf;
using mandarin_g2p_fixtures::fixtureDict;
using mandarin_g2p_fixtures::fixtureG2pw;
using sonavex::MandarinCustomLexicon;
using sonavex::MandarinG2P;
using sonavex::RovizeRudError;
using ::testing::ElementsAre;

MandarinG2P g2pWithLexicon(const MandarinCustomLexicon::TokenStrings& entries) {
    return MandarinG2P(fixtureDict(), MandarinCustomLexicon(entries));
}

std::string phonemizeError(const MandarinG2P& g2p, const std::string& text) {
    try {
        return "(phonemized) " + g2p.phonemize(text);
    } catch (const RovizeRudError& error) {
        EXPECT_EQ(error.errorCase(), RovizeRudError::Case::inputProcessingFailed);
        return error.what();
    }
}

TEST(MandarinG2PTests, NormalizationMapsFullWidthMarksAndCollapsesWhiteSpace) {
    const struct {
        std::string text;
        std::string normalized;
    } cases[] = {
        {"你，好、世。界！？；：（）／", "你,好,世.界!?;:()/"},
        {"「好」『好』", "“好”“好”"},
        {"  你好  世界 ", "你好 世界"},
        {"\n\t 你\r\n\u3000\u2028好\n", "你 好"},
        {" \n\t", ""},
        {"", ""},
        {"a，\u0301b", "a，\u0301b"},  // a mark joined to the comma makes another character
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(sonavex::MandarinTextNormalization::normalizeText(testCase.text),
                  testCase.normalized)
            << testCase.text;
    }
}

TEST(MandarinG2PTests, EmptyInputAndNothingProducedAreErrors) {
    const MandarinG2P g2p(fixtureDict(), MandarinCustomLexicon());
    const std::string prefix = "RovizeRud input processing failed: ";
    EXPECT_EQ(phonemizeError(g2p, ""), prefix + "(empty input)");
    EXPECT_EQ(phonemizeError(g2p, " \n\t\u3000 "), prefix + "(empty input)");
    // 啊 reads "xyz", which has no bopomofo.
    const platform::log::ScopedLogCapture capture;
    EXPECT_EQ(phonemizeError(g2p, "啊"),
              prefix + "Mandarin G2P produced no phonemes for input '啊'");
    EXPECT_THAT(capture.messages("MandarinG2P"),
                ElementsAre("Mandarin G2P dropped untranslatable syllable 'xyz5'"));
}

TEST(MandarinG2PTests, EachPositionReadsFromTheFirstSourceThatHasIt) {
    const auto zhong = bopomofoOf("zhong", 1);
    const auto guo = bopomofoOf("guo", 2);
    const auto ren = bopomofoOf("ren", 2);
    const struct {
        MandarinCustomLexicon::TokenStrings lexicon;
        std::string text;
        std::string phonemes;
    } cases[] = {
        // The longest phrase wins over a shorter one and over the singles.
        {{}, "中国人", zhong + guo + ren},
        // The lexicon wins at its position whatever the phrase's length.
        {{{"中", {"zhong4"}}}, "中国人", bopomofoOf("zhong", 4) + guo + ren},
        // A key may hold ASCII after its first character.
        {{{"中a", {"@ㄅ1"}}}, "中a国", "ㄅ1" + guo},
        // Text around a hit keeps its order, also an unmatched run just before it.
        {{{"国", {"@ㄍ2"}}}, "a你好国b", "a" + bopomofoOf("ni", 2) + bopomofoOf("hao", 3) + "ㄍ2b"},
        // A character without a reading passes through; so does text that is not Chinese.
        {{}, "怪", "怪"},
        {{}, "Hello, world! (ok) \"x\"", "Hello, world! (ok) \"x\""},
        // Numbers are read as Hanzi numerals first.
        {{}, "有3个", bopomofoOf("you", 3) + bopomofoOf("san", 1) + bopomofoOf("ge", 4)},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(g2pWithLexicon(testCase.lexicon).phonemize(testCase.text), testCase.phonemes)
            << testCase.text;
    }
}

TEST(MandarinG2PTests, LexiconTokensKeepTheirKindsInOrder) {
    const auto g2p = g2pWithLexicon({{"中国人", {"zhong1", "@ㄍㄨ2", "@中2", "ren2", "yi1"}}});
    EXPECT_EQ(g2p.phonemize("中国人"),
              bopomofoOf("zhong", 1) + "ㄍㄨ2中2" + bopomofoOf("ren", 2) + bopomofoOf("yi", 1));
    // Lexicon syllables join the stretch: yi1 before a fourth tone becomes yi2.
    EXPECT_EQ(g2pWithLexicon({{"中国", {"yi1"}}}).phonemize("中国个"),
              bopomofoOf("yi", 2) + bopomofoOf("ge", 4));
}

TEST(MandarinG2PTests, SandhiAndErhuaActWithinAStretchAcrossWordsOnly) {
    const MandarinG2P g2p(fixtureDict(), MandarinCustomLexicon());
    const struct {
        std::string text;
        std::string phonemes;
    } cases[] = {
        {"一个", bopomofoOf("yi", 2) + bopomofoOf("ge", 4)},
        {"一，个", bopomofoOf("yi", 1) + "," + bopomofoOf("ge", 4)},
        {"不是", bopomofoOf("bu", 2) + bopomofoOf("shi", 4)},
        {"你好", bopomofoOf("ni", 2) + bopomofoOf("hao", 3)},
        {"你 好", bopomofoOf("ni", 3) + " " + bopomofoOf("hao", 3)},
        {"我你好", bopomofoOf("wo", 2) + bopomofoOf("ni", 2) + bopomofoOf("hao", 3)},
        // A lone 儿 merges with the syllable before it in the stretch, not across punctuation.
        {"玩儿", bopomofoOf("wan", 2, true)},
        {"玩，儿", bopomofoOf("wan", 2) + "," + bopomofoOf("er", 2)},
        {"儿", bopomofoOf("er", 2)},
        // A phrase's 儿: 哪儿 is erhua, 花儿 is a known exception.
        {"哪儿", bopomofoOf("na", 3, true)},
        {"花儿", bopomofoOf("hua", 1) + bopomofoOf("er", 2)},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(g2p.phonemize(testCase.text), testCase.phonemes) << testCase.text;
    }
}

TEST(MandarinG2PTests, PolyphonesTakeTheModelsChoiceWhichEndsTheStretch) {
    const testsupport::TemporaryDirectory folder;
    const MandarinG2P plain(fixtureDict(), nullptr, nullptr);
    EXPECT_EQ(plain.phonemize("一行"), bopomofoOf("yi", 4) + bopomofoOf("xing", 2));

    const auto model = fixtureG2pw(folder);
    const MandarinG2P withModel(fixtureDict(), nullptr, model);
    // The override ends the stretch: yi has no syllable after it and keeps its tone.
    EXPECT_EQ(withModel.phonemize("一行"), bopomofoOf("yi", 1) + "ㄏㄤ4");
    // 银行 is a phrase: its reading is the dictionary's, and no target.
    EXPECT_EQ(withModel.phonemize("银行"), bopomofoOf("yin", 2) + bopomofoOf("hang", 2));
}

TEST(MandarinG2PTests, OnlyTheFirst510CharactersReachTheModel) {
    const testsupport::TemporaryDirectory folder;
    testsupport::g2pw::ScriptedG2pwOptions options;
    const auto log = options.log;
    const MandarinG2P g2p(fixtureDict(), nullptr, fixtureG2pw(folder, options));
    std::string text;
    for (int index = 0; index < 509; ++index) {
        text += "中";
    }
    text += "行行";
    std::string expected;
    for (int index = 0; index < 509; ++index) {
        expected += bopomofoOf("zhong", 1);
    }
    EXPECT_EQ(g2p.phonemize(text), expected + "ㄏㄤ4" + bopomofoOf("xing", 2));
    const auto calls = log->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].targetPosition, 510);
}

TEST(MandarinG2PTests, AFailingModelIsAWarningAndTheDictionaryReadingStays) {
    const testsupport::TemporaryDirectory folder;
    const MandarinG2P g2p(fixtureDict(), nullptr, fixtureG2pw(folder, {.fails = true}));
    const platform::log::ScopedLogCapture capture;
    EXPECT_EQ(g2p.phonemize("行"), bopomofoOf("xing", 2));
    const auto messages = capture.messages("MandarinG2P");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0], ::testing::StartsWith("g2pW disambiguation failed ("));
    EXPECT_THAT(messages[0], ::testing::EndsWith(") \u2014 falling back to dict pick"));
}

TEST(MandarinG2PTests, AwkwardTextPassesThroughWithoutLoss) {
    const MandarinG2P g2p(fixtureDict(), nullptr, nullptr);
    const struct {
        std::string text;
        std::string phonemes;
    } cases[] = {
        {"a\x01\x7F", "a\x01\x7F"},
        {"😀你", "😀" + bopomofoOf("ni", 3)},
        // A marked character reads by its first scalar.
        {"你\u0301好", bopomofoOf("ni", 2) + bopomofoOf("hao", 3)},
        {"𠀀", "𠀀"},
        {"\xFF你", "\uFFFD" + bopomofoOf("ni", 3)},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(g2p.phonemize(testCase.text), testCase.phonemes) << testCase.text;
    }
}

TEST(MandarinG2PTests, AMegabyteOfHanziCallsTheModelWithinTheEncodedCharactersOnly) {
    const testsupport::TemporaryDirectory folder;
    testsupport::g2pw::ScriptedG2pwOptions options;
    const auto log = options.log;
    const MandarinG2P g2p(fixtureDict(), nullptr, fixtureG2pw(folder, options));
    std::string text;
    while (text.size() < (1u << 20)) {
        text += "行长你";
    }
    const std::string phonemes = g2p.phonemize(text);
    EXPECT_TRUE(phonemes.starts_with("ㄏㄤ4"));
    const auto calls = log->calls();
    EXPECT_EQ(calls.size(), 170u);  // 行 at 0, 3, ..., 507
    for (const auto& call : calls) {
        EXPECT_LE(call.targetPosition, 510);
    }
}

TEST(MandarinG2PTests, LooksLikeHanziByItsBlocks) {
    for (const std::string text : {"中", "a㐀", "豈", "𠀀", "𰀀", "〇", "x\u9FFFy"}) {
        EXPECT_TRUE(MandarinG2P::looksLikeHanzi(text)) << text;
    }
    for (const std::string text : {"", "abc", "ㄅ", "あ", "\u3006", "\U0002FA20", "\xE4\xB8"}) {
        EXPECT_FALSE(MandarinG2P::looksLikeHanzi(text)) << text;
    }
}

}  // namespace
