// The LuxTTS lexicon and auxiliary table: what loading keeps and refuses, lookup, and the word
// operations over a small lexicon and table written by the test.

#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsG2p.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/RawDeflate.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/EngineResources.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"
#include "TestSupport/Failures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace sonavex::tests {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using testsupport::failureOf;

// Seventeen lines give 14 entries: the line without a tab and the blank line are dropped, and the
// second "twice" replaces the first. A line ends at its newline alone, so the carriage return of
// the last line stays in its value. Tests below count on these exact numbers, so a line added here
// changes the expected sizes.
const std::string luxG2pLexicon =
    "cat\tkˈæt\n"
    "buzz\tbˈʌz\n"
    "dog\tdˈɔɡ\n"
    "phone\tfˈoʊn\n"
    "donald\tdˈɑnəld\n"
    "reader\tɹˈidɚ\n"
    "file\tfˈaɪl\n"
    "it's\tɪts\n"
    "Polish\tpˈoʊlɪʃ\n"
    "polish\tpˈɑlɪʃ\n"
    "empty\t\n"
    "notab\n"
    "\n"
    "the\tðə\t\tðə\tði\t\t\t\tignored\n"
    "twice\tfirst\n"
    "twice\tsecond\n"
    "cr\tkɹ\r\n";

// Well-formed values sit beside ones of the wrong type: a number for "final", text for "flags",
// numbers for "noun" and "q". Such a value costs its own field or key and the rest of the table
// still loads, whereas a whole section of the wrong type is refused. "us" stands in both "allcaps"
// and "abbrev" on purpose.
const std::string luxG2pAux = R"({
  "phrases": {
    "of course": {"mid": "əv kˈɔɹs", "r": "ɔv", "final": 5, "flags": ["$atend"]},
    "a lot of things": {"mid": "x", "flags": "not a list"},
    "  spaced   out ": {"mid": "y"}
  },
  "homographs": {"read": {"past": "ɹˈɛd", "verb": "ɹˈid", "noun": 3}},
  "flag_set": {"verbf": ["to"], "pause": ["and"], "brk": ["but"],
               "allcaps": ["nasa", "us"], "abbrev": ["us"]},
  "letters": {"a": "ˈeɪ", "b": "bˈi", "c": "sˈi", "x": "ˈɛks", "i": "ˈaɪ", "m": "ˈɛm",
              "l": "ˈɛl", "n": "ˈɛn", "s": "ˈɛs", "q": 7}
})";

class LuxTtsG2pTest : public ::testing::Test {
  protected:
    // Takes the lexicon as the raw bytes of the file, so a test can pass damaged data. Both files
    // must be on disk before the constructor reads them, and a second call in the same test
    // overwrites the first call's files.
    LuxTtsG2p load(const std::string& lexiconBytes, const std::string& auxText) {
        platform::files::writeAtomically(lexiconFile(), lexiconBytes);
        platform::files::writeAtomically(auxFile(), auxText);
        return LuxTtsG2p(lexiconFile(), auxFile());
    }
    // Compresses the text first, since the loader expects a raw DEFLATE stream; use this for
    // readable lexicons and load() for broken ones.
    LuxTtsG2p loadText(const std::string& lexiconText, const std::string& auxText = luxG2pAux) {
        return load(platform::coding::rawDeflated(lexiconText), auxText);
    }
    // This name and the one below are those fromInstalledResources() finds in the resource folder,
    // so changing either breaks the test that loads that way.
    std::filesystem::path lexiconFile() const {
        return folder.path() / "luxtts_en_us_lexicon.tsv.zz";
    }
    std::filesystem::path auxFile() const { return folder.path() / "luxtts_en_us_g2p_aux.json"; }

    testsupport::TemporaryDirectory folder;
};

TEST_F(LuxTtsG2pTest, KeepsTheLexiconFieldsAsWritten) {
    const LuxTtsG2p g2p = loadText(luxG2pLexicon);
    EXPECT_EQ(g2p.entries().size(), 14u);
    EXPECT_FALSE(g2p.entries().contains("notab"));
    // An empty pronunciation is kept as an empty string, unlike the optional columns below, where
    // an empty field reads as no value.
    EXPECT_EQ(g2p.entries().at("empty").mid(), "");
    EXPECT_EQ(g2p.entries().at("twice").mid(), "second");
    EXPECT_EQ(g2p.entries().at("cr").mid(), "kɹ\r");
    // The columns after the word are positional: mid "ðə", an empty final, unstr "ðə", vowel "ði",
    // then three empty ones for pause, start and rvar. The text after those is a surplus column
    // and is ignored.
    const LuxTtsG2p::Row& the = g2p.entries().at("the");
    EXPECT_EQ(the.mid(), "ðə");
    EXPECT_EQ(the.final(), std::nullopt);
    EXPECT_EQ(the.unstr(), "ðə");
    EXPECT_EQ(the.vowel(), "ði");
    EXPECT_EQ(the.pause(), std::nullopt);
    EXPECT_EQ(the.start(), std::nullopt);
    EXPECT_EQ(the.rvar(), std::nullopt);
    // Every word is visited once, with the row a lookup finds.
    std::size_t visited = 0;
    g2p.entries().forEach([&](std::string_view word, const LuxTtsG2p::Row& row) {
        ++visited;
        EXPECT_EQ(g2p.entries().at(word).mid(), row.mid()) << word;
    });
    EXPECT_EQ(visited, 14u);
    EXPECT_THROW(g2p.entries().at("notab"), std::out_of_range);
}

TEST_F(LuxTtsG2pTest, ReadsTheAuxiliaryTable) {
    const LuxTtsG2p g2p = loadText(luxG2pLexicon);
    const LuxTtsG2p::PhraseEntry& ofCourse = g2p.phrases().at("of course");
    EXPECT_EQ(ofCourse.mid, "əv kˈɔɹs");
    EXPECT_EQ(ofCourse.rvar, "ɔv");
    // The table has the number 5 here, which counts as absent instead of failing the load.
    EXPECT_EQ(ofCourse.final, std::nullopt);
    EXPECT_TRUE(ofCourse.atEndOnly);
    EXPECT_FALSE(g2p.phrases().at("a lot of things").atEndOnly);
    // The key keeps its spaces exactly as written; nothing trims or collapses them.
    EXPECT_TRUE(g2p.phrases().contains("  spaced   out "));
    // The length is counted in words: "a lot of things" has 4. The spaced key counts as 2, because
    // the empty pieces between its repeated spaces are not words; counting them would make it the
    // longest.
    EXPECT_EQ(g2p.maxPhraseLength(), 4u);
    EXPECT_EQ(g2p.homographs().at("read").at("past"), "ɹˈɛd");
    EXPECT_FALSE(g2p.homographs().at("read").contains("noun"));
    EXPECT_THAT(g2p.verbf(), UnorderedElementsAre("to"));
    EXPECT_TRUE(g2p.verbsf().empty());
    EXPECT_TRUE(g2p.pastf().empty());
    // The "pause" and "brk" lists are merged into one set.
    EXPECT_THAT(g2p.pauseWords(), UnorderedElementsAre("and", "but"));
    // "us" is missing because a word that is also listed under "abbrev" is taken out of the
    // all-caps set.
    EXPECT_THAT(g2p.allcapsWords(), UnorderedElementsAre("nasa"));
    EXPECT_EQ(g2p.letters().size(), 9u);
    EXPECT_FALSE(g2p.letters().contains("q"));
}

TEST_F(LuxTtsG2pTest, RefusesMalformedResourcesWithTheirMessages) {
    const std::string lexicon = platform::coding::rawDeflated(luxG2pLexicon);
    // The lexicon is valid in these cases, so the failure can come from the table alone. A missing
    // section and a section of the wrong type give the same message.
    const std::vector<std::pair<std::string, std::string>> auxCases = {
        {"[]", "not an object"},
        {R"({"phrases": {}, "homographs": {}, "flag_set": {}})", "no letters"},
        {R"({"phrases": [], "homographs": {}, "flag_set": {}, "letters": {}})", "phrases list"},
        {R"({"phrases": {}, "homographs": {}, "flag_set": {}, "letters": "abc"})", "letters text"},
        {R"({"phrases": {}, "homographs": 1, "flag_set": {}, "letters": {}})", "homographs number"},
    };
    for (const auto& [aux, name] : auxCases) {
        EXPECT_EQ(failureOf<LuxTtsError>([&] { load(lexicon, aux); }),
                  LuxTtsError::tokenizerFailed("malformed G2P aux JSON"))
            << name;
    }
    // Here the table is valid and the bytes are at fault. Half of a good stream must fail too, so
    // a cut-off file is not taken for a shorter lexicon.
    const std::vector<std::pair<std::string, std::string>> lexiconCases = {
        {"plain text, not DEFLATE", "not DEFLATE"},
        {lexicon.substr(0, lexicon.size() / 2), "truncated"},
        {"", "empty"},
    };
    for (const auto& [bytes, name] : lexiconCases) {
        const LuxTtsError error = failureOf<LuxTtsError>([&] { load(bytes, luxG2pAux); });
        EXPECT_EQ(error.errorCase(), LuxTtsError::Case::tokenizerFailed) << name;
        EXPECT_THAT(error.values(), ElementsAre(StartsWith("cannot decompress lexicon: "))) << name;
    }
    // In UTF-8 the byte E9 opens a three-byte sequence, and the tab after it cannot continue one.
    // The bytes decompress correctly, so this reaches the check that follows decompression.
    EXPECT_EQ(failureOf<LuxTtsError>([&] { loadText("caf\xE9\tx\n"); }),
              LuxTtsError::tokenizerFailed("lexicon is not UTF-8"));
    // The JSON parser's own errors and read errors pass unchanged.
    EXPECT_THROW(load(lexicon, "{"), platform::json::Error);
    EXPECT_THROW(LuxTtsG2p(folder.path() / "absent.zz", auxFile()), std::exception);
}

TEST_F(LuxTtsG2pTest, FindsTheInstalledResourcesOrSaysTheyAreMissing) {
    // The location is shared state that outlives the fixture, so the test resets it at the end;
    // otherwise later tests would look in a temporary folder that is gone.
    EngineResources::setLocation(folder.path());
    EXPECT_EQ(failureOf<LuxTtsError>([] { LuxTtsG2p::fromInstalledResources(); }),
              LuxTtsError::tokenizerFailed("bundled G2P resources missing"));
    // Called for the files it writes, not for the object it returns. The earlier failure is not
    // remembered, so the next attempt succeeds.
    loadText(luxG2pLexicon);
    EXPECT_EQ(LuxTtsG2p::fromInstalledResources().entries().size(), 14u);
    EngineResources::setLocation(std::nullopt);
}

TEST_F(LuxTtsG2pTest, LoadsALexiconOfTheShippedSize) {
    std::string lexicon;
    for (int i = 0; i < 140'000; ++i) {
        lexicon += "word" + std::to_string(i) + "\twˈɝd\n";
    }
    const LuxTtsG2p g2p = loadText(lexicon);
    EXPECT_EQ(g2p.entries().size(), 140'000u);
    // A step of 997 samples 141 rows spread over the whole range. The upper-case query has no
    // exact match, so each lookup also goes through the lower-case fallback.
    for (int i = 0; i < 140'000; i += 997) {
        const auto row = g2p.lookup("WORD" + std::to_string(i));
        ASSERT_TRUE(row.has_value()) << i;
        EXPECT_EQ(row->mid(), "wˈɝd");
    }
    // One past the last generated word, 139999, so a search that runs off the end would show here.
    EXPECT_FALSE(g2p.lookup("word140000").has_value());
}

TEST_F(LuxTtsG2pTest, LooksUpAsWrittenThenInLowerCase) {
    const LuxTtsG2p g2p = loadText(luxG2pLexicon);
    // "Polish" matches as written and never reaches the lower-case row, while "POLISH" has no row
    // of its own and falls back to "polish". The curly apostrophe of "it’s" is matched to the
    // straight one in the lexicon.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Cat", "kˈæt"},
        {"Polish", "pˈoʊlɪʃ"},
        {"POLISH", "pˈɑlɪʃ"},
        {"it’s", "ɪts"},
        {"zebra", std::nullopt},
        {"", std::nullopt},
        // A word ends at its line's first tab.
        {"the\tðə", std::nullopt},
    };
    for (const auto& [word, expected] : cases) {
        const auto row = g2p.lookup(word);
        EXPECT_EQ(row ? std::optional(row->mid()) : std::nullopt, expected) << word;
    }
}

TEST(LuxTtsG2pWordsTest, AddsSuffixesStressAndFirstPhones) {
    // The ending follows the last phone: "s" after the voiceless t, "z" after the voiced ɡ, and
    // "ɪz" after sibilants such as z and ʃ. An empty pronunciation stays empty and does not become
    // a bare suffix.
    const std::vector<std::pair<std::string, std::string>> suffixCases = {
        {"kˈæt", "kˈæts"}, {"bˈʌz", "bˈʌzɪz"}, {"dˈɔɡ", "dˈɔɡz"}, {"fˈɪʃ", "fˈɪʃɪz"}, {"", ""},
    };
    for (const auto& [pronunciation, expected] : suffixCases) {
        EXPECT_EQ(LuxTtsG2p::suffixS(pronunciation), expected) << pronunciation;
    }
    // An existing stress mark is replaced where it stands, so "bˌi" becomes "bˈi" with the mark
    // still after the b. A name without a mark gets it in front, and an empty name becomes the
    // mark alone.
    EXPECT_EQ(LuxTtsG2p::letterNameWithStress("ˈeɪ", "ˌ"), "ˌeɪ");
    EXPECT_EQ(LuxTtsG2p::letterNameWithStress("bˌi", "ˈ"), "bˈi");
    EXPECT_EQ(LuxTtsG2p::letterNameWithStress("ʃ", "ˈ"), "ˈʃ");
    EXPECT_EQ(LuxTtsG2p::letterNameWithStress("", "ˈ"), "ˈ");
    // Leading stress marks are skipped, and the result is a whole code point, not a byte, as æ
    // takes two bytes in UTF-8. Marks with nothing after them give no phone.
    EXPECT_EQ(LuxTtsG2p::firstPhone("ˈˌæb"), U'æ');
    EXPECT_EQ(LuxTtsG2p::firstPhone("ˈ"), std::nullopt);
}

TEST(LuxTtsG2pWordsTest, SplitsWordsAtChangesOfCase) {
    // In a run of capitals the last one belongs to the next word when a small letter follows, so
    // "XMLFile" splits before the F. An apostrophe stays with the letters before it, while a
    // hyphen becomes a part of its own.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"iPhone", {"i", "Phone"}}, {"XMLFileReader", {"XML", "File", "Reader"}},
        {"O'Neil", {"O'", "Neil"}}, {"McDonald's", {"Mc", "Donald's"}},
        {"abc", {"abc"}},           {"ABC", {"ABC"}},
        {"a-B", {"a", "-", "B"}},   {"", {}},
    };
    for (const auto& [word, parts] : cases) {
        EXPECT_EQ(LuxTtsG2p::camelParts(word), parts) << word;
    }
}

TEST(LuxTtsG2pWordsTest, ReducesTokensToTheirFlagWords) {
    // Irregular contractions need their own answers: cutting "n't" from "won't" or "Can't" would
    // leave "wo" and "ca". For "'ll", "'ve" and "'s" the result is the contracted verb, not the
    // word before it. Only the capital "I" gives "i"; a small one gives nothing.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"won't", "will"},   {"Can't", "can"},  {"shan’t", "shall"}, {"isn't", "is"},
        {"they'll", "will"}, {"we've", "have"}, {"it's", "is"},      {"i", std::nullopt},
        {"I", "i"},          {"Run", "run"},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(LuxTtsG2p::flagWord(token), expected) << token;
    }
}

TEST_F(LuxTtsG2pTest, SpellsAndPronouncesWordsMissingFromTheLexicon) {
    const LuxTtsG2p g2p = loadText(luxG2pLexicon);
    // The last letter takes the primary stress and those before it the secondary. Digits are
    // skipped without taking that place, so in "a1b" the b is last. The letter z has no name in
    // the table but still counts as the last one, which leaves a lone stress mark.
    const std::vector<std::pair<std::string, std::string>> spellCases = {
        {"ABC", "ˌeɪbˌisˈi"}, {"a1b", "ˌeɪbˈi"}, {"abz", "ˌeɪbˌiˈ"}, {"123", ""}, {"", ""},
    };
    for (const auto& [word, expected] : spellCases) {
        EXPECT_EQ(g2p.spellLetters(word), expected) << word;
    }
    // Possessives and plurals look up the stem and add the suffix. Mixed-case words are split,
    // each part is looked up or spelled, and the results are joined with spaces: "McDonald's"
    // gives "Mc" spelled as two letters, then "donald" with a z after its voiced d.
    const std::vector<std::pair<std::string, std::string>> oovCases = {
        {"cat's", "kˈæts"},
        {"buzz’s", "bˈʌzɪz"},
        {"cats'", "kˈæts"},
        {"Dogs", "dˈɔɡz"},
        {"NBA", "ˌɛnbˌiˈeɪ"},
        {"x", "ˈɛks"},
        {"iPhone", "ˈaɪ fˈoʊn"},
        {"XMLFileReader", "ˌɛksˌɛmˈɛl fˈaɪl ɹˈidɚ"},
        {"McDonald's", "ˌɛmsˈi dˈɑnəldz"},
    };
    for (const auto& [word, expected] : oovCases) {
        EXPECT_EQ(g2p.oovPron(word), expected) << word;
    }
}

}  // namespace
}  // namespace sonavex::tests
