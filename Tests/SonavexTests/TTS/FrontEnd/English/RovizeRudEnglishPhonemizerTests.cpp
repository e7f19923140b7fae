// The Kokoro English phonemizer on small lexicon tables, with a fallback that records what it
// was asked, and the English road end to end over the neural model's stand-ins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishKeyRules.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishWordSplitter.h"
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTests/TTS/RovizeRud/RovizeRudFailure.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TemporaryDirectory.h"

using sonavex::PronunciationLexicon;
using sonavex::RovizeRudEnglishPhonemizer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Passed to `capture.messages` so the log checks compare the lines of this one category and ignore
// whatever else gets logged meanwhile.
constexpr std::string_view category = "RovizeRudEnglishPhonemizer";

// The fallback's answer for every key, and the keys it was asked for.
struct RecordingFallback {
    // The four outcomes a fallback can have: a token list, no answer, an answer without tokens,
    // and an exception. The phonemizer treats the middle two differently from a resolved word, and
    // the last one ends the call.
    enum class Answer { tokens, nothing, emptyList, throws };
    Answer answer = Answer::tokens;
    std::vector<std::string> keys;

    // The returned function captures `this`, so the recorder must outlive it. `answer` is read at
    // call time, which lets a test change it between calls on the same recorder, and `keys` grows
    // across calls until a test clears it.
    RovizeRudEnglishPhonemizer::Fallback function() {
        return [this](const std::string& key) -> std::optional<std::vector<std::string>> {
            // Recorded before the switch, so a key whose answer is to throw is still noted.
            keys.push_back(key);
            switch (answer) {
                case Answer::tokens:
                    // The brackets make fallback words visible in the joined output: "zork" comes
                    // back as `<zork>`, while a word from a table has none.
                    return std::vector<std::string>{"<", key, ">"};
                case Answer::nothing:
                    return std::nullopt;
                case Answer::emptyList:
                    return std::vector<std::string>{};
                case Answer::throws:
                    throw std::runtime_error("model exploded");
            }
            return std::nullopt;
        };
    }
};

// Keys are lower-case and keep apostrophes and hyphens. "blank" is present without tokens, which
// is a different case from being absent. "mother", "in" and "law" have no entries of their own, so
// a resolved "mother-in-law" must come from the whole entry.
std::shared_ptr<const PronunciationLexicon> lowerTable() {
    return std::make_shared<const PronunciationLexicon>(PronunciationLexicon{
        {"hello", {"h", "ə", "l", "ˈO"}},
        {"world", {"w", "ˈɜ", "ɹ", "l", "d"}},
        {"don't", {"d", "ˈO", "n", "t"}},
        {"'twas", {"t", "w", "ʌ", "z"}},
        {"us", {"ʌ", "s"}},
        {"cat", {"k", "æ", "t"}},
        {"fish", {"f", "ɪ", "ʃ"}},
        {"bee", {"b", "ˈi"}},
        {"well", {"w", "ɛ", "l"}},
        {"known", {"n", "O", "n"}},
        {"blank", {}},
        {"mother-in-law", {"m", "ʌ", "ð", "ə", "ɹ", "ɪ", "n", "l", "ɔ"}},
    });
}

// Holds the letter names needed to spell "US" and "NASA", and "Known" without tokens while the
// lower table has tokens for "known". Adding or removing a letter here changes which capitalised
// words can be spelled out.
std::shared_ptr<const PronunciationLexicon> caseSensitiveTable() {
    return std::make_shared<const PronunciationLexicon>(PronunciationLexicon{
        {"A", {"ˈA"}},
        {"I", {"ˈI"}},
        {"U", {"j", "ˈu"}},
        {"S", {"ˈɛ", "s"}},
        {"N", {"ˈɛ", "n"}},
        {"Known", {}},
    });
}

// By default no punctuation is allowed, so marks vanish from the output unless a test names them.
// The lower table is the same for each phonemizer built here; the other three inputs can be
// replaced.
RovizeRudEnglishPhonemizer phonemizer(
    RovizeRudEnglishPhonemizer::PunctuationSet punctuation = {},
    RovizeRudEnglishPhonemizer::CustomLexicon custom = {},
    std::shared_ptr<const PronunciationLexicon> caseSensitive = caseSensitiveTable()) {
    return RovizeRudEnglishPhonemizer(lowerTable(), std::move(caseSensitive), std::move(custom),
                                      std::move(punctuation));
}

}  // namespace

TEST(RovizeRudEnglishPhonemizerTest, AttachesAllowedPunctuationToTheWordBefore) {
    RecordingFallback fallback;
    // A mark with no word before it stands alone and is followed by a space, so with the
    // apostrophe allowed "'hello'" gives "' həlˈO'". The apostrophe of "'Twas" belongs to the word
    // and survives an empty punctuation set, and a curly apostrophe finds the same entry as a
    // straight one.
    const struct {
        RovizeRudEnglishPhonemizer::PunctuationSet punctuation;
        std::string text;
        std::string expected;
    } cases[] = {
        {{",", "!"}, "Hello, world!", "həlˈO, wˈɜɹld!"},
        {{}, "Hello, world!", "həlˈO wˈɜɹld"},
        {{"—"}, "— hello", "— həlˈO"},
        {{}, "don\u2019t", "dˈOnt"},
        {{}, "'Twas well", "twʌz wɛl"},
        {{"'"}, "'hello'", "' həlˈO'"},
        {{}, "'hello'", "həlˈO"},
        {{}, "  \n hello \t", "həlˈO"},
    };
    for (const auto& c : cases) {
        // The allowed punctuation is given at construction, so each case builds its own
        // phonemizer.
        EXPECT_EQ(phonemizer(c.punctuation).phonemize(c.text, fallback.function()), c.expected)
            << c.text;
    }
    EXPECT_THAT(fallback.keys, IsEmpty());
}

TEST(RovizeRudEnglishPhonemizerTest, FollowsTheResolutionOrder) {
    RecordingFallback fallback;
    // "Cat" matches as spelled and leaves "cat" to the lexicon, which gives "kæt". The lower-case
    // entry "fish" also answers for "Fish", so a custom entry is tried by exact spelling and by
    // lower-case form.
    const RovizeRudEnglishPhonemizer::CustomLexicon custom = {{"Cat", "KAT"}, {"fish", "FISH"}};
    const auto withCustom = phonemizer({}, custom);
    EXPECT_EQ(withCustom.phonemize("Cat cat Fish", fallback.function()), "KAT kæt FISH");

    const auto plain = phonemizer();
    // The possessive ending follows the stem's last sound: "s" after the t of "cat", "ᵻz" after
    // the ʃ of "fish", and "z" after the vowels of "bee" and "mother-in-law". "Hello-World" has no
    // entry as a whole, so its parts are looked up and joined with a space.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"US us", "jˈu ˈɛs ʌs"},    // letter names before the lexicon word
        {"NASA", "ˈɛn ˈA ˈɛs ˈA"},  // an initialism spelled from the single letters
        {"Hello-World", "həlˈO wˈɜɹld"},
        {"mother-in-law's", "mʌðəɹɪnlɔz"},
        {"cat's fish's bee's", "kæts fɪʃᵻz bˈiz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain.phonemize(c.text, fallback.function()), c.expected) << c.text;
    }
    EXPECT_THAT(fallback.keys, IsEmpty());
}

TEST(RovizeRudEnglishPhonemizerTest, EmptyCaseSensitiveEntryEndsTheLookup) {
    RecordingFallback fallback;
    // "Known" meets its entry without tokens and goes straight to the fallback under its
    // lower-case key, although the lower table could answer for "known". The second word, spelled
    // in lower case, does reach that table and gives "nOn".
    EXPECT_EQ(phonemizer().phonemize("Known known", fallback.function()), "<known> nOn");
    EXPECT_THAT(fallback.keys, ElementsAre("known"));
}

TEST(RovizeRudEnglishPhonemizerTest, WarnsWhenALetterNameOverrideCannotBeSpelled) {
    // Created before the call under test, because it has to be alive while the warning is logged.
    const platform::log::ScopedLogCapture capture;
    RecordingFallback fallback;
    // With "U" but no "S", the letter names for "US" cannot be completed. No partial spelling is
    // emitted: the word resolves as "us" from the lower table, and a warning is logged.
    const auto noLetters = phonemizer(
        {}, {},
        std::make_shared<const PronunciationLexicon>(PronunciationLexicon{{"U", {"j", "ˈu"}}}));
    EXPECT_EQ(noLetters.phonemize("US", fallback.function()), "ʌs");
    EXPECT_THAT(capture.messages(category),
                ElementsAre("Letter-name override 'US' unspellable (missing per-letter lexicon "
                            "entries); falling back to the bundled pronunciation"));
}

TEST(RovizeRudEnglishPhonemizerTest, AsksTheFallbackOnlyWhatNoTableHolds) {
    const platform::log::ScopedLogCapture capture;
    RecordingFallback fallback;
    const auto plain = phonemizer();
    // A possessive whose stem no table holds goes whole; its stem is never asked.
    EXPECT_EQ(plain.phonemize("john's", fallback.function()), "<john's>");
    // A compound part the fallback answers for.
    EXPECT_EQ(plain.phonemize("cat-zork", fallback.function()), "kæt <zork>");
    // Holds the keys of both calls above, in order. "cat" is missing because a table answered for
    // it.
    EXPECT_THAT(fallback.keys, ElementsAre("john's", "zork"));

    fallback.keys.clear();
    fallback.answer = RecordingFallback::Answer::nothing;
    // When "zork" gets no answer, the whole compound is asked under its key without the hyphen,
    // "catzork". That fails too, so the word is skipped, and the "kæt" already found for its first
    // part is not spoken.
    EXPECT_EQ(plain.phonemize("cat-zork hello", fallback.function()), "həlˈO");
    EXPECT_THAT(fallback.keys, ElementsAre("zork", "catzork"));
    EXPECT_THAT(capture.messages(category),
                ElementsAre("G2P returned nil for word 'zork' — skipping",
                            "G2P returned nil for word 'catzork' — skipping"));

    fallback.keys.clear();
    // Runs of hyphens have an empty key and are not allowed punctuation here, so they are dropped
    // without a question to the fallback.
    EXPECT_EQ(plain.phonemize("hello -- ---", fallback.function()), "həlˈO");
    EXPECT_THAT(fallback.keys, IsEmpty());
}

TEST(RovizeRudEnglishPhonemizerTest, ReportsEmptyUnresolvableAndFailingInput) {
    RecordingFallback fallback;
    fallback.answer = RecordingFallback::Answer::emptyList;
    const auto plain = phonemizer({"!"});
    // An empty string and one of white space alone must fail with the same message, before any
    // word is looked up.
    for (const char* blank : {"", " \t\n"}) {
        const auto failure =
            rovizeRudFailureOf([&] { plain.phonemize(blank, fallback.function()); });
        // The assertion guards the dereference below it; without a failure to inspect, the test
        // stops here.
        ASSERT_TRUE(failure);
        EXPECT_STREQ(failure->what(), "RovizeRud input processing failed: (empty input)");
    }
    // An answer without tokens leaves nothing to say, and a text that yields no phonemes is a
    // failure, not an empty result. The message quotes the input trimmed, 'zork' and not ' zork '.
    const auto nothing =
        rovizeRudFailureOf([&] { plain.phonemize(" zork ", fallback.function()); });
    ASSERT_TRUE(nothing);
    EXPECT_STREQ(nothing->what(),
                 "RovizeRud input processing failed: produced no phonemes for input 'zork'");

    const platform::log::ScopedLogCapture capture;
    fallback.answer = RecordingFallback::Answer::throws;
    // The fallback's own exception reaches the caller after being logged, and the phonemes already
    // found for "hello" are lost with it.
    EXPECT_THROW(plain.phonemize("hello zork world", fallback.function()), std::runtime_error);
    EXPECT_THAT(capture.messages(category),
                ElementsAre("G2P failed on word 'zork': model exploded"));
}

TEST(RovizeRudEnglishPhonemizerTest, EmptyTablesLeaveTheCustomLexiconAndTheFallback) {
    RecordingFallback fallback;
    // Null tables are accepted and act as empty ones. Without letter names "NASA" cannot be
    // spelled, so it reaches the fallback as "nasa".
    const RovizeRudEnglishPhonemizer bare(nullptr, nullptr, {{"hi", "HAI"}}, {});
    EXPECT_EQ(bare.phonemize("hi NASA", fallback.function()), "HAI <nasa>");
}

// The words the normalizer writes for percentages, money, signs, times, decimals and fractions
// all reach the lookups in order: none is taken for punctuation and dropped, as the signs were.
TEST(RovizeRudEnglishPhonemizerTest, KeepsTheWordsTheNormalizerWritesForAmounts) {
    RecordingFallback fallback;
    // With no tables and no custom entries each word has to go to the fallback, so the recorded
    // keys are exactly the words that survived splitting, in order. Repeats count: the two "five"
    // of the euro and dollar case are asked separately.
    const RovizeRudEnglishPhonemizer bare(nullptr, nullptr, {}, {});
    const struct {
        std::string text;
        std::vector<std::string> keys;
    } cases[] = {
        {"50% off", {"fifty", "percent", "off"}},
        {"It is -5 degrees.", {"it", "is", "minus", "five", "degrees"}},
        {"\u22123.5", {"minus", "three", "point", "five"}},
        {"\u20AC5 or $1.05", {"five", "euros", "or", "one", "dollar", "and", "five", "cents"}},
        {"\u00A33.20", {"three", "pounds", "and", "twenty", "pence"}},
        {"9:00 to 10:05", {"nine", "o'clock", "to", "ten", "oh", "five"}},
        {"Add 1\u00BD cups", {"add", "one", "and", "a", "half", "cups"}},
        {".5", {"point", "five"}},
    };
    for (const auto& c : cases) {
        fallback.keys.clear();
        const std::string phonemes =
            bare.phonemize(sonavex::EnglishTextNormalizer::normalize(c.text), fallback.function());
        EXPECT_EQ(fallback.keys, c.keys) << c.text;
        // Rebuilds the output from the keys, so "50% off" must read `<fifty> <percent> <off>`: one
        // space between words and none at the ends.
        std::string expected;
        for (const std::string& key : c.keys) {
            expected += (expected.empty() ? "<" : " <") + key + ">";
        }
        EXPECT_EQ(phonemes, expected) << c.text;
    }
}

TEST(RovizeRudEnglishPhonemizerTest, ResolvesAHugeCompoundPartByPart) {
    RecordingFallback fallback;
    std::string compound = "cat";
    // Starts at 1 because the string already holds the first part, which makes 100000 parts in
    // all.
    for (int part = 1; part < 100000; ++part) {
        compound += "-cat";
    }
    const std::string phonemes = phonemizer().phonemize(compound, fallback.function());
    // Sizes count bytes: "kæt " takes 5, as æ needs two in UTF-8. The last part has no space after
    // it, so the total is 100000 * 5 - 1 = 499999.
    EXPECT_EQ(phonemes.size(), 100000 * std::string("kæt ").size() - 1);
    EXPECT_THAT(fallback.keys, IsEmpty());
}

// A lower-case word is searched in the case-sensitive table only where that table holds a
// lower-case word of its length; entries of every length must still win over the lower table.
TEST(RovizeRudEnglishPhonemizerTest, LowerCaseEntriesOfTheCaseSensitiveTableComeFirst) {
    RecordingFallback fallback;
    // The lower-case entries have lengths 1, 5, 7, 64 and 70. The words of 66 and 2 letters in the
    // cases below have lengths this table lacks, and must fall through to the fallback instead of
    // matching a neighbour.
    const auto caseSensitive = std::make_shared<const PronunciationLexicon>(PronunciationLexicon{
        {"A", {"ˈA"}},
        {"a", {"ə"}},
        {"hello", {"H", "I"}},
        {"blank", {}},
        {"x-ray's", {"X"}},
        {std::string(70, 'z'), {"Z"}},
        {std::string(64, 'y'), {"Y"}},
    });
    const auto road = phonemizer({}, {}, caseSensitive);
    // "Hello" and "HELLO" also find the lower-case "hello" here, ahead of the lower table's
    // "həlˈO". "x-ray's" matches as a whole, before its possessive ending or its hyphen is
    // considered.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a hello world", "ə HI wˈɜɹld"},
        {"Hello HELLO cat", "HI HI kæt"},
        {"blank cat", "<blank> kæt"},  // an entry without tokens ends the lookup
        {std::string(70, 'z') + " " + std::string(64, 'y'), "Z Y"},
        {std::string(66, 'z') + " well", "<" + std::string(66, 'z') + "> wɛl"},
        {"x-ray's A", "X ˈA"},
        {"yy zz", "<yy> <zz>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(road.phonemize(c.text, fallback.function()), c.expected) << c.text;
    }
    EXPECT_THAT(fallback.keys, ElementsAre("blank", std::string(66, 'z'), "yy", "zz"));
}

TEST(RovizeRudEnglishWordSplitterTest, SplitsWordsAndKeys) {
    using sonavex::RovizeRudEnglishWordSplitter::splitWords;
    // A leading apostrophe stays on "'Tis" and "'em" but is split from "'tisn't", so it is kept
    // for particular words and not for whatever begins with one. The closing apostrophe of "dogs'"
    // becomes a token of its own.
    EXPECT_THAT(splitWords("dogs' don't 'Tis 'tisn't x-ray, 'em"),
                ElementsAre("dogs", "'", "don't", "'Tis", "'", "tisn't", "x-ray", ",", "'em"));
    EXPECT_THAT(splitWords("e\u0301t\u00E9 42nd"), ElementsAre("e\u0301t\u00E9", "42nd"));
    // The key loses hyphens and the full stop but keeps the inner apostrophe, since the possessive
    // ending depends on it.
    EXPECT_EQ(sonavex::RovizeRudEnglishKeyRules::normalizeKey("Mother-In-Law's."), "motherinlaw's");
    EXPECT_EQ(sonavex::RovizeRudEnglishKeyRules::normalizeKey("--"), "");
    EXPECT_EQ(sonavex::RovizeRudEnglishWordSplitter::normalizeApostrophes("\u2018a\u02BCb\u2019"),
              "'a'b'");
}

TEST(RovizeRudEnglishPhonemizerEndToEndTest, PronouncesAnUnknownWordAsTheStandInSays) {
    const testsupport::TemporaryDirectory root;
    // Must come before `homeDirectory()` is called below, so the model files land in the temporary
    // directory. Locals are destroyed in reverse order, so this override ends before the directory
    // it points into goes away.
    const platform::system::ScopedStandardFoldersOverride folders{root.path()};
    const testsupport::ScopedEnvironmentVariable noCI{"CI", std::nullopt};
    const auto kokoro =
        platform::system::homeDirectory() / ".cache" / "sonavex" / "Models" / "kokoro";
    std::filesystem::create_directories(kokoro);
    std::string graphemes = R"("<pad>": 0, "<s>": 1, "</s>": 2, "<unk>": 3)";
    std::string phonemes;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        // Ids 0 to 3 belong to the special tokens above, so the letters run from 4 for 'a' to 29
        // for 'z'. Each id maps back to the capital of its letter, which is why the expected
        // speech is the input in upper case.
        const int id = letter - 'a' + 4;
        graphemes += ", \"" + std::string(1, letter) + "\": " + std::to_string(id);
        phonemes += std::string(phonemes.empty() ? "" : ", ") + "\"" + std::to_string(id) +
                    "\": \"" + std::string(1, static_cast<char>(letter - 'a' + 'A')) + "\"";
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the model can be asked to read it.
    std::ofstream(kokoro / "g2p_vocab.json")
        << "{\"grapheme_to_id\": {" << graphemes << "}, \"id_to_phoneme\": {" << phonemes << "}}";
    testsupport::g2p::writeEnglishG2PModels(kokoro);

    const std::string normalized = sonavex::EnglishTextNormalizer::normalize("zork 21 cats");
    EXPECT_EQ(normalized, "zork twenty one cats");
    const auto road = phonemizer();
    // The shared model is first reached here when a word needs it, after the files are in place.
    // The tables hold "cat" but not "cats", so that word goes to the model as well.
    const std::string spoken = road.phonemize(normalized, [](const std::string& key) {
        return sonavex::G2PModel::shared().phonemize(key);
    });
    EXPECT_EQ(spoken, "ZORK TWENTY ONE CATS");
}

// Plain ASCII text and words take a path that skips ICU. A non-ASCII character that the rule
// at hand ignores sends the same input down the general path, and both must agree.
TEST(RovizeRudEnglishFastPathTest, ASCIITextSplitsAsTheGeneralPathDoes) {
    using sonavex::RovizeRudEnglishWordSplitter::splitWords;
    std::string everyByte;
    // Puts each ASCII byte except NUL between a letter and an apostrophe, as in "x-'y ", to cover
    // how it joins or separates its neighbours.
    for (int byte = 1; byte < 0x80; ++byte) {
        everyByte += "x" + std::string(1, static_cast<char>(byte)) + "'y ";
    }
    for (const std::string& text :
         {everyByte, std::string("Don't 'TWAS dogs' x-ray 42nd O'Neil-Smith's \r\n 'em, 'tisn't"),
          std::string("a''b -'cause- 9'9 ''em")}) {
        // The added "é" takes the whole text off the fast path. It forms one last token, which is
        // checked and removed so that the remaining tokens can be compared with those of the plain
        // text.
        const std::string general = text + " \u00E9";
        auto expected = splitWords(general);
        ASSERT_EQ(expected.back(), "\u00E9");
        expected.pop_back();
        EXPECT_EQ(splitWords(text), expected) << text;
    }
}

TEST(RovizeRudEnglishWordSplitterTest, IllFormedTextSplitsAsItsRepairedForm) {
    using sonavex::RovizeRudEnglishWordSplitter::splitWords;
    // The literal is broken in two because a hex escape takes as many hex digits as follow:
    // "\xFFb" would be read as one escape. Each bad byte becomes a replacement character that
    // stands as its own token.
    EXPECT_THAT(splitWords("a\xFF"
                           "b c\xC3"),
                ElementsAre("a", "\uFFFD", "b", "c", "\uFFFD"));
    EXPECT_THAT(splitWords("\xE2\x80 it\u2019s"), ElementsAre("\uFFFD", "it", "\u2019", "s"));
    // A combining accent does not break a hyphenated word, and a no-break space separates words
    // just as a plain one does.
    EXPECT_THAT(splitWords("x\u0301-y'z 'twas\u00A0'em"),
                ElementsAre("x\u0301-y'z", "'twas", "'em"));
    EXPECT_THAT(splitWords("\u4E2D\u6587 \u0915\u094D\u0937 don't!"),
                ElementsAre("\u4E2D\u6587", "\u0915\u094D\u0937", "don't", "!"));
}

TEST(RovizeRudEnglishFastPathTest, ASCIIWordsKeyAsTheGeneralPathDoes) {
    using sonavex::RovizeRudEnglishKeyRules::normalizeKey;
    const struct {
        std::string word;
        std::string key;
    } cases[] = {
        {"hello", "hello"},
        {"HeLLo", "hello"},
        {"Don't", "don't"},
        {"Mother-In-Law's.", "motherinlaw's"},
        {"42nd", "42nd"},
        {"A.B.C", "abc"},
        {"--", ""},
        {"x_y+z@1", "xyz1"},
        {"Caf\u00E9", "caf\u00E9"},
        {"\u00C9T\u00C9", "\u00E9t\u00E9"},
        {"caf\u00E9", "caf\u00E9"},
        {"o'neil's", "o'neil's"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A word taken as its own key must be exactly that, and already lower-case.
        EXPECT_EQ(sonavex::RovizeRudEnglishKeyRules::isOwnKey(c.word),
                  c.key == c.word && platform::text::isASCII(c.word))
            << c.word;
        EXPECT_EQ(normalizeKey(c.word), c.key) << c.word;
        // A middle dot is punctuation, which the key drops, and takes the word off ASCII.
        EXPECT_EQ(normalizeKey(c.word + "\u00B7"), c.key) << c.word;
    }
}

TEST(RovizeRudEnglishFastPathTest, ASCIITextPhonemizesAsTheGeneralPathDoes) {
    RecordingFallback fallback;
    const RovizeRudEnglishPhonemizer::CustomLexicon custom = {{"Cat", "KAT"},
                                                              {"caf\u00E9", "kafˈA"}};
    // With the hyphen allowed, one that stands alone attaches to the word before, giving
    // "wˈɜɹld-", while those inside "mother-in-law's" and "Hello-World" are still part of the word
    // and are not printed.
    const auto road = phonemizer({",", "!", "'", "-"}, custom);
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Hello, world!", "həlˈO, wˈɜɹld!"},
        {"HELLO World hello", "həlˈO wˈɜɹld həlˈO"},
        {"Cat cat CAT", "KAT kæt kæt"},
        {"don't 'Twas cat's fish's bee's", "dˈOnt twʌz kæts fɪʃᵻz bˈiz"},
        {"'hello' US NASA", "' həlˈO' jˈu ˈɛs ˈɛn ˈA ˈɛs ˈA"},
        {"mother-in-law's Hello-World -", "mʌðəɹɪnlɔz həlˈO wˈɜɹld-"},
        {"zork 42 cat-zork x1'", "<zork> <42> kæt <zork> <x1>'"},
        {"  \t hello \r\n", "həlˈO"},
        {"Caf\u00E9 caf\u00E9", "kafˈA kafˈA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(road.phonemize(c.text, fallback.function()), c.expected) << c.text;
        // An ellipsis outside the allowed punctuation is dropped, and takes the text off ASCII.
        EXPECT_EQ(road.phonemize(c.text + " \u2026", fallback.function()), c.expected) << c.text;
    }
}

// Without a custom lexicon, a word that is its own key has its tokens appended straight from the
// tables; an empty entry, a word missing from both tables and a word that is not its own key
// take the full resolution order, and the two must agree.
TEST(RovizeRudEnglishFastPathTest, OwnKeyWordsResolveAsTheFullOrderDoes) {
    RecordingFallback fallback;
    const auto plain = phonemizer();
    // Here "cat" and "fish" sit in the case-sensitive table in lower case. "cat" must give "K" and
    // not the lower table's "kæt", and "fish", having no tokens, must go to the fallback although
    // the lower table could answer.
    const auto lowerCaseEntries =
        phonemizer({}, {},
                   std::make_shared<const PronunciationLexicon>(
                       PronunciationLexicon{{"cat", {"K"}}, {"fish", {}}, {"Known", {}}}));
    const struct {
        // A reference, so the cases share the two phonemizers declared above, which outlive the
        // array.
        const RovizeRudEnglishPhonemizer& road;
        std::string text;
        std::string expected;
    } cases[] = {
        {plain, "hello Hello blank known Known us US",
         "həlˈO həlˈO <blank> nOn <known> ʌs jˈu ˈɛs"},
        {plain, "a cat's don't 'twas zork", "<a> kæts dˈOnt twʌz <zork>"},
        {lowerCaseEntries, "cat Cat fish well Known", "K K <fish> wɛl <known>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.road.phonemize(c.text, fallback.function()), c.expected) << c.text;
    }
}
