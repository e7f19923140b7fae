// One Spanish word to its phonemes: folding, the segment table, the syllabification steps, the
// stressed syllable, the nucleus and the marks written around it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Spanish/SpanishWordPhonology.h"

namespace spanish = sonavex::SpanishG2P;
using spanish::Segment;
using spanish::SegmentKind;
using spanish::Stress;
using spanish::Syllable;

namespace {

constexpr auto C = SegmentKind::consonant;
constexpr auto V = SegmentKind::vowel;
constexpr auto G = SegmentKind::glide;

struct WordCase {
    std::string word;
    std::string expected;
};

// Calls the word rules directly, without the allophone step of whole texts. That is why "huevo"
// keeps a plain b here and "ciudad" a plain d.
void expectPrimary(const std::vector<WordCase>& cases) {
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(spanish::phonemizeWord(word, Stress::primary), expected) << word;
    }
}

// The letters go in without foldForeign, so cases have to be written in lower case and with
// Spanish letters already.
std::vector<Segment> segmentsOf(const std::string& letters) {
    return spanish::segment(platform::text::unicodeScalars(letters));
}

// The segments' phones and kinds as "k/C a/V ..." for compact expectations.
std::string described(const std::vector<Segment>& segments) {
    std::string description;
    for (const Segment& segment : segments) {
        if (!description.empty()) {
            description += ' ';
        }
        // The phone may be empty: an h between vowels leaves a consonant without sound, which
        // shows as a bare "/C".
        description += segment.phone;
        description += segment.kind == C ? "/C" : segment.kind == V ? "/V" : "/G";
        if (segment.accented) {
            description += "'";
        }
    }
    return description;
}

// The syllables as the phones of their parts, "onset.nucleus.coda" joined by "|".
std::string syllablesOf(const std::string& letters) {
    // Syllables hold index ranges into this vector and no phones of their own, so it has to stay
    // alive and in order while they are read.
    auto segments = segmentsOf(letters);
    const auto syllables = spanish::syllabify(segments);
    std::string description;
    const auto phones = [&segments](spanish::SegmentRange range) {
        std::string text;
        // Ranges are half-open, so an empty onset or coda adds nothing: "un" is written ".u.n".
        for (std::size_t index = range.begin; index < range.end; ++index) {
            text += segments[index].phone;
        }
        return text;
    };
    for (const Syllable& syllable : syllables) {
        if (!description.empty()) {
            description += '|';
        }
        description +=
            phones(syllable.onset) + "." + phones(syllable.nucleus) + "." + phones(syllable.coda);
    }
    return description;
}

TEST(SpanishWordPhonologyTests, ReadsTheWordsOfThePlainRules) {
    // r is the trill at the start of a word and after n, l or s, as in "honra", "alrededor" and
    // "israel", and the tap ɾ elsewhere unless doubled. "alrededor" also gets a secondary mark,
    // since its stress lies three syllables after the first.
    expectPrimary({
        {"casa", "kˈasa"},
        {"perro", "pˈero"},
        {"canción", "kanθjˈon"},
        {"niño", "nˈiɲo"},
        {"llamar", "ʎamˈaɾ"},
        {"hijo", "ˈixo"},
        {"queso", "kˈeso"},
        {"guerra", "ɡˈera"},
        {"examen", "eksˈamen"},
        {"zapato", "θapˈato"},
        {"chico", "ʧˈiko"},
        {"honra", "ˈonra"},
        {"alrededor", "ˌalrededˈoɾ"},
        {"israel", "ˌisraˈel"},
        {"gitano", "xitˈano"},
        {"vaca", "bˈaka"},
        {"kilo", "kˈilo"},
        {"Casa", "kˈasa"},
    });
}

TEST(SpanishWordPhonologyTests, WritesGlidesAndFallingDiphthongs) {
    expectPrimary({
        {"muy", "mˈuj"},
        {"hoy", "ˈoɪ"},
        {"rey", "rˈA"},
        {"buey", "bwˈA"},
        {"paraguay", "pˌaɾaɡwˈI"},
        {"aire", "ˈIɾe"},
        {"auto", "ˈWto"},
        {"deuda", "dˈeʊda"},
        {"yo", "ʝˈo"},
        {"huevo", "wˈebo"},
        {"país", "paˈis"},
        {"ciudad", "θjudˈad"},
        {"cuidado", "kwidˈado"},
        {"cliente", "kliˈɛnte"},
        {"criado", "kɾiˈado"},
        {"bou", "bˈoʊ"},
        {"ley", "lˈA"},
    });
}

TEST(SpanishWordPhonologyTests, OpensTheStressedEBeforeACodaN) {
    // The e opens when its syllable is stressed and closed by n inside the word. "bien" and
    // "tren", where the n ends the word, keep e, and so does "tiempo" with its m.
    expectPrimary({
        {"gente", "xˈɛnte"},
        {"cuento", "kwˈɛnto"},
        {"bien", "bjˈen"},
        {"tiempo", "tjˈempo"},
        {"mente", "mˈɛnte"},
        {"tren", "tɾˈen"},
    });
    // Only the primary stress opens the vowel; with the secondary mark or none the same syllable
    // keeps a plain e.
    EXPECT_EQ(spanish::phonemizeWord("gente", Stress::secondary), "xˌente");
    EXPECT_EQ(spanish::phonemizeWord("gente", Stress::none), "xente");
}

TEST(SpanishWordPhonologyTests, MarksSecondaryStressOnEvenSyllablesWellBeforeThePrimary) {
    // Syllables count from 0, and a mark needs at least two syllables between it and the primary
    // one, counted by index. "universidad" has its stress on 4, so 0 and 2 are marked; "alrededor"
    // has it on 3, so only 0 is, and "ahora" with 1 gets none.
    expectPrimary({
        {"universidad", "ˌunibˌeɾsidˈad"},
        {"prohibir", "pɾˌoibˈiɾ"},
        {"ahora", "aˈoɾa"},
        {"murciélago", "muɾθjˈelaɡo"},
    });
    // As a secondary word it carries one lowered mark on its stressed syllable, and the extra
    // marks on earlier syllables are left out.
    EXPECT_EQ(spanish::phonemizeWord("universidad", Stress::secondary), "unibeɾsidˌad");
    EXPECT_EQ(spanish::phonemizeWord("para", Stress::secondary), "pˌaɾa");
    EXPECT_EQ(spanish::phonemizeWord("de", Stress::none), "de");
}

TEST(SpanishWordPhonologyTests, SplitsAdverbsOfSevenOrMoreCharactersEndingInMente) {
    // The test is length and ending only, so "demente" with its seven characters is split too and
    // gets two primary marks. The ending reads "mˈente" with a plain e, although "mente" as a word
    // of its own gives "mˈɛnte".
    expectPrimary({
        {"rápidamente", "rˈapidamˈente"},
        {"demente", "dˈemˈente"},
        {"RÁPIDAMENTE", "rˈapidamˈente"},
        {"clemente", "klˈemˈente"},
    });
    // The stem takes the secondary mark and the ending loses its own.
    EXPECT_EQ(spanish::phonemizeWord("rápidamente", Stress::secondary), "rˌapidamente");
}

TEST(SpanishWordPhonologyTests, ReadsFinalLettersAndWordsWithoutVowels) {
    // A word without a vowel has no syllable to stress, so the phones of "psst" are written one
    // after another without a mark.
    expectPrimary({
        {"ring", "rˈiŋ"},
        {"pingüino", "pinɡwˈino"},
        {"psst", "psst"},
        {"blog", "blˈoɡ"},
        {"ß", ""},
        {"", ""},
    });
}

TEST(SpanishWordPhonologyTests, FoldsForeignLettersAndDropsTheRest) {
    struct Case {
        std::string word;
        std::u32string letters;
    };
    // Acute accents and ñ survive because stress and sound depend on them; grave accents and the
    // cedilla are reduced to the plain letter. Letters without a counterpart, digits and combining
    // marks drop out, so a word in another script becomes empty.
    const std::vector<Case> cases = {
        {"garçon", U"garcon"}, {"àèìòù", U"aeiou"}, {"ñandú", U"ñandú"},
        {"straße", U"strae"},  {"købe", U"kbe"},    {"q\u0303u", U"qu"},
        {"a1b", U"ab"},        {"мир", U""},        {"e\u034F", U""},
    };
    for (const auto& [word, letters] : cases) {
        EXPECT_EQ(spanish::foldForeign(word), letters) << word;
    }
}

TEST(SpanishWordPhonologyTests, StripsAccentsOfVowelsOnly) {
    EXPECT_EQ(spanish::stripAccent(U'á'), U'a');
    EXPECT_EQ(spanish::stripAccent(U'é'), U'e');
    EXPECT_EQ(spanish::stripAccent(U'í'), U'i');
    EXPECT_EQ(spanish::stripAccent(U'ó'), U'o');
    EXPECT_EQ(spanish::stripAccent(U'ú'), U'u');
    EXPECT_EQ(spanish::stripAccent(U'ü'), U'u');
    // ñ is a letter of its own and not an accented n, so it must come through unchanged.
    EXPECT_EQ(spanish::stripAccent(U'ñ'), U'ñ');
    EXPECT_EQ(spanish::stripAccent(U'a'), U'a');
}

TEST(SpanishWordPhonologyTests, MapsLettersToSegments) {
    struct Case {
        std::string letters;
        std::string segments;
    };
    // A plain i or u starts as a glide, even between consonants as in "chica", and the syllable
    // steps decide later whether it carries a syllable. An acute accent makes it a vowel at once;
    // ü stays a glide. The u after q or g is silent before e and i but sounded in "gua". x gives
    // two segments, k and s. The silent h is dropped at the ends of a word but leaves an empty
    // consonant between vowels, which keeps them in separate syllables, as in "prohibir".
    const std::vector<Case> cases = {
        {"aéü", "a/V e/V' u/G"},
        {"íú", "i/V' u/V'"},
        {"muy", "m/C u/V j/C"},
        {"ley", "l/C e/V i/G"},
        {"yo", "ʝ/C o/V"},
        {"ayd", "a/V i/G d/C"},
        {"y", "i/G"},
        {"chica", "ʧ/C i/G k/C a/V"},
        {"cec", "θ/C e/V k/C"},
        {"quiqa", "k/C i/G k/C a/V"},
        {"q", "k/C"},
        {"ng", "ŋ/C"},
        {"g", "ɡ/C"},
        {"gi", "x/C i/G"},
        {"guegua", "ɡ/C e/V ɡ/C u/G a/V"},
        {"jo", "x/C o/V"},
        {"hah", "a/V"},
        {"aha", "a/V /C a/V"},
        {"llal", "ʎ/C a/V l/C"},
        {"rara", "r/C a/V ɾ/C a/V"},
        {"arra", "a/V r/C a/V"},
        {"nrlrsr", "n/C r/C l/C r/C s/C r/C"},
        {"ñvzx", "ɲ/C b/C θ/C k/C s/C"},
        {"bdfkmnpstw", "b/C d/C f/C k/C m/C n/C p/C s/C t/C w/C"},
    };
    for (const auto& [letters, segments] : cases) {
        EXPECT_EQ(described(segmentsOf(letters)), segments) << letters;
    }
}

TEST(SpanishWordPhonologyTests, SyllabifiesByTheStepsInOrder) {
    struct Case {
        std::string letters;
        std::string syllables;
    };
    // Without any vowel or glide there are no syllables at all, as for "psst". In "instrumento"
    // the consonants n, s, t, r part before the cluster tɾ, and in "perspectiva" only the p opens
    // the second syllable because s and p form no cluster.
    const std::vector<Case> cases = {
        {"", ""},
        {"psst", ""},
        // Step 2: a first glide alone or before a consonant carries the syllable.
        {"u", ".u."},
        {"un", ".u.n"},
        {"ua", ".ua."},
        // Step 3: a glide between consonants, or after one at the end.
        {"sil", "s.i.l"},
        {"tu", "t.u."},
        // Step 4: hiatus after an onset cluster or "r", not after a lone l.
        {"cliente", "kl.i.|.e.n|t.e."},
        {"riada", "r.i.|.a.|d.a."},
        {"aliado", ".a.|l.ia.|d.o."},
        // Step 5: the second of two glides.
        {"ciudad", "θ.iu.|d.a.d"},
        // Step 6: a glide between two vowels stays with the first.
        {"aia", ".ai.|.a."},
        // Step 7: one consonant opens, a cluster opens, otherwise only the last.
        {"casa", "k.a.|s.a."},
        {"abra", ".a.|bɾ.a."},
        {"atlas", ".a.|tl.a.s"},
        {"instrumento", ".i.ns|tɾ.u.|m.e.n|t.o."},
        {"perspectiva", "p.e.ɾs|p.e.k|t.i.|b.a."},
    };
    for (const auto& [letters, syllables] : cases) {
        EXPECT_EQ(syllablesOf(letters), syllables) << letters;
    }
}

TEST(SpanishWordPhonologyTests, FindsTheStressedSyllable) {
    struct Case {
        std::string word;
        std::size_t stressed;
    };
    // Indexes count from 0. A written accent decides; otherwise a final vowel, n or s stresses the
    // last syllable but one, and other consonants the last. The y of "jersey" counts as such a
    // consonant.
    const std::vector<Case> cases = {
        {"canción", 1}, {"árbol", 0}, {"sol", 0},    {"casa", 0},   {"casas", 0},
        {"comen", 0},   {"reloj", 1}, {"hablar", 1}, {"jersey", 1}, {"espíritu", 1},
    };
    for (const auto& [word, stressed] : cases) {
        auto segments = spanish::segment(spanish::foldForeign(word));
        const auto syllables = spanish::syllabify(segments);
        // The word goes in beside its segments because they no longer show every spelling: a final
        // y after e has become an i glide there.
        EXPECT_EQ(spanish::stressedSyllable(word, segments, syllables), stressed) << word;
    }
}

TEST(SpanishWordPhonologyTests, SplitsTheNucleusAroundTheStressMark) {
    struct Case {
        std::string letters;
        std::string lead;
        std::string main;
    };
    // The lead is written before the stress mark and the main part after it, so "ia" gives "jˈa".
    // With "ui" the second glide is the main part, but the accent in "úi" makes the u the main
    // part and the i follows as j.
    const std::vector<Case> cases = {
        {"a", "", "a"},   {"ia", "j", "a"}, {"uai", "w", "I"}, {"au", "", "W"},
        {"ui", "w", "i"}, {"úi", "", "uj"}, {"ou", "", "oʊ"},  {"ie", "j", "e"},
    };
    for (const auto& [letters, lead, main] : cases) {
        auto segments = segmentsOf(letters);
        const auto syllables = spanish::syllabify(segments);
        // Stops the test here on a mismatch, since front() on an empty vector would be undefined.
        ASSERT_EQ(syllables.size(), 1u) << letters;
        EXPECT_EQ(spanish::nucleus(syllables.front(), segments), std::pair(lead, main)) << letters;
    }
}

}  // namespace
