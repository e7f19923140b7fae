/*
 * Builds the vocabulary that boosting listens for, from a JSON document or a plain text list, and
 * fills in the CTC token ids its terms need. loadVocabularyFile looks at the first meaningful byte
 * and hands the file to one of two loaders, and both pass every term and alias through
 * sanitizeVocabularyTerm before keeping it. Token ids come afterwards, either from a caller's
 * encoder, which leaves existing ids alone, or in loadWithCtcTokens, which encodes every term
 * afresh. Each step returns a new context and the file's order of terms is kept throughout.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyContext.h"

#include <algorithm>
#include <utility>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcTokenizer.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/CustomVocabularyConfig.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/SimpleVocabularyFormat.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

namespace {

using platform::text::GeneralCategory;

// Every term of a plain text file weighs the same.
constexpr float simpleFormatWeight = 10.0f;

bool isControlOrFormat(char32_t scalar) {
    const auto category = platform::text::generalCategory(scalar);
    return category == GeneralCategory::control || category == GeneralCategory::format;
}

// Letters and marks (categories L and M), horizontal white space (Zs and the tab), "-" and
// "'": what a name or word is expected to be made of.
bool isUsualTermScalar(char32_t scalar) {
    switch (platform::text::generalCategory(scalar)) {
        case GeneralCategory::uppercaseLetter:
        case GeneralCategory::lowercaseLetter:
        case GeneralCategory::titlecaseLetter:
        case GeneralCategory::modifierLetter:
        case GeneralCategory::otherLetter:
        case GeneralCategory::nonspacingMark:
        case GeneralCategory::spacingMark:
        case GeneralCategory::enclosingMark:
        case GeneralCategory::spaceSeparator:
            return true;
        default:
            return scalar == U'\t' || scalar == U'-' || scalar == U'\'';
    }
}

// Keeps the plain space and every character that is neither a line break nor white space,
// judged by its first scalar.
std::string withoutBreaksAndOtherWhiteSpace(std::string_view text) {
    // Going by user-perceived character keeps a letter together with its marks, and a carriage
    // return with its line feed goes as one. A space that carries a combining mark is not the
    // plain space, so it is dropped along with the mark.
    std::string kept;
    kept.reserve(text.size());
    for (const std::string& character : platform::text::graphemeClusters(text)) {
        const char32_t first = platform::text::unicodeScalars(character).front();
        if (character == " " || (!simple_vocabulary_format::isLineBreak(first) &&
                                 !platform::text::isWhiteSpace(first))) {
            kept += character;
        }
    }
    return kept;
}

// Gives none when no alias survives, so a term never carries an empty list from here. The warnings
// about aliases are discarded.
std::optional<std::vector<std::string>> cleanedAliases(const std::vector<std::string>& aliases) {
    std::vector<std::string> cleaned;
    for (const std::string& alias : aliases) {
        std::string text = CustomVocabularyContext::sanitizeVocabularyTerm(alias).sanitized;
        if (!text.empty()) {
            cleaned.push_back(std::move(text));
        }
    }
    if (cleaned.empty()) {
        return std::nullopt;
    }
    return cleaned;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        // The separator waits until something has been written, so two warnings give "a, b" with
        // nothing in front or behind.
        if (!text.empty()) {
            text += separator;
        }
        text += part;
    }
    return text;
}

}  // namespace

CustomVocabularyContext::TokenizingOutcome CustomVocabularyContext::tokenizingMissingCtcTokens(
    const CtcEncoder& encode) const {
    // Starts as a copy of this context so that the thresholds carry over; only the copy's terms
    // are then cleared and rebuilt, while the loop reads the originals.
    TokenizingOutcome outcome{*this, 0, {}};
    outcome.context.terms.clear();
    outcome.context.terms.reserve(terms.size());
    for (const CustomVocabularyTerm& term : terms) {
        // A list that is present but empty counts as missing, so such a term goes to the encoder
        // as well.
        if (term.ctcTokenIds() && !term.ctcTokenIds()->empty()) {
            outcome.context.terms.push_back(term);
            continue;
        }
        std::vector<int> ids = encode(term.text());
        if (ids.empty()) {
            outcome.dropped.push_back(term.text());
            continue;
        }
        outcome.context.terms.emplace_back(term.text(), term.weight(), term.aliases(),
                                           term.tokenIds(), std::move(ids), term.minSimilarity());
        // Terms that kept their ids are not counted. Of five terms, two with ids and one that
        // encodes to nothing, tokenized ends at 2, dropped holds one text and four terms remain.
        ++outcome.tokenized;
    }
    return outcome;
}

CustomVocabularyContext::SanitizedTerm CustomVocabularyContext::sanitizeVocabularyTerm(
    std::string_view text) {
    SanitizedTerm result{std::string(text), {}};
    const std::u32string scalars = platform::text::unicodeScalars(text);
    // A tab is a control character, so "New\tYork" is warned about and becomes "NewYork". A
    // no-break space is not one: on its own it starts no cleaning and stays in the term.
    if (std::any_of(scalars.begin(), scalars.end(), isControlOrFormat)) {
        result.warnings.emplace_back("contains control characters");
        result.sanitized = withoutBreaksAndOtherWhiteSpace(text);
    }
    // The remaining tests look at the cleaned text, so their warnings describe what is kept, not
    // what was removed.
    const std::string& cleaned = result.sanitized;
    // Canonical equivalence is used instead of comparing bytes, so a mere change between composed
    // and decomposed form is not taken for a diacritic. "café" folds to "cafe", which is not
    // equivalent, and so is warned about.
    if (!platform::text::canonicallyEquivalent(platform::text::foldingDiacritics(cleaned),
                                               cleaned)) {
        result.warnings.emplace_back("contains diacritics - consider adding ASCII alias");
    }
    const std::u32string cleanedScalars = platform::text::unicodeScalars(cleaned);
    if (std::any_of(cleanedScalars.begin(), cleanedScalars.end(), [](char32_t scalar) {
            return platform::text::generalCategory(scalar) == GeneralCategory::decimalNumber;
        })) {
        result.warnings.emplace_back("contains numbers");
    }
    // Digits are not among the usual characters, so "B2" earns this warning on top of the one
    // about numbers. An empty text passes, as all_of holds for an empty range.
    if (!std::all_of(cleanedScalars.begin(), cleanedScalars.end(), isUsualTermScalar)) {
        result.warnings.emplace_back("contains unusual characters");
    }
    return result;
}

CustomVocabularyContext CustomVocabularyContext::load(const std::filesystem::path& file) {
    // Decoding the whole document comes first, so a malformed file throws before any term is
    // logged.
    const CustomVocabularyConfig config =
        CustomVocabularyConfig::decode(platform::files::readContents(file));
    const AppLogger logger("CustomVocabulary");
    CustomVocabularyContext context;
    context.alpha = config.alpha.value_or(ContextBiasingConstants::defaultAlpha);
    context.minCtcScore =
        config.minCtcScore.value_or(ContextBiasingConstants::defaultMinVocabCtcScore);
    context.minSimilarity =
        config.minSimilarity.value_or(ContextBiasingConstants::defaultMinSimilarity);
    context.minCombinedConfidence = config.minCombinedConfidence.value_or(
        ContextBiasingConstants::defaultMinCombinedConfidence);
    context.minTermLength = config.minTermLength.value_or(3);
    for (const CustomVocabularyTerm& term : config.terms) {
        SanitizedTerm cleaned = sanitizeVocabularyTerm(term.text());
        if (!cleaned.warnings.empty()) {
            logger.warning("Term '" + term.text() + "': " + joined(cleaned.warnings, ", "));
        }
        // Tested apart from the warnings, since a term that was empty in the file raises none and
        // logs only this line, while one made of a single tab logs both.
        if (cleaned.sanitized.empty()) {
            logger.warning("Term '" + term.text() + "' is empty after sanitization, skipping");
            continue;
        }
        context.terms.emplace_back(std::move(cleaned.sanitized), term.weight(),
                                   term.aliases() ? cleanedAliases(*term.aliases()) : std::nullopt,
                                   term.tokenIds(), term.ctcTokenIds(), term.minSimilarity());
    }
    return context;
}

CustomVocabularyContext CustomVocabularyContext::loadFromSimpleFormat(
    const std::filesystem::path& file) {
    const std::string text = platform::files::readUTF8Contents(file);
    CustomVocabularyContext context;
    for (const auto& entry : simple_vocabulary_format::entries(text)) {
        std::string term = sanitizeVocabularyTerm(entry.term).sanitized;
        if (term.empty()) {
            continue;
        }
        // Only text, weight and aliases are given, as the text format has no place for token ids
        // or a threshold of a term's own.
        context.terms.emplace_back(std::move(term), simpleFormatWeight,
                                   cleanedAliases(entry.aliases));
    }
    return context;
}

CustomVocabularyContext CustomVocabularyContext::loadVocabularyFile(
    const std::filesystem::path& file) {
    const std::string bytes = platform::files::readContents(file);
    const auto first = bytes.find_first_not_of(" \t\n\r");
    // The test for npos comes first because an empty or blank file has no byte to look at. Only an
    // opening brace selects JSON; a file that starts with "[" is read as a text list.
    if (first != std::string::npos && bytes[first] == '{') {
        return load(file);
    }
    return loadFromSimpleFormat(file);
}

CustomVocabularyContext::LoadedWithCtcTokens CustomVocabularyContext::loadWithCtcTokens(
    const std::filesystem::path& file, CtcModelVariant ctcVariant) {
    // The download has to come before both loads: the models are read from the folder it returns,
    // and the tokenizer further down from the variant's cache folder.
    const std::filesystem::path folder = CtcModels::download(std::nullopt, ctcVariant, false);
    CtcModels models = CtcModels::load(folder, ctcVariant);
    const CustomVocabularyContext fromFile = loadVocabularyFile(file);
    const CtcTokenizer tokenizer = CtcTokenizer::load(CtcModels::defaultCacheDirectory(ctcVariant));
    // The copy brings the file's thresholds along; its terms are emptied and refilled from
    // fromFile, which stays unchanged while it is walked.
    CustomVocabularyContext vocab = fromFile;
    vocab.terms.clear();
    for (const CustomVocabularyTerm& term : fromFile.terms) {
        // Every term is encoded here, even one whose JSON entry already lists CTC ids, so all ids
        // come from this variant's tokenizer.
        std::vector<int> ids = tokenizer.encode(term.text());
        if (ids.empty()) {
            continue;
        }
        // Ids of another recognizer's vocabulary mean nothing beside the spotter's.
        vocab.terms.emplace_back(term.text(), term.weight(), term.aliases(), std::nullopt,
                                 std::move(ids), term.minSimilarity());
    }
    return {std::move(vocab), std::move(models)};
}

}  // namespace sonavex
