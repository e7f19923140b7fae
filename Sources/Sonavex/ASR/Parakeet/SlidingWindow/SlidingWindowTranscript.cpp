/*
 * Edits the two transcript texts at their ends, by plain string comparison. The word
 * renderedLastWord finds for one window is what takeBackSeam takes as its second candidate for the
 * next. takeBackSeam has to run before foldWindow adds the new window's text, since it matches
 * only at the end of a text.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowTranscript.h"

#include <array>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

// Empties `text` when it is the candidate, or drops " candidate" from its end; answers
// whether it did either.
bool takeBack(std::string& text, std::string_view candidate) {
    if (text == candidate) {
        text.clear();
        return true;
    }
    // The space check keeps whole words intact: "world" is taken from "hello world", leaving
    // "hello", but not from "underworld".
    if (text.size() > candidate.size() && text.ends_with(candidate) &&
        text[text.size() - candidate.size() - 1] == ' ') {
        text.resize(text.size() - candidate.size() - 1);
        return true;
    }
    return false;
}

std::optional<std::string_view> lastWord(std::string_view text) {
    // Trailing spaces are skipped first: in "ab cd  " the word ends at index 4 and starts at 3,
    // giving "cd". The view points into the caller's text.
    const auto end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const auto space = text.rfind(' ', end);
    const auto start = space == std::string_view::npos ? 0 : space + 1;
    return text.substr(start, end + 1 - start);
}

bool isPunctuationOrWhiteSpace(char32_t scalar) {
    // Tab to carriage return and U+0085 are control characters in Unicode, not separators, so they
    // are listed by hand.
    return platform::text::isPunctuation(scalar) || platform::text::isSeparator(scalar) ||
           (scalar >= U'\t' && scalar <= U'\r') || scalar == U'\u0085';
}

// Only the ends are trimmed, so "Don't," becomes "don't" with its apostrophe kept.
std::string comparable(std::string_view word) {
    const auto scalars = platform::text::unicodeScalars(word);
    return platform::text::lowercased(
        platform::text::utf8(platform::text::trimmingScalars(scalars, &isPunctuationOrWhiteSpace)));
}

}  // namespace

std::string appendingVolatile(std::string_view first, std::string_view second) {
    if (first.empty()) {
        return std::string(second);
    }
    if (second.empty()) {
        return std::string(first);
    }
    std::string joined;
    joined.reserve(first.size() + 1 + second.size());
    joined.append(first).append(" ").append(second);
    return joined;
}

void takeBackSeam(SlidingWindowTranscript& transcript, std::string_view removedText,
                  const std::optional<std::string>& previousRenderedLastWord) {
    if (removedText.empty()) {
        return;
    }
    std::array<std::optional<std::string_view>, 2> candidates = {removedText, std::nullopt};
    if (previousRenderedLastWord) {
        candidates[1] = *previousRenderedLastWord;
    }
    // The removed text is tried on both texts before the rendered word. The second candidate
    // matters when boosting replaced the word, so that the raw text no longer stands in the
    // transcript.
    for (const auto& candidate : candidates) {
        if (candidate && (takeBack(transcript.volatileText, *candidate) ||
                          takeBack(transcript.confirmedText, *candidate))) {
            return;
        }
    }
}

std::optional<std::string> renderedLastWord(
    std::string_view rawText, std::string_view renderedText,
    std::span<const VocabularyRescorerRecords::RescoringResult> replacements) {
    const auto rawLastWord = lastWord(rawText);
    if (!rawLastWord) {
        return std::nullopt;
    }
    const std::string rawCore = comparable(*rawLastWord);
    // Searched from the back so that the last matching replacement wins. For the raw text "call
    // jon" with jon replaced by "John Smith" this returns the whole replacement, where the
    // rendered text's last word would be only "Smith".
    for (auto replacement = replacements.rbegin(); replacement != replacements.rend();
         ++replacement) {
        if (replacement->shouldReplace && comparable(replacement->originalWord) == rawCore) {
            if (replacement->replacementWord && !replacement->replacementWord->empty()) {
                return *replacement->replacementWord;
            }
            // A match without a replacement word ends the search; earlier replacements are not
            // considered, and the rendered text decides.
            break;
        }
    }
    const auto rendered = lastWord(renderedText);
    return rendered ? std::optional<std::string>(*rendered) : std::nullopt;
}

void foldWindow(SlidingWindowTranscript& transcript, std::string_view windowText, bool confirms) {
    if (!confirms) {
        transcript.volatileText = appendingVolatile(transcript.volatileText, windowText);
        return;
    }
    // The old volatile text must move before it is overwritten. From confirmed "x" and volatile "a
    // b", a confirming window "c" leaves confirmed "x a b" and volatile "c".
    if (!transcript.volatileText.empty()) {
        transcript.confirmedText =
            appendingVolatile(transcript.confirmedText, transcript.volatileText);
    }
    transcript.volatileText = std::string(windowText);
}

}  // namespace sonavex
