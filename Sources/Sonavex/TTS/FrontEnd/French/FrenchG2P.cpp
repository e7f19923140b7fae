#include "Sonavex/TTS/FrontEnd/French/FrenchG2P.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonology.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace sonavex {

namespace {

namespace text = platform::text;

// Words with an apostrophe or a hyphen never go to the fallback: their pieces are read, and
// asked for, separately.
bool isLettersOnly(const std::string& word) {
    const auto characters = text::graphemeClusters(word);
    return std::all_of(characters.begin(), characters.end(), [](const std::string& character) {
        return text::isAlphabetic(text::firstScalar(character));
    });
}

}  // namespace

FrenchG2P::FrenchG2P(RovizeRudLexicon lexicon, Fallback fallback)
    : lexicon_(std::move(lexicon)), fallback_(std::move(fallback)) {}

std::string FrenchG2P::textForPhonemizer(std::string_view text) {
    return Numbers::readNumbers(text, Numbers::frenchNumberSpeller());
}

std::string FrenchG2P::phonemize(std::string_view source) {
    return phonemizeRead(textForPhonemizer(source));
}

std::string FrenchG2P::phonemizeRead(std::string_view read) {
    return executor_.isolated([&] {
        // A missing word is asked for the moment the rules first look it up. The rules look
        // words up in the same order whatever the answers (only a missing word with an
        // apostrophe or a hyphen is read again piece by piece, and such a word never goes to
        // the fallback), so this one pass reads as a pass finding the missing words followed
        // by a pass with their answers.
        return FrenchPhonology::phonemize(
            read, [this](const std::string& word) { return lexicon_.lookup(word).has_value(); },
            [this](const std::string& word) -> std::optional<FrenchPhonology::Pronunciation> {
                if (auto found = FrenchPhonology::lookup(word, lexicon_)) {
                    return found;
                }
                askFallbackFor(word);
                return cachedReading(word);
            });
    });
}

std::optional<FrenchPhonology::Pronunciation> FrenchG2P::cachedReading(const std::string& word) {
    const auto cached = fallbackCache_.find(word);
    if (cached == fallbackCache_.end() || cached->second.empty()) {
        return std::nullopt;
    }
    auto mapped = mappedReadings_.find(word);
    if (mapped == mappedReadings_.end()) {
        mapped = mappedReadings_
                     .emplace(word, FrenchPhonology::Pronunciation::mapped(cached->second, word))
                     .first;
    }
    return mapped->second;
}

void FrenchG2P::askFallbackFor(const std::string& word) {
    if (fallbackCache_.contains(word) || !isLettersOnly(word)) {
        return;
    }
    const auto reading = executor_.suspendIsolation([&] { return fallback_(word); });
    fallbackCache_.insert_or_assign(word, reading.value_or(""));
    mappedReadings_.erase(word);
}

}  // namespace sonavex
