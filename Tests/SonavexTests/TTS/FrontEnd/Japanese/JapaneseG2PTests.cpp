// The Japanese front end from a folder of assets: its word list, its two failures, and text of
// every odd kind.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseG2P.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::JapaneseG2P;
using sonavex::RovizeRudError;

namespace {

// A folder with the small dictionary and "ja_words.txt" holding the given bytes, or none.
std::unique_ptr<testsupport::TemporaryDirectory> assets(std::optional<std::string> words) {
    // Held by pointer so the caller owns the folder and keeps it on disk for as long as its test
    // runs.
    auto folder = std::make_unique<testsupport::TemporaryDirectory>();
    testsupport::mecab::writeMecabDictionary(folder->path(),
                                             testsupport::mecab::smallJapaneseDictionary());
    // No value leaves the file out altogether, while an empty string writes an empty list, which
    // is a valid one.
    if (words) {
        folder->write("ja_words.txt", *words);
    }
    return folder;
}

}  // namespace

TEST(JapaneseG2PTest, PhonemizesTextAndMergesTheListedWords) {
    // The text cuts into 都 and は unless the list joins them, so "toha" proves that the entry was
    // read. The rows vary what surrounds it: Unicode line breaks as well as ASCII ones end an
    // entry, blanks around it are trimmed, the ideographic space included, and a leading byte
    // order mark is ignored. A blank inside an entry is kept, so "都 は" does not match 都は.
    const struct {
        std::string words;
        std::string text;
        std::string phonemes;
    } cases[] = {
        {"", "東京 都は", "toɯkʲoɯ to ha"},       {"都は\n", "東京 都は", "toɯkʲoɯ toha"},
        {"x\r\n \t都は\u3000\r", "都は", "toha"}, {"x\v都は\fy", "都は", "toha"},
        {"x\u0085都は\u2028y", "都は", "toha"},   {"x\u2029都は", "都は", "toha"},
        {"\xEF\xBB\xBF都は", "都は", "toha"},     {"都 は\n", "都は", "to ha"},
    };
    for (const auto& c : cases) {
        const auto folder = assets(c.words);
        JapaneseG2P g2p(folder->path());
        EXPECT_EQ(g2p.phonemize(c.text), c.phonemes) << c.words;
    }
}

TEST(JapaneseG2PTest, FailsOnBlankTextAndOnTextWithNothingToSay) {
    const auto folder = assets("");
    JapaneseG2P g2p(folder->path());
    // Blank text and text without sounds fail with different messages. The second quotes the text
    // as it was given, so " 猫 " keeps its outer blanks.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "Japanese G2P received empty text."},
        {"   ", "Japanese G2P received empty text."},
        {"\n", "Japanese G2P received empty text."},
        {"\u3000\t", "Japanese G2P received empty text."},
        {" 猫 ", "Japanese G2P produced no phonemes for ' 猫 '."},
        {"\U0001F600", "Japanese G2P produced no phonemes for '\U0001F600'."},
    };
    for (const auto& c : cases) {
        const auto failure = rovizeRudFailureOf([&] { g2p.phonemize(c.text); });
        // Stops the test before the failure is dereferenced below, should nothing have been
        // thrown.
        ASSERT_TRUE(failure) << c.text;
        EXPECT_EQ(*failure, RovizeRudError::inputProcessingFailed(c.message));
    }
}

TEST(JapaneseG2PTest, NeedsAReadableWordListBesideTheDictionary) {
    const auto missing = assets(std::nullopt);
    EXPECT_ANY_THROW(JapaneseG2P{missing->path()});
    const auto notUTF8 = assets("都は\n\xFF\xFE\n");
    EXPECT_ANY_THROW(JapaneseG2P{notUTF8->path()});
    const auto damaged = assets("");
    // Three bytes cannot hold even the two 16-bit sizes that open a MeCab matrix.bin. The word
    // list is present here, so the error can only come from the dictionary.
    testsupport::mecab::writeFileBytes(damaged->path() / "matrix.bin",
                                       std::vector<std::byte>(3, std::byte{0}));
    const auto failure = rovizeRudFailureOf([&] { JapaneseG2P{damaged->path()}; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, RovizeRudError::modelNotLoaded("MeCab matrix.bin is truncated"));
}

TEST(JapaneseG2PTest, GivesTheTokenizersWordsOfTheTextAsGiven) {
    const auto folder = assets("");
    JapaneseG2P g2p(folder->path());
    // The words come from the raw text: the digit stays "1" instead of being spelled out as
    // phonemize would have it, and the leading blank yields no word.
    const auto words = g2p.tokens(" 東京1");
    ASSERT_EQ(words.size(), 2U);
    EXPECT_EQ(words[0].surface, "東京");
    EXPECT_EQ(words[1].surface, "1");
}

TEST(JapaneseG2PTest, NeverCrashesOnOddText) {
    const auto folder = assets("都は\n");
    JapaneseG2P g2p(folder->path());
    // Mixes great length, characters beyond the basic plane, stacked combining marks, control
    // characters and broken UTF-8, such as a three-byte sequence cut short before 都.
    const std::string texts[] = {
        std::string(1'000'000, 'a'),
        std::string(300'000, 'x') + "東京",
        "\U00020000\U0001F600\U0001F468\u200D\U0001F469",
        "か\u3099\u0301\u0308都",
        "\x01\x02\x1B\x7F都",
        "\xFF\xC0\xAF\xE3\x81都",
        "〜～ｶﾞ１,０００．５ー々ゝゞっ",
    };
    // One object takes the texts in turn, so a failure on one must leave it usable for the next.
    // Phonemizing may either give sounds or report that the input could not be processed; another
    // error fails the test. The call to tokens stands outside the try block, so it has to accept
    // even the texts that phonemize refuses.
    for (const std::string& text : texts) {
        try {
            EXPECT_FALSE(g2p.phonemize(text).empty());
        } catch (const RovizeRudError& error) {
            EXPECT_EQ(error.errorCase(), RovizeRudError::Case::inputProcessingFailed);
        }
        (void)g2p.tokens(text);
    }
}
