#include "TalvoroKit/TextPostProcessor.h"

#include <algorithm>
#include <stdexcept>

#include "Platform/Text/CaseMapping.h"
#include "TalvoroKit/BritishSpelling.h"
#include "TalvoroKit/TextOperations.h"
#include "TalvoroKit/TrimmedPunctuation.h"

namespace talvoro::kit {

namespace {

using platform::text::lowercased;
using platform::text::RegularExpression;

// A text is taken as another language only when the recognizer is at least this sure of it.
constexpr double kLeastOtherLanguageLikelihood = 0.7;
// Fewer words than this tell too little about their language.
constexpr std::size_t kLeastWordsToRecognise = 4;
// A pause at a cut shorter than this was a breath inside a sentence.
constexpr double kLongestSentencePause = 1.3;

struct TidyStep {
    RegularExpression expression;
    const char* replacement;
};

const std::vector<TidyStep>& tidySteps() {
    static const std::vector<TidyStep> steps = {
        // Runs of spaces and tabs become one space.
        {RegularExpression(R"([ \t]{2,})"), " "},
        // Repeated commas, with or without white space between, become one.
        {RegularExpression(R"(,(\s*,)+)"), ","},
        // A comma before a sentence end is dropped.
        {RegularExpression(R"(,\s*([.!?]))"), "$1"},
        // Spaces before punctuation that ends a word are removed.
        {RegularExpression(R"( +([,.;:!?]+)(?=\s|$))"), "$1"},
        // White space and clause marks at the start are removed.
        {RegularExpression(R"(^[\s,;:]+)"), ""},
    };
    return steps;
}

// The first word for judging a sentence run-on: up to the first space, spaces before it
// skipped, without the clinging punctuation.
std::optional<std::string> trimmedFirstWord(std::string_view text) {
    const std::vector<std::string_view> words = textops::splitAtSpaces(text);
    if (words.empty()) {
        return std::nullopt;
    }
    return trimmingPunctuation(words.front());
}

bool continuesSentence(const std::string& before, const std::string& after,
                       std::optional<double> pause, const std::vector<std::string>& protectedTerms,
                       const KnownWordPredicate& isKnownWord) {
    // A missing pause, and one that is no number, count as long.
    if (!pause || !(*pause < kLongestSentencePause)) {
        return false;
    }
    // Only a plain full stop was the recognizer's doing; an ellipsis, "?" and "!" are meant.
    if (!before.ends_with('.') || before.ends_with("..")) {
        return false;
    }
    const std::optional<std::string> word = trimmedFirstWord(after);
    if (!word || *word == "I" || word->starts_with("I'")) {
        return false;
    }
    // The user's own terms keep their capitals.
    for (const std::string& term : protectedTerms) {
        if (*word == std::string_view(term).substr(0, term.find(' '))) {
            return false;
        }
    }
    // A plain capitalised word; an acronym or a mixed-case name keeps the sentence break.
    const std::string_view rest = textops::droppingFirstCharacter(*word);
    if (!textops::startsWithUppercaseLetter(*word) || rest != lowercased(rest)) {
        return false;
    }
    // A name the spell checker does not know keeps its capital.
    return isKnownWord(lowercased(*word));
}

}  // namespace

const std::vector<std::string>& TextPostProcessor::builtInProtectedPhrases() {
    static const std::vector<std::string> phrases = {
        "Pearl Harbor",   "Center Parcs",          "Gray's Inn",           "Labor Party",
        "Labor Day",      "Department of Defense", "Secretary of Defense", "Defense Department",
        "Space Center",   "Trade Center",          "Lincoln Center",       "Rockefeller Center",
        "Medical Center", "rigor mortis",
    };
    return phrases;
}

std::string TextPostProcessor::process(std::string_view text, const PostProcessOptions& options,
                                       const platform::language::LanguageRecognizer& recognizer) {
    const std::string trimmed = textops::trimmingWhiteSpace(text);
    if (trimmed.empty()) {
        return {};
    }
    const bool capitaliseStart = textops::startsWithUppercaseLetter(trimmed);

    Shield shield;
    std::string working = applyReplacements(trimmed, options.replacements, shield);
    std::vector<std::string> phrases = builtInProtectedPhrases();
    phrases.insert(phrases.end(), options.protectedTerms.begin(), options.protectedTerms.end());
    working = shield.protectPhrases(phrases, working);
    working = shield.protectCode(working);
    if (options.britishSpelling && isProbablyEnglish(shield.restore(working), recognizer)) {
        working = BritishSpelling::convert(working);
    }
    return tidy(shield.restore(working), capitaliseStart);
}

std::optional<RegularExpression> TextPostProcessor::phraseRegex(std::string_view phrase) {
    return textops::phraseExpression(phrase);
}

std::string TextPostProcessor::applyReplacements(std::string_view text,
                                                 const std::vector<Replacement>& rules,
                                                 Shield& shield) {
    std::string current(text);
    for (const Replacement& rule : rules) {
        const auto expression = phraseRegex(rule.from);
        if (!expression) {
            continue;
        }
        const bool toIsLowerCase = rule.to == lowercased(rule.to);
        std::string replaced = current;
        for (const auto& match : expression->matchesFromLast(current)) {
            const std::optional<std::string_view> matched =
                platform::text::textInRange(current, match.range);
            // A match inside an earlier rule's placeholder (a rule from a number matching its
            // digits) would break the placeholder and lose what that rule inserted.
            if (!matched || Shield::cutsIntoPlaceholder(current, match.range)) {
                continue;
            }
            std::string inserted = rule.to;
            if (toIsLowerCase && textops::startsWithUppercaseLetter(*matched)) {
                inserted = textops::uppercasingFirstCharacter(inserted);
            }
            replaced.replace(match.range.offset, match.range.length,
                             inserted.empty() ? std::string() : shield.hold(std::move(inserted)));
        }
        current = std::move(replaced);
    }
    return current;
}

bool TextPostProcessor::isProbablyEnglish(
    std::string_view text, const platform::language::LanguageRecognizer& recognizer) {
    if (textops::splitAtWhiteSpace(text).size() < kLeastWordsToRecognise) {
        return true;
    }
    const std::optional<std::string> dominant = recognizer.dominantLanguage(text);
    if (!dominant || *dominant == "en") {
        return true;
    }
    for (const auto& hypothesis : recognizer.languageHypotheses(text, 1)) {
        if (hypothesis.language == *dominant) {
            return hypothesis.probability < kLeastOtherLanguageLikelihood;
        }
    }
    return true;
}

std::string TextPostProcessor::tidy(std::string_view text, bool capitaliseStart) {
    std::string tidied(text);
    for (const TidyStep& step : tidySteps()) {
        tidied = step.expression.replacingMatches(tidied, step.replacement);
    }
    tidied = textops::trimmingWhiteSpace(tidied);
    if (capitaliseStart && textops::startsWithLowercaseLetter(tidied)) {
        tidied = textops::uppercasingFirstCharacter(tidied);
    }
    return tidied;
}

std::string TextPostProcessor::join(const std::vector<std::string>& parts,
                                    const std::vector<double>& pauses,
                                    const std::vector<std::string>& protectedTerms,
                                    const KnownWordPredicate& isKnownWord) {
    // Each text keeps the pause that followed it before empty parts are dropped: a pause
    // belongs to its cut, and a gap left by a dropped part spans two cuts and more than a
    // breath, so it has no pause of its own and counts as long.
    std::vector<std::string> texts;
    std::vector<std::optional<double>> pausesAfter;
    std::optional<std::size_t> previousIndex;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (parts[index].empty()) {
            continue;
        }
        if (previousIndex) {
            const bool adjacent = *previousIndex + 1 == index;
            pausesAfter.push_back(adjacent && *previousIndex < pauses.size()
                                      ? std::optional<double>(pauses[*previousIndex])
                                      : std::nullopt);
        }
        texts.push_back(parts[index]);
        previousIndex = index;
    }
    if (texts.empty()) {
        return {};
    }
    for (std::size_t gap = 0; gap + 1 < texts.size(); ++gap) {
        if (continuesSentence(texts[gap], texts[gap + 1], pausesAfter[gap], protectedTerms,
                              isKnownWord)) {
            texts[gap].pop_back();
            texts[gap + 1] = textops::lowercasingFirstCharacter(texts[gap + 1]);
        }
    }
    std::string joined = texts.front();
    for (std::size_t index = 1; index < texts.size(); ++index) {
        joined += ' ';
        joined += texts[index];
    }
    return joined;
}

}  // namespace talvoro::kit
