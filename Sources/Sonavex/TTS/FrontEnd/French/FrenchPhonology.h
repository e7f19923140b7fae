#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/TTS/FrontEnd/RovizeRudLexicon.h"

// French text to the single phoneme string the Kokoro French voice reads: one reading per
// word, words separated by single spaces, punctuation kept in place. Quotes and apostrophes
// are normalized, fixed phrases and spelled acronyms recognized, elided articles and pronouns
// split off, each word stressed by its class, hyphenated words read piece by piece with their
// clitics, and liaison consonants added. Where readings come from is the caller's: it passes
// the lookup. Pure functions; nothing is kept between calls.
namespace sonavex::FrenchPhonology {

enum class Stress { primary, secondary, none };

// What a lookup finds for a word.
struct Pronunciation {
    enum class Source {
        // A lexicon reading, used as it stands; hAspire tells that the word starts with an h
        // aspiré.
        lexicon,
        // A plain IPA reading (citation or fallback) that still passes through mapToEspeak.
        ipa,
        // A plain IPA reading already passed through mapToEspeak for the word it is looked up
        // for, so that a reading used again and again is mapped once; hAspire tells that the
        // plain reading began with "ʼ".
        mapped,
    };
    Source source = Source::ipa;
    std::string phonemes;
    bool hAspire = false;

    static Pronunciation lexicon(std::string phonemes, bool hAspire) {
        return {Source::lexicon, std::move(phonemes), hAspire};
    }
    static Pronunciation ipa(std::string phonemes) { return {Source::ipa, std::move(phonemes)}; }
    // The plain IPA reading of the word, mapped now: read as `ipa(reading)` would be.
    static Pronunciation mapped(std::string_view reading, std::string_view word);
    bool operator==(const Pronunciation&) const = default;
};

// Answers for a lower-cased word.
using Lookup = std::function<std::optional<Pronunciation>(const std::string& word)>;
// Whether the lexicon holds exactly this lower-cased spelling (apostrophes included).
using IsLexiconEntry = std::function<bool(const std::string& word)>;

struct WordReading {
    std::string phonemes;
    bool hAspire = false;
    bool operator==(const WordReading&) const = default;
};

// The citation reading of the word (plain IPA), else the lexicon's with the h-aspiré flag of
// the lower-cased word, else none.
std::optional<Pronunciation> lookup(const std::string& word, const RovizeRudLexicon& lexicon);

// The word's reading with the stress: a lexicon reading as it stands when it already carries
// primary stress and primary is asked, else restressed; a plain IPA reading mapped (a leading
// "ʼ" marks h aspiré); an unknown word with hyphens or apostrophes read piece by piece
// unstressed and stressed as a whole; any other unknown word silent ("").
WordReading wordPhonemes(const std::string& word, Stress stress, const Lookup& lookup);

// The phonemes with the stress mark ("ˈ" or "ˌ") right before the stressed vowel scalar;
// unchanged for `none` or without a vowel.
std::string addStress(std::string_view phonemes, Stress stress);
// The phonemes without "ˈ" and "ˌ".
std::string stripStress(std::string_view phonemes);

// Whether a token (as written) is spelled letter by letter: all capitals, one letter other
// than A and Y, or two to five without a vowel capital (SNCF, TGV; not ONU).
bool isSpelledAcronym(std::string_view token);
// The letter names of the lower-cased word, each but the last with secondary stress, the last
// with primary (sncf: ˌɛsˌɛnsˌeˈɛf); characters without a name are skipped.
std::string spell(std::string_view word);

// The phoneme string of the text. Never fails.
std::string phonemize(std::string_view text, const IsLexiconEntry& isLexiconEntry,
                      const Lookup& lookup);

}  // namespace sonavex::FrenchPhonology
