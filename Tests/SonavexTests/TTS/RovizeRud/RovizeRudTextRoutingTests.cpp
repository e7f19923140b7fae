// The Kokoro text routes: the checks they apply (output without a letter, text that already is
// Kokoro IPA) and the route of each variant through a manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudTextRouting.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "SonavexTestSupport/MandarinPinyinDictFiles.h"
#include "SonavexTestSupport/MecabDictionaryFiles.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudSpeakingFixture.h"

using namespace sonavex;
namespace routing = sonavex::RovizeRudTextRouting;

TEST(RovizeRudTextRoutingTest, OutputWithoutALetterNamesTheCallersText) {
    EXPECT_EQ(routing::nonEmpty("ˈola", "hola"), "ˈola");
    EXPECT_EQ(routing::nonEmpty("... ʃ", "x"), "... ʃ");
    for (const std::string phonemes : {"", " ", "…, 12", "—\u0301"}) {
        SCOPED_TRACE(phonemes);
        EXPECT_EQ(rovizeRudFailureOf([&] { routing::nonEmpty(phonemes, "42 €"); }),
                  RovizeRudError::inputProcessingFailed("G2P produced no phonemes for '42 €'."));
    }
}

TEST(RovizeRudTextRoutingTest, PrecomputedIPAIsTheTabledRangesOnly) {
    struct Row {
        std::string text;
        bool ipa;
    };
    const std::vector<Row> rows{
        {"", true},
        {"koɲɲiʨiwa, ɕekai!", true},
        {"«ʔa» ‹b› — ~", true},
        {"ɑ\u0303 ᴀ ᶿ", true},  // combining mark, phonetic extensions
        {"À ÿ Ͽ", true},
        {"a1", false},
        {"a\tb", false},
        {"a\nb", false},
        {"こんにちは", false},
        {"日本", false},
        {"ab\u00BF", false},  // ¿ lies below U+00C0
        {"a\u0400", false},   // Cyrillic
        {"a\u2028", false},   // line separator, past U+2027
        {"\xff", false},      // ill-formed UTF-8 reads as U+FFFD
        {"a\U0001F600", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(routing::looksLikePrecomputedJapaneseIPA(row.text), row.ipa);
    }
}

namespace sonavex::tests {
namespace {

namespace fs = std::filesystem;

// Each variant's route over the loopback hub: the Japanese dictionary written into the
// repository's front-end folder, the French lexicon on the hub, no Spanish lexicon.
class RovizeRudTextRoutesTest : public RovizeRudSpeakingFixture {
  protected:
    RovizeRudTextRoutesTest() {
        const fs::path japanese = models() / "kokoro-82m-coreml/ANE-ja/g2p";
        platform::files::createDirectory(japanese, true);
        testsupport::mecab::writeMecabDictionary(japanese,
                                                 testsupport::mecab::smallJapaneseDictionary());
        platform::files::writeAtomically(japanese / "ja_words.txt", "x\n");
        const fs::path mandarin = models() / "kokoro-82m-coreml/ANE-zh/g2p";
        platform::files::createDirectory(mandarin, true);
        platform::files::writeAtomically(
            mandarin / "pinyin_single.bin",
            testsupport::mandarin::pinyinSinglesBytes({{U'三', {"sān"}}, {U'好', {"hǎo"}}}));
        platform::files::writeAtomically(mandarin / "pinyin_phrases.bin",
                                         testsupport::mandarin::pinyinPhrasesBytes({}));
        publish("fr_lexicon_cache.json",
                R"({"lower": {"deux": ["dø"], "chats": ["ʃa"], "noir": ["nwaʁ"]}})");
    }
};

TEST_F(RovizeRudTextRoutesTest, EachVariantReadsItsOwnWay) {
    struct Row {
        RovizeRudVariant variant;
        std::string text;
        std::optional<std::string> normalizedText;
        std::string phonemes;
    };
    const std::vector<Row> rows{
        // Text that already is IPA passes through; kana, digits and line breaks do not.
        {RovizeRudVariant::japanese, "Hello there.", std::nullopt, "Hello there."},
        {RovizeRudVariant::japanese, "ɕekai", std::nullopt, "ɕekai"},
        {RovizeRudVariant::japanese, "東京 都は", "東京 都は", "toɯkʲoɯ to ha"},
        {RovizeRudVariant::japanese, "都は\nab", "都は\nab", "to ha ab"},
        // Text without Hanzi or digits passes through, the empty text included.
        {RovizeRudVariant::mandarin, "ni hao", std::nullopt, "ni hao"},
        {RovizeRudVariant::mandarin, "", std::nullopt, ""},
        // Digits become Hanzi numerals, which the Mandarin front end reads; Hanzi are read as
        // they are.
        {RovizeRudVariant::mandarin, "3", "三", *MandarinBopomofoMap::encode("san", 1, false)},
        {RovizeRudVariant::mandarin, "好", "好", *MandarinBopomofoMap::encode("hao", 3, false)},
        // Numbers are read before the front ends.
        {RovizeRudVariant::french, "2 chats noir", "deux chats noir", "dˈø ʃˈa nwˈaʁ"},
        {RovizeRudVariant::spanish, "2", "dos",
         SpanishG2P::phonemize("dos", RovizeRudLexicon::empty())},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto speaker = manager(row.variant);
        const auto result = speaker.resolveFrontend(row.text);
        EXPECT_EQ(result.normalizedText, row.normalizedText);
        EXPECT_EQ(result.phonemes, row.phonemes);
        EXPECT_EQ(speaker.phonemes(row.text), row.phonemes);
    }
}

TEST_F(RovizeRudTextRoutesTest, NumbersBeyondTheWordsReachTheFrontEndsReadDigitByDigit) {
    std::string threes;
    std::string sanPhonemes;
    for (int index = 0; index < 20; ++index) {
        threes += "三";
        sanPhonemes += *MandarinBopomofoMap::encode("san", 1, false);
    }
    std::string twos = "dos";
    std::string deux = "deux";
    for (int index = 1; index < 19; ++index) {
        twos += " dos";
        deux += " deux";
    }
    struct Row {
        RovizeRudVariant variant;
        std::string text;
        std::string normalizedText;
        std::string phonemes;
    };
    const std::vector<Row> rows{
        // Twenty digits: before, they passed through as the phoneme string itself.
        {RovizeRudVariant::mandarin, "33333333333333333333", threes, sanPhonemes},
        // Nineteen digits: before, spaced-out digits that the front ends drop.
        {RovizeRudVariant::spanish, "2.222.222.222.222.222.222", twos,
         SpanishG2P::phonemize(twos, RovizeRudLexicon::empty())},
        {RovizeRudVariant::french, "2 222 222 222 222 222 222", deux,
         "dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø dˈø"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto speaker = manager(row.variant);
        const auto result = speaker.resolveFrontend(row.text);
        EXPECT_EQ(result.normalizedText, row.normalizedText);
        EXPECT_EQ(result.phonemes, row.phonemes);
    }
}

TEST_F(RovizeRudTextRoutesTest, FrontEndFailuresReachTheCaller) {
    struct Row {
        RovizeRudVariant variant;
        std::string text;
        std::string message;
    };
    const std::vector<Row> rows{
        // Output without a letter names the text as the caller gave it.
        {RovizeRudVariant::spanish, "¿?", "G2P produced no phonemes for '¿?'."},
        {RovizeRudVariant::french, "?!", "G2P produced no phonemes for '?!'."},
        // The empty text goes through the Japanese front end, which refuses it.
        {RovizeRudVariant::japanese, "", "Japanese G2P received empty text."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto speaker = manager(row.variant);
        EXPECT_EQ(
            rovizeRudFailureOf([&] { speaker.synthesizeDetailed(row.text, std::nullopt, 1.0f); }),
            RovizeRudError::inputProcessingFailed(row.message));
    }
}

TEST_F(RovizeRudTextRoutesTest, InitializeWarmsTheFrontEndOfEachVariant) {
    const auto requestsFor = [&](std::string_view part) {
        const auto paths = requestPaths();
        return std::count_if(paths.begin(), paths.end(), [&](const std::string& path) {
            return path.find(part) != std::string::npos;
        });
    };
    // Mandarin and Japanese build nothing ahead.
    manager(RovizeRudVariant::mandarin).initialize();
    manager(RovizeRudVariant::japanese).initialize();
    EXPECT_EQ(requestsFor("pinyin"), 0);
    EXPECT_EQ(requestsFor("assets"), 0);

    // Spanish asks for its lexicon once, and backs off when it is not there.
    auto spanish = manager(RovizeRudVariant::spanish);
    spanish.initialize();
    EXPECT_EQ(requestsFor("es_lexicon_cache.json"), 1);
    EXPECT_EQ(logged("RovizeRudModelStore").back().rfind("Spanish lexicon unavailable (", 0), 0u);
    spanish.phonemes("hola");
    EXPECT_EQ(requestsFor("es_lexicon_cache.json"), 1);

    // French builds its front end, then fetches the multilingual model, which is not there.
    auto french = manager(RovizeRudVariant::french);
    EXPECT_ANY_THROW(french.initialize());
    EXPECT_TRUE(wasLogged("RovizeRudModelStore", "Loaded French G2P (3 lexicon entries)"));
    EXPECT_GT(requestsFor("Multilingual"), 0);
    unpublish("fr_lexicon_cache.json");
    fs::remove(defaultModels() / "kokoro/fr_lexicon_cache.json");
    EXPECT_ANY_THROW(manager(RovizeRudVariant::french).initialize());
}

TEST_F(RovizeRudTextRoutesTest, TheMandarinLexiconReachesTheFrontEndBuiltOrNot) {
    auto speaker = manager(RovizeRudVariant::mandarin);
    const auto reading = [](const char* pinyin) {
        return MandarinCustomLexicon(MandarinCustomLexicon::TokenStrings{{"好", {pinyin}}});
    };
    speaker.setMandarinCustomLexicon(reading("hao1"));
    EXPECT_EQ(speaker.phonemes("好"), *MandarinBopomofoMap::encode("hao", 1, false));
    speaker.setMandarinCustomLexicon(reading("hao4"));
    EXPECT_EQ(speaker.phonemes("好"), *MandarinBopomofoMap::encode("hao", 4, false));
    // It outlives clean-up.
    speaker.cleanup();
    EXPECT_EQ(speaker.phonemes("好"), *MandarinBopomofoMap::encode("hao", 4, false));
}

TEST_F(RovizeRudTextRoutesTest, EmptyMandarinTextRunsAsTheBoundaryIdsAlone) {
    auto speaker = manager(RovizeRudVariant::mandarin);
    const auto result = speaker.synthesizeDetailed("", std::nullopt, 1.0f);
    EXPECT_EQ(result.inputIds, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(result.phonemes, "");
    expectAudio(result.samples, chunkAudio(0));
}

}  // namespace
}  // namespace sonavex::tests
