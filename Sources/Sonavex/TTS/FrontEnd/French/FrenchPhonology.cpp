/*
 * Turns French text into phonemes in three passes: tokens become items that hold a reading,
 * liaison then changes an item according to the reading after it, and the items are joined with
 * their spacing. A word is spelled as an acronym, read by its hyphenated pieces or read whole,
 * with the reading of an elided prefix put in front. Fixed phrases, letter names, elided prefixes
 * and a few clitics take their sound straight from the tables; other words go to the caller's
 * lookup. Stress depends on the token that follows, and liaison on the next finished reading, so
 * liaison runs only after every item exists.
 */
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonology.h"

#include <algorithm>
#include <vector>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Replacing.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchLiaison.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonemeMapping.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonologyTables.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchTokenization.h"

namespace sonavex::FrenchPhonology {

namespace {

namespace text = platform::text;

// What the main rule builds per token.
struct Item {
    bool isWord = false;
    // Punctuation keeps the mark itself here. An unknown word leaves it empty, and join then drops
    // the piece but passes its space on.
    std::string phonemes;
    // The lower-cased spelling liaison reads; empty for punctuation.
    std::string word;
    // Set when the word before must not add a liaison consonant, even if this reading starts with
    // a vowel.
    bool hAspire = false;
    bool spaceBefore = false;
};

// The pieces of the text between any of the separator bytes, empty pieces dropped.
std::vector<std::string> piecesBetween(std::string_view source, std::string_view separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The end is clamped to the size, so the last piece needs no separator after it and the next
    // start, size + 1, ends the loop. "a--b" split at "-" gives [0,1), the empty [2,2), which is
    // dropped, and [3,4).
    while (start <= source.size()) {
        const std::size_t end = std::min(source.find_first_of(separators, start), source.size());
        if (end > start) {
            pieces.emplace_back(source.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// NFC, the typographic apostrophe as the straight one, guillemets as curly double quotes.
std::string normalizedQuotes(std::string_view source) {
    if (text::isASCII(source)) {
        // Already composed, and without any of those marks.
        return std::string(source);
    }
    // Composition gives an accented letter one spelling, which the tables need because they
    // compare keys exactly.
    std::string normalized = text::canonicalComposition(source);
    // Tokenization and the elision rules test only for the straight apostrophe, so this has to
    // happen before the text is cut into tokens.
    platform::text::replaceAll(normalized, "’", "'");
    platform::text::replaceAll(normalized, "«", "“");
    platform::text::replaceAll(normalized, "»", "”");
    return normalized;
}

// The returned view points at the table's own text, not at the key, so it outlives the key passed
// in.
std::optional<std::string_view> entryOf(const WordTable& table, std::string_view key) {
    const auto found = table.find(key);
    if (found == table.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The class stress of the word, raised to primary before a pause or at the end of the text.
Stress effectiveStress(const std::string& classWord, const std::vector<Token>& tokens,
                       std::size_t index) {
    // The pause marks are punctuation, so a word token that follows is never one.
    const bool pauseFollows =
        index + 1 == tokens.size() ||
        (!tokens[index + 1].isWord && pauseMarks().contains(tokens[index + 1].text));
    // Tested before the word classes, so that "pour" takes primary stress in "pour, dit-il"
    // although it is listed as unstressed.
    if (pauseFollows) {
        return Stress::primary;
    }
    if (unstressedWords().contains(classWord)) {
        return Stress::none;
    }
    return secondaryWords().contains(classWord) ? Stress::secondary : Stress::primary;
}

// A later piece of a hyphenated compound: the euphonic t, a reduced or unstressed clitic,
// moi and toi with secondary stress, anything else with primary.
WordReading laterCompoundPiece(const std::string& piece, const Lookup& lookup) {
    // Answered without the lookup, which could otherwise return a reading for the letter t
    // standing alone.
    if (piece == "t") {
        return {"t", false};
    }
    if (const auto reduced = entryOf(reducedClitics(), piece)) {
        return {std::string(*reduced), false};
    }
    if (unstressedClitics().contains(piece)) {
        return wordPhonemes(piece, Stress::none, lookup);
    }
    if (piece == "moi" || piece == "toi") {
        return wordPhonemes(piece, Stress::secondary, lookup);
    }
    return wordPhonemes(piece, Stress::primary, lookup);
}

// A hyphenated word read piece by piece, with liaison inside it (dit-il, a-t-il, vas-y).
WordReading compoundReading(const std::string& rest, const Lookup& lookup) {
    const auto pieces = piecesBetween(rest, "-");
    // The first piece is read unconditionally below, so a text of nothing but hyphens has to leave
    // here.
    if (pieces.empty()) {
        return {};
    }
    std::vector<WordReading> readings;
    // Only the unstressed list is asked for the first piece; a word with secondary stress on its
    // own gets primary here.
    readings.push_back(wordPhonemes(
        pieces.front(), unstressedWords().contains(pieces.front()) ? Stress::none : Stress::primary,
        lookup));
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        readings.push_back(laterCompoundPiece(pieces[index], lookup));
    }
    std::string joined;
    for (std::size_t index = 0; index < readings.size(); ++index) {
        // Liaison is decided by the sound of the next piece but applied with the spelling of this
        // one, so pieces and readings must keep the same indices. In "vas-y" the reading of "y"
        // starts with a vowel, and "vas" is handed to applyLiaison.
        const bool vowelFollows = index + 1 < readings.size() && !readings[index + 1].hAspire &&
                                  startsWithVowel(readings[index + 1].phonemes);
        joined += vowelFollows ? applyLiaison(pieces[index], readings[index].phonemes)
                               : readings[index].phonemes;
    }
    // Only the first piece meets the word before the compound, so its flag stands for the whole.
    return {std::move(joined), readings.front().hAspire};
}

// Builds the item of one word token. For "l'ami", when the lexicon has no such entry, the prefix
// is "l" and the rest "ami"; the rest alone decides stress class and later liaison, and the mapped
// prefix is put before its reading.
Item wordItem(const std::vector<Token>& tokens, std::size_t index,
              const IsLexiconEntry& isLexiconEntry, const Lookup& lookup) {
    const Token& token = tokens[index];
    std::string lowered = text::lowercased(token.text);
    // Remembered before the apostrophe is removed, since it is what tells the elided "l'" from a
    // bare letter "l".
    const bool endedWithApostrophe = lowered.ends_with('\'');
    while (lowered.ends_with('\'')) {
        lowered.pop_back();
    }
    // Judged on the token as written, because the lowered form has lost the capitals. Class stress
    // and a following pause play no part in a spelled reading.
    if (isSpelledAcronym(token.text)) {
        return {true, spell(lowered), lowered, false, token.spaceBefore};
    }

    std::string prefix;
    std::string rest = lowered;
    const auto elided = entryOf(elisionPrefixes(), lowered);
    // An elided word standing alone, such as "qu'" before a space, is all prefix; the empty rest
    // then skips the word reading below.
    if (endedWithApostrophe && elided) {
        prefix = *elided;
        rest.clear();
    } else if (const auto apostrophe = lowered.find('\'');
               apostrophe != std::string::npos && !isLexiconEntry(lowered)) {
        // Splits at the first apostrophe, and only after a known prefix: "quelqu'un" stays whole
        // because "quelqu" is not in the table.
        if (const auto before = entryOf(elisionPrefixes(), lowered.substr(0, apostrophe))) {
            prefix = *before;
            rest = lowered.substr(apostrophe + 1);
        }
    }

    // A spelling the lexicon holds whole keeps its elision in the rest, yet its class comes from
    // the word behind it: "jusqu'à" would be classed as "à", hence unstressed unless a pause
    // follows.
    std::string classWord = rest;
    if (const auto apostrophe = rest.find('\'');
        apostrophe != std::string::npos &&
        elisionPrefixes().contains(std::string_view(rest).substr(0, apostrophe))) {
        classWord = rest.substr(apostrophe + 1);
    }

    const Stress stress = effectiveStress(classWord, tokens, index);
    WordReading reading;
    // Neither class list has a hyphenated word, so a hyphenated rest is always primary and is read
    // by pieces, never looked up whole. Adding such a word to a list would send it to wordPhonemes
    // instead.
    if (rest.find('-') != std::string::npos && stress == Stress::primary) {
        reading = compoundReading(rest, lookup);
    } else if (!rest.empty()) {
        reading = wordPhonemes(rest, stress, lookup);
    }
    if (!prefix.empty()) {
        // The prefix goes in after stress has been placed, so it cannot attract the mark.
        reading.phonemes = mapToEspeak(prefix, "") + reading.phonemes;
    }
    return {true, std::move(reading.phonemes), std::move(classWord), reading.hAspire,
            token.spaceBefore};
}

// Liaison between neighbouring words, judged on the readings as built.
void addLiaisonBetweenWords(std::vector<Item>& items) {
    std::vector<bool> vowelFollows(items.size(), false);
    for (std::size_t index = 0; index + 1 < items.size(); ++index) {
        const Item& next = items[index + 1];
        // Both neighbours must be words, so a punctuation item between them blocks liaison. The
        // last item has no neighbour and keeps false.
        vowelFollows[index] =
            items[index].isWord && next.isWord && !next.hAspire && startsWithVowel(next.phonemes);
    }
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (vowelFollows[index]) {
            items[index].phonemes = applyLiaison(items[index].word, items[index].phonemes);
        }
    }
}

}  // namespace

std::optional<Pronunciation> lookup(const std::string& word, const RovizeRudLexicon& lexicon) {
    // The overrides come first and hide any lexicon entry for the same word: "est" is read from
    // here whatever the lexicon says.
    if (const auto citation = entryOf(citationOverrides(), word)) {
        return Pronunciation::ipa(std::string(*citation));
    }
    if (auto reading = lexicon.lookup(word)) {
        const auto& hAspireWords = lexicon.hAspireWords();
        const bool hAspire = !hAspireWords.empty() && hAspireWords.contains(text::lowercased(word));
        return Pronunciation::lexicon(std::move(*reading), hAspire);
    }
    return std::nullopt;
}

Pronunciation Pronunciation::mapped(std::string_view reading, std::string_view word) {
    // The flag is taken from the reading before mapping, just as wordPhonemes does for a plain IPA
    // reading, so both routes agree on h aspiré.
    return {Source::mapped, mapToEspeak(reading, word), reading.starts_with("ʼ")};
}

WordReading wordPhonemes(const std::string& word, Stress stress, const Lookup& lookup) {
    auto found = lookup(word);
    if (found && found->source == Pronunciation::Source::lexicon) {
        // The lexicon's own stress position wins here; adding a mark as well would leave the word
        // with two.
        if (stress == Stress::primary && found->phonemes.find("ˈ") != std::string::npos) {
            return {std::move(found->phonemes), found->hAspire};
        }
        // Old marks go first, so that at most one remains, and none at all when no stress is
        // asked.
        return {addStress(stripStress(found->phonemes), stress), found->hAspire};
    }
    if (found && found->source == Pronunciation::Source::mapped) {
        return {addStress(found->phonemes, stress), found->hAspire};
    }
    if (found) {
        // Mapping comes before stress, because it can change which vowels are there and the mark
        // must go by the final ones.
        return {addStress(mapToEspeak(found->phonemes, word), stress),
                found->phonemes.starts_with("ʼ")};
    }
    if (word.find_first_of("-'") == std::string::npos) {
        return {};
    }
    std::string joined;
    // A piece contains neither separator, so the recursion ends one level down. An unknown piece
    // adds nothing, while the others are still heard under one common stress.
    for (const auto& piece : piecesBetween(word, "-'")) {
        joined += wordPhonemes(piece, Stress::none, lookup).phonemes;
    }
    return {addStress(joined, stress), false};
}

std::string addStress(std::string_view phonemes, Stress stress) {
    if (stress == Stress::none) {
        return std::string(phonemes);
    }
    std::u32string scalars = text::unicodeScalars(phonemes);
    const int stressed = lastVowelIndex(scalars);
    if (stressed < 0) {
        return std::string(phonemes);
    }
    // The index counts scalars, not UTF-8 bytes, which is why the text was decoded first. In
    // "dubləve" the last vowel is at 6, giving "dubləvˈe" for primary stress.
    scalars.insert(scalars.begin() + stressed,
                   stress == Stress::primary ? primaryStressMark : secondaryStressMark);
    return text::utf8(scalars);
}

std::string stripStress(std::string_view phonemes) {
    std::u32string scalars = text::unicodeScalars(phonemes);
    std::erase_if(scalars, [](char32_t scalar) {
        return scalar == primaryStressMark || scalar == secondaryStressMark;
    });
    return text::utf8(scalars);
}

bool isSpelledAcronym(std::string_view token) {
    const bool hasSmallASCIILetter = std::any_of(
        token.begin(), token.end(), [](char byte) { return byte >= 'a' && byte <= 'z'; });
    // The byte test settles ordinary words without any case mapping. The last comparison rejects
    // tokens that have no case at all, which would otherwise pass as all capitals.
    if (hasSmallASCIILetter || text::uppercased(token) != token ||
        text::lowercased(token) == token) {
        return false;
    }
    const auto characters = text::graphemeClusters(token);
    // A lone capital also needs a letter name, so "É" is not spelled.
    if (characters.size() == 1) {
        return characters.front() != "A" && characters.front() != "Y" &&
               letterNames().contains(text::lowercased(characters.front()));
    }
    if (characters.size() > 5) {
        return false;
    }
    return std::none_of(characters.begin(), characters.end(), [](const std::string& character) {
        return spellingBlockers().contains(character);
    });
}

std::string spell(std::string_view word) {
    // Names are collected before stress is given, so primary falls on the last character that has
    // a name, even if nameless ones follow. "tgv" becomes "tˌeʒˌevˈe".
    std::vector<std::string_view> names;
    for (const auto& character : text::graphemeClusters(word)) {
        if (const auto name = entryOf(letterNames(), character)) {
            names.push_back(*name);
        }
    }
    std::string spelled;
    for (std::size_t index = 0; index < names.size(); ++index) {
        spelled +=
            addStress(names[index], index + 1 < names.size() ? Stress::secondary : Stress::primary);
    }
    return spelled;
}

std::string phonemize(std::string_view source, const IsLexiconEntry& isLexiconEntry,
                      const Lookup& lookup) {
    const auto tokens = tokenize(normalizedQuotes(source));
    std::vector<Item> items;
    items.reserve(tokens.size());
    for (std::size_t index = 0; index < tokens.size(); ++index) {
        const Token& token = tokens[index];
        if (!token.isWord) {
            // Phrases are tried before single words, and their reading keeps its own stress even
            // when a pause follows.
            items.push_back({false, token.text, "", false, token.spaceBefore});
        } else if (const auto phrase = matchPhrase(tokens, index)) {
            const auto& [count, reading] = *phrase;
            // Liaison with the next word depends on the end of the phrase, so the item carries the
            // spelling of its last word, "monde" for "tout le monde".
            items.push_back({true, reading, text::lowercased(tokens[index + count - 1].text), false,
                             token.spaceBefore});
            // The loop's own increment steps over the last word of the phrase.
            index += count - 1;
        } else {
            items.push_back(wordItem(tokens, index, isLexiconEntry, lookup));
        }
    }
    addLiaisonBetweenWords(items);
    std::vector<JoinPiece> pieces;
    pieces.reserve(items.size());
    for (auto& item : items) {
        pieces.push_back({item.isWord, std::move(item.phonemes), item.spaceBefore});
    }
    return join(pieces);
}

}  // namespace sonavex::FrenchPhonology
