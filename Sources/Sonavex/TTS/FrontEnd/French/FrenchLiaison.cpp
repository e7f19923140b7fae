/*
 * Decides which consonant, if any, a French word's reading gains before a vowel sound.
 * startsWithVowel tests the reading of the following word; applyLiaison then changes the reading
 * of the word before it. applyLiaison picks a rule by the last letter of the spelling, and the
 * rule weighs word lists and spelling endings against the last spoken scalar, so that a consonant
 * already heard is generally not added twice.
 */
#include "Sonavex/TTS/FrontEnd/French/FrenchLiaison.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonemeMapping.h"

namespace sonavex::FrenchPhonology {

namespace {

namespace text = platform::text;
using WordSet = std::unordered_set<std::string_view>;

// Compared after applyLiaison has erased apostrophes, which is why "l'un" is listed as "lun".
const WordSet& nasalLiaisonWords() {
    static const WordSet words = {"en",    "on",   "un",  "bien",    "son",   "mon", "ton",
                                  "aucun", "rien", "bon", "certain", "plein", "lun"};
    return words;
}

const WordSet& tLiaisonWords() {
    static const WordSet words = {"tout",   "sont",    "ont",    "fait",  "peut",  "doit",
                                  "vont",   "font",    "dont",   "quand", "grand", "petit",
                                  "avant",  "pendant", "devant", "était", "est",   "soit",
                                  "furent", "sept",    "huit",   "vingt", "fort",  "trop"};
    return words;
}

// These are looked up before the silentEnding pattern, so "nous", "plus" and "trois" take a z
// although their endings match it.
const WordSet& sLiaisonWords() {
    static const WordSet words = {"plus",     "nous",   "vous",  "sous",  "dans", "pas",    "mais",
                                  "très",     "jamais", "trois", "moins", "puis", "depuis", "alors",
                                  "toujours", "après",  "dès",   "chez",  "assez"};
    return words;
}

const WordSet& voicedFinalS() {
    static const WordSet words = {"six", "dix"};
    return words;
}

bool isStressMark(char32_t scalar) {
    return scalar == primaryStressMark || scalar == secondaryStressMark;
}

// The reading with its last scalar replaced.
std::string withLastReplaced(std::u32string scalars, char32_t replacement) {
    // back() needs at least one scalar; applyLiaison has returned earlier for an empty reading.
    scalars.back() = replacement;
    return text::utf8(scalars);
}

std::string sibilantLiaison(const std::string& word, const std::u32string& scalars, char32_t last) {
    static const text::RegularExpression silentEnding("(is|us|és)$");
    const std::string phonemes = text::utf8(scalars);
    // The final sibilant is already heard. "six" read sis becomes siz, "tasses" read tas still
    // gains a z for its silent ending, and "fils" read fis stays as it is.
    if (last == U'z' || last == U's') {
        if (voicedFinalS().contains(word)) {
            return withLastReplaced(scalars, U'z');
        }
        return word.ends_with("es") ? phonemes + "z" : phonemes;
    }
    if (sLiaisonWords().contains(word)) {
        return phonemes + "z";
    }
    return silentEnding.firstMatch(word) ? phonemes : phonemes + "z";
}

std::string dentalLiaison(const std::string& word, const std::string& phonemes, char32_t last) {
    static const text::RegularExpression verbEnding("(ait|aient|eut|ont)$");
    // A consonant heard last means the written "ent" is silent, as in "parlent" (paʁl to paʁlt).
    // In "vent" the reading ends in a nasal vowel, so this test fails and the word falls through
    // to the checks below.
    if (word.ends_with("ent") && consonants().contains(last)) {
        return phonemes + "t";
    }
    if (last == U'd' || last == U't') {
        return phonemes;
    }
    // A final d also sounds as t here: "quand" gains a t, not a d.
    if (tLiaisonWords().contains(word) || verbEnding.firstMatch(word)) {
        return phonemes + "t";
    }
    return phonemes;
}

}  // namespace

bool startsWithVowel(std::string_view phonemes) {
    // Stress marks are skipped by their UTF-8 forms; the first other scalar decides (U+FFFD,
    // no vowel, for an ill-formed one or none at all).
    static const std::string primary = text::utf8(primaryStressMark);
    static const std::string secondary = text::utf8(secondaryStressMark);
    while (true) {
        if (phonemes.starts_with(primary)) {
            phonemes.remove_prefix(primary.size());
        } else if (phonemes.starts_with(secondary)) {
            phonemes.remove_prefix(secondary.size());
        } else {
            break;
        }
    }
    const char32_t scalar = text::firstScalar(phonemes);
    // w and j are listed apart because vowels() leaves them out. A ɥ that went through mapToEspeak
    // has become y, which vowels() holds.
    return vowels().contains(scalar) || scalar == U'w' || scalar == U'j';
}

std::string applyLiaison(std::string_view spelling, std::string_view phonemes) {
    std::string word(spelling);
    std::erase(word, '\'');
    const std::u32string scalars = text::unicodeScalars(phonemes);
    // Stress marks are skipped only to find the sound that decides the rule; they stay in the
    // reading returned.
    const auto lastSpoken = std::find_if(scalars.rbegin(), scalars.rend(),
                                         [](char32_t scalar) { return !isStressMark(scalar); });
    // Covers a spelling made only of apostrophes and a reading that is empty or all stress marks;
    // it also keeps word.back() below valid.
    if (word.empty() || lastSpoken == scalars.rend()) {
        return std::string(phonemes);
    }
    const char32_t last = *lastSpoken;
    const std::string reading = text::utf8(scalars);
    // This looks at the last byte, so a word ending in a non-ASCII letter such as "é" takes the
    // default branch.
    switch (word.back()) {
        case 's':
        case 'x':
        case 'z':
            return sibilantLiaison(word, scalars, last);
        case 'n':
            // The tilde test requires the reading to end in a nasal vowel: "bon" read bɔ̃ becomes
            // bɔ̃n, with the vowel left nasal.
            return nasalLiaisonWords().contains(word) && last == combiningTilde ? reading + "n"
                                                                                : reading;
        case 't':
        case 'd':
            return dentalLiaison(word, reading, last);
        case 'f':
            return word == "neuf" && last == U'f' ? withLastReplaced(scalars, U'v') : reading;
        case 'p':
            // "trop" read tʁo becomes tʁop; a reading that already ends in p is left alone.
            return (word == "trop" || word == "beaucoup") && last != U'p' ? reading + "p" : reading;
        default:
            return reading;
    }
}

}  // namespace sonavex::FrenchPhonology
