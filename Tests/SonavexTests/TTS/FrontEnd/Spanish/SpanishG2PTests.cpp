// Spanish text to one phoneme string: tokens, stress classes, acronyms, the lexicon, allophones
// inside and across words, and the joining of words and punctuation.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishG2P.h"
#include "TestSupport/TemporaryDirectory.h"

namespace spanish = sonavex::SpanishG2P;
using sonavex::RovizeRudLexicon;
using spanish::JoinEntry;
using spanish::Token;

namespace {

// An input and the exact UTF-8 string it has to give. The same pair serves the tests of phonemize,
// spell and textForPhonemizer.
struct TextCase {
    std::string text;
    std::string expected;
};

// The word said `count` times, parted by blanks.
std::string wordTimes(std::string_view word, std::size_t count) {
    std::string words;
    // Room for each word and one blank, a byte more than needed since the first word has none. It
    // matters for the million-word case below: "nwˈeβe" takes 8 bytes, so that string is about 9
    // MB.
    words.reserve((word.size() + 1) * count);
    for (std::size_t index = 0; index < count; ++index) {
        // The blank goes in front of each word but the first, so the result ends without one, as
        // the output of phonemize does.
        words += index == 0 ? "" : " ";
        words += word;
    }
    return words;
}

// With the default empty lexicon only the rules decide the result. A failed case prints its text
// and the loop goes on to the next.
void expectPhonemized(const std::vector<TextCase>& cases,
                      const RovizeRudLexicon& lexicon = RovizeRudLexicon::empty()) {
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(spanish::phonemize(text, lexicon), expected) << text;
    }
}

TEST(SpanishG2PTests, PhonemizesSentencesWithTheirPunctuation) {
    // A straight quote doesn't show which side it belongs to, so it keeps a blank on its inner
    // side, while curly quotes attach. The apostrophe becomes a blank and the underscore parts
    // words, so "l'amigo" and "mundo_feliz" are two words each. The digit 3 is turned into "tres"
    // before the words are read.
    expectPhonemized({
        {"Hola, mundo.", "ˈola, mˈundo."},
        {"¿Qué tal?", "¿kˈe tˈal?"},
        {"¡Hola!", "¡ˈola!"},
        {"«Hola»", "“ˈola”"},
        {"\"sí\"", "\" sˈi \""},
        {"(casa) — perro…", "(kˈasa) — pˈero…"},
        {"l'amigo", "l amˈiɣo"},
        {"son 3 casas", "sˈon tɾˈes kˈasas"},
        {"mundo_feliz", "mˈundo felˈiθ"},
    });
}

TEST(SpanishG2PTests, StressesFunctionWordsOnlyBeforeAPauseOrAtTheEnd) {
    // "para" takes the secondary mark before another word and the primary one before a comma. An
    // opening bracket counts as a pause, so "de (casa)" stresses "de", but "¿" does not. "y" stays
    // unstressed even when it stands alone, unlike "de" and "A".
    expectPhonemized({
        {"de la casa", "de la kˈasa"},
        {"para ti", "pˌaɾa tˈi"},
        {"Para ti", "pˌaɾa tˈi"},
        {"para, ti", "pˈaɾa, tˈi"},
        {"la casa y el perro", "la kˈasa i el pˈero"},
        {"y", "i"},
        {"Y", "i"},
        {"de", "dˈe"},
        {"casa de", "kˈasa ðˈe"},
        {"de (casa)", "dˈe (kˈasa)"},
        {"de ¿casa?", "de ¿kˈasa?"},
        {"A", "ˈa"},
    });
}

TEST(SpanishG2PTests, SpellsAcronymsOfOneLetterAndOfTwoToFiveWithoutVowels) {
    // "BCDFGH" has six letters, one too many for spelling, so the word rules read it: the H is
    // silent and no vowel is there to carry a stress mark. "ONU" has vowels and is read as a word.
    expectPhonemized({
        {"PP", "pˌepˈe"},
        {"B", "bˈe"},
        {"X", "ˈekis"},
        {"ONU", "ˈonu"},
        {"PP y PSP", "pˌepˈe i pˌeˌesepˈe"},
        {"BCDFGH", "bkdfɡ"},
    });
    struct Case {
        std::string token;
        bool acronym;
    };
    // Only capital consonants qualify. Y counts as a vowel here, which rules out "BY", and so does
    // an accented Á. Ñ is accepted, while a Cyrillic capital, a digit and mixed case are not.
    const std::vector<Case> cases = {
        {"B", true},    {"Ñ", true},     {"A", false},  {"E", false},    {"Y", false},
        {"PP", true},   {"PSP", true},   {"DVD", true}, {"BCDFG", true}, {"BCDFGH", false},
        {"ONU", false}, {"PSOE", false}, {"BY", false}, {"Pp", false},   {"pp", false},
        {"Á", false},   {"ÁB", false},   {"SS", true},  {"ß", false},    {"1", false},
        {"", false},    {"Ж", false},
    };
    for (const auto& [token, acronym] : cases) {
        EXPECT_EQ(spanish::isAcronym(token), acronym) << token;
    }
}

TEST(SpanishG2PTests, SpellsWithSecondaryStressInEveryNameButTheLast) {
    // spell works on the letters whatever their case and skips what has no name: "A1b" gives "a"
    // and "be". The name of w brings a secondary mark of its own, which stays although it is the
    // only name spelled.
    const std::vector<TextCase> cases = {
        {"pp", "pˌepˈe"},    {"dvd", "dˌeˌubedˈe"}, {"ñ", "ˈeɲe"},
        {"w", "ˌubedˈoble"}, {"A1b", "ˌabˈe"},      {"", ""},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(spanish::spell(word), expected) << word;
    }
}

TEST(SpanishG2PTests, SoftensAndAssimilatesAcrossWords) {
    // The last phone of a word looks at the first phone of the next, and the other way round. In
    // "un beso" the n becomes m before b, and the b stays hard after a nasal; in "la boca" the b
    // follows a vowel and becomes β. A comma or full stop cuts this link, so "un, beso" and "casa.
    // Boca" keep n and b. Across words n stays before f, as "en Francia" shows, though inside a
    // word it becomes m.
    expectPhonemized({
        {"un beso", "ˈum bˈeso"},
        {"con Gómez", "koŋ ɡˈomeθ"},
        {"con Jorge", "koŋ xˈoɾxe"},
        {"usted es", "ustˈeð ˈes"},
        {"ciudad antigua", "θjuðˈað antˈiɣwa"},
        {"en Francia", "en fɾˈanθja"},
        {"la boca", "la βˈoka"},
        {"casa. Boca", "kˈasa. bˈoka"},
        {"un, beso", "ˈun, bˈeso"},
        {"usted, es", "ustˈed, ˈes"},
        {"el dedo", "el ðˈeðo"},
        {"hablar", "aβlˈaɾ"},
        {"sin embargo", "sin embˈaɾɣo"},
        {"obtener", "ˌobtenˈeɾ"},
        {"apto", "ˈapːto"},
    });
}

TEST(SpanishG2PTests, AppliesAllophonesByTheNextAndPreviousPhone) {
    struct Case {
        std::string phones;
        // The phone that comes just before these phones, or nothing when there is none to react
        // to, as at the start of a text.
        std::optional<char32_t> previous;
        // Limits the change to the first phone: "bada" after a gives "βada" with its d kept, where
        // the full rules would soften the d as well.
        bool firstPhoneOnly;
        std::string expected;
    };
    // Stress marks are looked through on both sides, so "adˈa" softens like "ada" and the mark
    // stays in place. b and d differ at the end of the phones: "ab" becomes "aβ", but "ad" keeps
    // its d. A nasal before b, d or ɡ keeps it hard, and p is lengthened before t.
    const std::vector<Case> cases = {
        {"aba", std::nullopt, false, "aβa"},
        {"ba", std::nullopt, false, "ba"},
        {"ba", U'a', false, "βa"},
        {"ba", U'n', false, "ba"},
        {"ba", U'ɲ', false, "ba"},
        {"ab", std::nullopt, false, "aβ"},
        {"abt", std::nullopt, false, "abt"},
        {"ada", std::nullopt, false, "aða"},
        {"ad", std::nullopt, false, "ad"},
        {"adɾadladwadjadr", std::nullopt, false, "aðɾaðlaðwaðjaðr"},
        {"ads", std::nullopt, false, "ads"},
        {"mda", std::nullopt, false, "mda"},
        {"aɡa", std::nullopt, false, "aɣa"},
        {"aɡs", std::nullopt, false, "aɡs"},
        {"ŋɡa", std::nullopt, false, "ŋɡa"},
        {"anbanpanf", std::nullopt, false, "ambampamf"},
        {"anɡanx", std::nullopt, false, "aŋɡaŋx"},
        {"ant", std::nullopt, false, "ant"},
        {"apta", std::nullopt, false, "apːta"},
        {"adˈa", std::nullopt, false, "aðˈa"},
        {"ˈba", U'a', false, "ˈβa"},
        {"aˈɡˌɛ", std::nullopt, false, "aˈɣˌɛ"},
        {"bada", U'a', true, "βada"},
        {"ˈbada", U'a', true, "ˈβada"},
        {"nba", std::nullopt, true, "mba"},
        {"", U'a', false, ""},
    };
    for (const auto& [phones, previous, firstPhoneOnly, expected] : cases) {
        EXPECT_EQ(spanish::applyAllophones(phones, previous, firstPhoneOnly), expected) << phones;
    }
}

TEST(SpanishG2PTests, TakesPrimaryWordsFromTheLexiconAndSoftensOnlyTheirFirstPhone) {
    const testsupport::TemporaryDirectory folder;
    // An entry lists pieces that are joined, so "boda" reads "bˈoda". The entries differ from what
    // the rules give, such as the r of "para" where the rules write ɾ, and this shows which source
    // answered.
    const RovizeRudLexicon lexicon(folder.write("es_lexicon_cache.json", R"({
        "lower": {"boda": ["bˈo", "da"], "para": ["pˈara"], "hola": ["ˈola"]},
        "caseSensitive": {"Madrid": ["mˈadɾid"], "ok": ["ˌokˈei"]}
    })"));
    expectPhonemized(
        {
            // The rules would soften the d as well.
            {"la boda", "la βˈoda"},
            {"boda", "bˈoda"},
            // A secondary word never consults the lexicon, unless a pause stresses it.
            {"para ti", "pˌaɾa tˈi"},
            {"para.", "pˈara."},
            // The lower-case word is looked up: a case-sensitive entry answers only its own
            // lower-case key.
            {"Madrid", "maðɾˈid"},
            {"ok", "ˌokˈei"},
            {"HOLA", "ˈola"},
        },
        lexicon);
}

TEST(SpanishG2PTests, TokenizesLettersOfAnyScriptAndDropsSpacesDigitsAndUnderscores) {
    struct Case {
        std::string text;
        std::vector<Token> tokens;
    };
    // The flag tells a word from a mark. A combining tilde stays inside its word, and an emoji or
    // control character is a mark of its own. Digits vanish here, also the Arabic-Indic one, and
    // part the letters around them; numbers therefore have to be turned into words before the text
    // is tokenized.
    const std::vector<Case> cases = {
        {"Hola, mundo.", {{"Hola", true}, {",", false}, {"mundo", true}, {".", false}}},
        {"a_b 3c\t\r\nd", {{"a", true}, {"b", true}, {"c", true}, {"d", true}}},
        {"q\u0303ueso", {{"q\u0303ueso", true}}},
        {"мир 世界", {{"мир", true}, {"世界", true}}},
        {"sí😀no", {{"sí", true}, {"😀", false}, {"no", true}}},
        {"\x01x\x7f", {{"\x01", false}, {"x", true}, {"\x7f", false}}},
        {"a٣b", {{"a", true}, {"b", true}}},
        {"", {}},
        {" \t\n", {}},
    };
    for (const auto& [text, tokens] : cases) {
        EXPECT_EQ(spanish::tokenize(text), tokens) << text;
    }
}

TEST(SpanishG2PTests, JoinsWordsWithSpacesAndAttachesPunctuation) {
    struct Case {
        std::vector<JoinEntry> entries;
        std::string expected;
    };
    // Opening marks attach to the right and closing ones to the left; dashes, slashes and straight
    // quotes stand between blanks. The result is trimmed of tabs and no-break spaces at its ends,
    // but a line break is kept.
    const std::vector<Case> cases = {
        {{{true, "a"}, {false, ","}, {true, "b"}, {false, "."}}, "a, b."},
        {{{false, "¿"}, {true, "a"}, {false, "?"}}, "¿a?"},
        {{{false, "("}, {true, "a"}, {false, ")"}}, "(a)"},
        {{{false, "“"}, {true, "a"}, {false, "”"}}, "“a”"},
        {{{false, "\""}, {true, "a"}, {false, "\""}}, "\" a \""},
        {{{true, "a"}, {false, "-"}, {true, "b"}, {false, "/"}, {true, "c"}}, "a - b / c"},
        {{{false, "—"}, {true, "a"}, {false, "…"}}, "— a…"},
        {{{true, "a"}, {false, "!"}, {false, "?"}}, "a!?"},
        {{{true, "\u00A0a\t"}}, "a"},
        {{{true, "a\n"}}, "a\n"},
        {{}, ""},
    };
    for (const auto& [entries, expected] : cases) {
        EXPECT_EQ(spanish::join(entries), expected) << expected;
    }
}

TEST(SpanishG2PTests, BadInputNeverFails) {
    // A broken UTF-8 byte becomes U+FFFD and is then treated as a mark. A number too long to be
    // named is read digit by digit, so a thousand nines give "nueve" a thousand times, and the run
    // of a million has to work the same way. "ß" counts as a letter but has no phonemes, so
    // nothing is left of it.
    expectPhonemized({
        {"", ""},
        {" \t\n ", ""},
        {"\xff", "\uFFFD"},
        {"hola\xc3", "ˈola \uFFFD"},
        {"\x01hola\x7f", "\x01 ˈola \x7f"},
        {"hola 😀 mundo", "ˈola 😀 mˈundo"},
        {"cafe\u0301", "kafˈe"},
        {"q\u0303ueso", "kˈeso"},
        {"casa ٣ perro", "kˈasa tɾˈes pˈero"},
        {std::string(1000, '9'), wordTimes("nwˈeβe", 1000)},
        {std::string(1'000'000, '9'), wordTimes("nwˈeβe", 1'000'000)},
        {"%", "%"},
        {",casa,", ", kˈasa,"},
        {"ß", ""},
    });
}

// The front end reads its own numbers: the text its rules read holds them as words, and reading
// that text again changes nothing.
TEST(SpanishG2PTests, TheRulesReadTheNumbersAsWordsOnce) {
    const std::vector<TextCase> cases = {
        {"«Tengo 21 años»", "“Tengo veintiún años”"},
        {"El marcador fue 3 a 1.", "El marcador fue tres a uno."},
        {"cafe\u0301 para 1 persona", "café para una persona"},
        {"l'1º", "l primero"},
        {"sin cifras", "sin cifras"},
        // Marks drawn on digits are read with them, and none is left for a second reading.
        {"1\u03360\u03360\u0336 euros", "cien euros"},
        {"año 2\u03320\u03322\u03324\u0332", "año dos mil veinticuatro"},
        {"Felipe VI y el siglo XXI", "Felipe sexto y el siglo veintiuno"},
        // A Roman numeral glued to a digit is read on the first reading, as on a second.
        {"siglo XX1", "siglo veinte uno"},
        {"Felipe VI2 y la II Guerra Mundial", "Felipe sexto dos y la segunda Guerra Mundial"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(spanish::textForPhonemizer(text), expected) << text;
        // The result must be stable, because phonemize does this rewriting itself and may be given
        // text that already went through it.
        EXPECT_EQ(spanish::textForPhonemizer(expected), expected) << text;
        EXPECT_EQ(spanish::phonemize(text, RovizeRudLexicon::empty()),
                  spanish::phonemize(expected, RovizeRudLexicon::empty()))
            << text;
    }
}

// Guillemets become curly quotes, each a byte longer, and apostrophes blanks, wherever they
// stand: at either end, side by side and between numbers that are read as words.
TEST(SpanishG2PTests, GuillemetsBecomeCurlyQuotesAndApostrophesBlanks) {
    // Nothing is trimmed at this stage: the apostrophes around a guillemet leave a blank on each
    // side.
    const std::vector<TextCase> cases = {
        {"«»«1»'»", "“”“uno” ”"},
        {"«Hola» y «adiós»: 2", "“Hola” y “adiós”: dos"},
        {"»", "”"},
        {"'«'", " “ "},
        {"sin comillas", "sin comillas"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(spanish::textForPhonemizer(text), expected) << text;
    }
}

TEST(SpanishG2PTests, AMegabyteOfTextReadsAsItsSentencesDo) {
    const std::string sentence = "La niña comió pan, y el perro bebió agua. ";
    const std::string reading = spanish::phonemize(sentence, RovizeRudLexicon::empty());
    std::string text;
    std::string expected;
    // The sentence is 45 bytes long, so the loop ends after 22,223 copies. Its full stop is a
    // pause that no sound change crosses, which is why one reading can be repeated. The blank is
    // added by hand since a reading doesn't end in one.
    while (text.size() < 1'000'000) {
        text += sentence;
        expected += expected.empty() ? reading : " " + reading;
    }
    EXPECT_EQ(spanish::phonemize(text, RovizeRudLexicon::empty()), expected);
}

}  // namespace
