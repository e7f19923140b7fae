/*
 * Prepares a user's dictionary for vocabulary boosting and decides which proposed swaps may reach
 * the transcript. The path begins with clean(), whose trimmed entries, unique by term ignoring
 * case, are what the key and the boosting context are meant to be built from. The swap check reads
 * the same entries later, comparing squashed texts but counting words in the unsquashed ones.
 * Nothing is stored between calls, so the caller keeps the cleaned list and passes it back in.
 */
#include "TalvoroKit/TranscriberBoosting.h"

#include <set>
#include <utility>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/ContextBiasingConstants.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"
#include "Sonavex/Shared/TextTrimming.h"
#include "TalvoroKit/TextOperations.h"
#include "TalvoroKit/TranscriberText.h"

namespace talvoro::kit {
namespace {

// Terms shorter than this are too easily heard in ordinary speech to be boosted.
constexpr std::size_t minimumTermCharacters = 3;

// Similarity a heard phrase needs to a form of at least as many words ...
constexpr double sameLengthSimilarity = 0.75;
// ... and to a form of fewer words, which would swallow some of the heard words.
constexpr double swallowingSimilarity = 0.9;

// Keeps the joints visible in a key: term "ab" with alias "cd" must not give the same line as a
// term "abcd" without aliases.
constexpr char unitSeparator = '\x1F';

// Letters and numbers, as a character's first scalar tells.
bool isWordCharacter(std::string_view character) {
    // The empty test guards front(). Judging by the first scalar lets a letter followed by a
    // combining accent count through its base letter.
    const std::u32string scalars = platform::text::unicodeScalars(character);
    return !scalars.empty() && (platform::text::isAlphabetic(scalars.front()) ||
                                platform::text::hasNumericType(scalars.front()));
}

}  // namespace

// "Co-Pilot" and "copilot" both become "copilot", so casing, hyphens and spacing don't lower a
// similarity.
std::string TranscriberBoosting::squashed(std::string_view text) {
    return textops::keepingAlphanumerics(platform::text::lowercased(text));
}

// Counts the starts of runs, so "Anna-Lena" gives 2, and so does "don't", because the apostrophe
// ends a run.
std::size_t TranscriberBoosting::wordCount(std::string_view text) {
    std::size_t count = 0;
    bool inWord = false;
    for (const std::string& character : platform::text::graphemeClusters(text)) {
        const bool wordCharacter = isWordCharacter(character);
        if (wordCharacter && !inWord) {
            ++count;
        }
        inWord = wordCharacter;
    }
    return count;
}

// For heard "tal voro" and the term "Talvoro", both squash to "talvoro", but the form has one word
// against two heard, so the 0.9 threshold applies.
bool TranscriberBoosting::isSafeReplacement(std::string_view original, std::string_view term,
                                            const std::vector<VocabularyEntry>& vocabulary) {
    const std::string heard = squashed(original);
    if (heard.empty()) {
        return false;
    }
    // These views point into the arguments, which outlive the list, so no form is copied.
    std::vector<std::string_view> forms{term};
    const std::string termLowercased = platform::text::lowercased(term);
    for (const auto& entry : vocabulary) {
        if (platform::text::lowercased(entry.term) == termLowercased) {
            forms.insert(forms.end(), entry.soundsLike.begin(), entry.soundsLike.end());
            break;
        }
    }
    // Counted on the original text, since squashing has already removed the spaces that separate
    // words.
    const std::size_t heardWords = wordCount(original);
    for (const std::string_view form : forms) {
        const double similarity = TranscriberText::similarity(heard, squashed(form));
        const double needed =
            wordCount(form) >= heardWords ? sameLengthSimilarity : swallowingSimilarity;
        if (similarity >= needed) {
            return true;
        }
    }
    return false;
}

std::vector<VocabularyEntry> TranscriberBoosting::clean(
    const std::vector<VocabularyEntry>& entries) {
    std::vector<VocabularyEntry> cleaned;
    std::set<std::string> kept;
    for (const auto& entry : entries) {
        std::string term = sonavex::trimmingWhitespaceAndNewlines(entry.term);
        // Measured after trimming and in visible characters, not bytes, so " ab " counts as 2 and
        // is dropped.
        if (platform::text::graphemeClusters(term).size() < minimumTermCharacters) {
            continue;
        }
        // The first entry with a term wins, whatever its capitals.
        if (!kept.insert(platform::text::lowercased(term)).second) {
            continue;
        }
        std::vector<std::string> aliases;
        for (const auto& alias : entry.soundsLike) {
            std::string trimmed = sonavex::trimmingWhitespaceAndNewlines(alias);
            if (!trimmed.empty()) {
                aliases.push_back(std::move(trimmed));
            }
        }
        cleaned.emplace_back(std::move(term), std::move(aliases), false);
    }
    return cleaned;
}

// Order and capitals count, but identifiers don't, so cleaning the same dictionary twice gives
// equal keys despite the fresh identifiers.
std::vector<std::string> TranscriberBoosting::vocabularyKey(
    const std::vector<VocabularyEntry>& vocabulary) {
    std::vector<std::string> key;
    key.reserve(vocabulary.size());
    for (const auto& entry : vocabulary) {
        std::string line = entry.term;
        for (const auto& alias : entry.soundsLike) {
            line += unitSeparator;
            line += alias;
        }
        key.push_back(std::move(line));
    }
    return key;
}

sonavex::CustomVocabularyContext TranscriberBoosting::boostingContext(
    const std::vector<VocabularyEntry>& vocabulary) {
    sonavex::CustomVocabularyContext context;
    for (const auto& entry : vocabulary) {
        // An entry without aliases passes no list at all instead of an empty one.
        context.terms.emplace_back(entry.term, std::nullopt,
                                   entry.soundsLike.empty()
                                       ? std::nullopt
                                       : std::optional<std::vector<std::string>>(entry.soundsLike));
    }
    context.alpha = 0.5f;
    context.minCtcScore = -12.0f;
    context.minSimilarity = 0.52f;
    context.minCombinedConfidence = 0.54f;
    context.minTermLength = 3;
    return context;
}

// The exponent is read on each call; the transcriber stores the result in a const member, so later
// changes don't reach an existing transcriber.
sonavex::VocabularyRescorerConfig TranscriberBoosting::makeDictationRescorerConfig() {
    return sonavex::VocabularyRescorerConfig(
        true, 3, 5, sonavex::ContextBiasingConstants::defaultShortTermCbwTaperExponent(), 0.3f,
        0.5f, false);
}

}  // namespace talvoro::kit
