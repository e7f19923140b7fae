#include "Sonavex/TTS/FrontEnd/French/FrenchPhonemeMapping.h"

#include <optional>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/RegularExpression.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::FrenchPhonology {

namespace {

namespace text = platform::text;
using text::RegularExpression;

constexpr char32_t schwa = U'ə';

// The text of capture group 1 of every match, in order; matches whose group took no part are
// skipped.
std::vector<std::string> allMatches(std::string_view source, const RegularExpression& pattern) {
    std::vector<std::string> captures;
    for (const auto& match : pattern.matches(source)) {
        if (!match.groups.empty() && match.groups.front()) {
            if (const auto capture = text::textInRange(source, *match.groups.front())) {
                captures.emplace_back(*capture);
            }
        }
    }
    return captures;
}

bool contains(const RegularExpression& pattern, std::string_view source) {
    return pattern.firstMatch(source).has_value();
}

// Whether the text holds the literal: a pattern that needs it cannot match without it, so
// the search is skipped for most readings.
bool holds(std::string_view source, std::string_view literal) {
    return source.find(literal) != std::string_view::npos;
}

bool inSet(const ScalarSet& set, char32_t scalar) {
    return set.contains(scalar);
}

// Steps 1: g as ɡ, ɥ as y, the h-aspiré mark and the undertie dropped.
std::u32string cleanedSymbols(std::string_view phonemes) {
    std::u32string cleaned;
    for (const char32_t scalar : text::unicodeScalars(phonemes)) {
        switch (scalar) {
            case U'g':
                cleaned += U'\u0261';
                break;
            case U'\u0265':
                cleaned += U'y';
                break;
            case U'\u02BC':
            case U'\u203F':
                break;
            default:
                cleaned += scalar;
        }
    }
    return cleaned;
}

// Step 2: a written b before t, s or c is heard as p; the first such p becomes b again.
std::string writtenBHeardAsP(std::string phonemes, std::string_view word) {
    static const RegularExpression spelling("b[tsc]");
    static const RegularExpression heard("p(?=[tsk])");
    if (!holds(word, "b") || !contains(spelling, word)) {
        return phonemes;
    }
    if (const auto match = heard.firstMatch(phonemes)) {
        phonemes.replace(match->range.offset, match->range.length, "b");
    }
    return phonemes;
}

// Step 3: a first-syllable e the reading lost between two consonants (pti for petit).
std::u32string insertedFirstSchwa(std::u32string phonemes, std::string_view word) {
    const auto letters = text::graphemeClusters(word);
    if (phonemes.size() < 2 || letters.size() < 3) {
        return phonemes;
    }
    const auto isOneOf = [](const std::string& letter, std::string_view set) {
        return letter.size() == 1 && set.find(letter.front()) != std::string_view::npos;
    };
    const bool eAfterConsonant = letters[1] == "e" && !isOneOf(letters[0], "aeiouy");
    const bool consonantThird = !isOneOf(letters[2], "aeiouysxz");
    const bool noDoubling = letters.size() == 3 || letters[2] != letters[3];
    const bool twoConsonants = inSet(consonants(), phonemes[0]) &&
                               inSet(consonants(), phonemes[1]) &&
                               !inSet(onsetSeconds(), phonemes[1]);
    if (eAfterConsonant && consonantThird && noDoubling && twoConsonants) {
        phonemes.insert(phonemes.begin() + 1, schwa);
    }
    return phonemes;
}

// Step 4: e before a written doubled consonant is open (dessin, belle); one change per pair.
std::string openEBeforeDoubledConsonant(std::string phonemes, std::string_view word) {
    static const RegularExpression doubled("e(ll|ss|tt|nn|mm|rr)");
    if (!holds(word, "e")) {
        return phonemes;
    }
    for (const auto& pair : allMatches(word, doubled)) {
        const std::string consonant = pair == "rr" ? "ʁ" : pair.substr(0, 1);
        const auto at = phonemes.find("e" + consonant);
        if (at != std::string::npos) {
            phonemes.replace(at, 1, "ɛ");
        }
    }
    return phonemes;
}

// Step 5: œ closes to ø before the stressed vowel (and before v, p, t or b in it, unless the
// spelling has œ); ɔ closes to o before the stressed vowel in an open syllable, unless a
// doubled consonant after o in the spelling keeps it open.
std::u32string vowelQualityByPosition(std::u32string phonemes, std::string_view word) {
    static const RegularExpression doubledAfterO("o(mm|nn|pp|ll|tt|rr|ff|cc)");
    const int stressed = lastVowelIndex(phonemes);
    const bool openOCloses = !holds(word, "o") || !contains(doubledAfterO, word);
    const bool spelledWithOE = word.find("œ") != std::string_view::npos;
    const auto count = static_cast<int>(phonemes.size());
    const auto at = [&](int index) -> std::optional<char32_t> {
        if (index < count) {
            return phonemes[static_cast<std::size_t>(index)];
        }
        return std::nullopt;
    };
    for (int index = 0; index < count; ++index) {
        char32_t& scalar = phonemes[static_cast<std::size_t>(index)];
        const auto next = at(index + 1);
        if (next == combiningTilde) {
            continue;
        }
        if (scalar == U'œ') {
            const bool beforeClosingConsonant =
                next && (*next == U'v' || *next == U'p' || *next == U't' || *next == U'b');
            if (index < stressed || (beforeClosingConsonant && !spelledWithOE)) {
                scalar = U'ø';
            }
        } else if (scalar == U'ɔ' && index < stressed) {
            const auto afterNext = at(index + 2);
            const bool closedSyllable = next && afterNext && inSet(consonants(), *next) &&
                                        inSet(consonants(), *afterNext) &&
                                        !inSet(onsetSeconds(), *afterNext);
            if (!closedSyllable && openOCloses) {
                scalar = U'o';
            }
        }
    }
    return phonemes;
}

// Step 6: a schwa between single consonants, each flanked by a vowel, is dropped (samədi).
std::u32string schwaBetweenSingleConsonantsDropped(std::u32string phonemes) {
    if (phonemes.size() <= 4) {
        return phonemes;
    }
    for (std::size_t index = 2; index + 2 < phonemes.size(); ++index) {
        if (phonemes[index] == schwa && inSet(consonants(), phonemes[index - 1]) &&
            inSet(vowels(), phonemes[index - 2]) && inSet(consonants(), phonemes[index + 1]) &&
            inSet(vowels(), phonemes[index + 2])) {
            phonemes.erase(index, 1);
        }
    }
    return phonemes;
}

// Steps 7 and 8: ɲ as nj except at the end after anything but a, e or ɛ; the glide after an
// obstruent-liquid cluster dropped (uvʁije).
std::string palatalsAndGlides(std::string phonemes) {
    static const RegularExpression innerPalatal("ɲ(?!$)");
    static const RegularExpression finalPalatal("(?<=[aeɛ])ɲ$");
    static const RegularExpression glideAfterCluster("(?<=[bdfɡkpstv][lʁ])ij(?=[aeiouyøœɛɔɑə])");
    if (holds(phonemes, "ɲ")) {
        phonemes = innerPalatal.replacingMatches(phonemes, "nj");
        phonemes = finalPalatal.replacingMatches(phonemes, "nj");
    }
    return holds(phonemes, "ij") ? glideAfterCluster.replacingMatches(phonemes, "i") : phonemes;
}

// Step 9: a stressed o or y is long when the last vowel letter is ô or û (côte).
std::u32string longVowelUnderCircumflex(std::u32string phonemes, std::string_view word) {
    static const RegularExpression circumflex("[ôû][^aeiouyéèêàâîôû]*e?s?$");
    if ((!holds(word, "ô") && !holds(word, "û")) || !contains(circumflex, word)) {
        return phonemes;
    }
    const int stressed = lastVowelIndex(phonemes);
    if (stressed >= 0) {
        const auto index = static_cast<std::size_t>(stressed);
        if (phonemes[index] == U'o' || phonemes[index] == U'y') {
            phonemes.insert(phonemes.begin() + static_cast<std::ptrdiff_t>(index) + 1, U'ː');
        }
    }
    return phonemes;
}

}  // namespace

const ScalarSet& vowels() {
    static const ScalarSet set = {U'a', U'e', U'i', U'o', U'u', U'y', U'ø',
                                  U'œ', U'ɛ', U'ɔ', U'ɑ', U'ə', U'ɜ'};
    return set;
}

const ScalarSet& consonants() {
    static const ScalarSet set = {U'b', U'd', U'f', U'\u0261', U'k', U'l', U'm', U'n', U'p', U's',
                                  U't', U'v', U'z', U'ʃ',      U'ʒ', U'ʁ', U'j', U'w', U'ɲ', U'ŋ'};
    return set;
}

const ScalarSet& onsetSeconds() {
    static const ScalarSet set = {U'ʁ', U'l', U'j'};
    return set;
}

int lastVowelIndex(std::u32string_view scalars) {
    int last = static_cast<int>(scalars.size()) - 1;
    while (last >= 0 && !inSet(vowels(), scalars[static_cast<std::size_t>(last)])) {
        --last;
    }
    if (last < 0 || scalars[static_cast<std::size_t>(last)] != schwa) {
        return last;
    }
    for (int earlier = last - 1; earlier >= 0; --earlier) {
        if (inSet(vowels(), scalars[static_cast<std::size_t>(earlier)])) {
            return earlier;
        }
    }
    return last;
}

std::string mapToEspeak(std::string_view phonemes, std::string_view word) {
    std::string result = writtenBHeardAsP(text::utf8(cleanedSymbols(phonemes)), word);
    result = text::utf8(insertedFirstSchwa(text::unicodeScalars(result), word));
    result = openEBeforeDoubledConsonant(std::move(result), word);
    auto scalars = vowelQualityByPosition(text::unicodeScalars(result), word);
    result = palatalsAndGlides(text::utf8(schwaBetweenSingleConsonantsDropped(std::move(scalars))));
    return text::utf8(longVowelUnderCircumflex(text::unicodeScalars(result), word));
}

}  // namespace sonavex::FrenchPhonology
