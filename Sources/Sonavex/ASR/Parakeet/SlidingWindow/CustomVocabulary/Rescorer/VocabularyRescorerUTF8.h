#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/IndexRange.h"

namespace sonavex {

// Where a transcript's words lie in the UTF-8 form of its text, for the evidence a rescoring
// can collect: a word's range covers its letters, numbers and inner technical punctuation
// (an address, a path, a contraction, a price), not the quotation marks around it or the
// sentence punctuation after it. Pure functions; the vocabulary rescorer derives from this
// type, so they read as its own members.
//
// Texts are taken as UTF-8; ill-formed bytes are first replaced with U+FFFD, and offsets are
// those of the text so repaired.
struct VocabularyRescorerUTF8 {
    // The character sets, each of single code points.
    static constexpr std::array<char32_t, 6> leadingQuotationWrappers = {0x0022, 0x201C, 0x00AB,
                                                                         0x2039, 0x300C, 0x300E};
    static constexpr std::array<char32_t, 6> trailingQuotationWrappers = {0x0022, 0x201D, 0x00BB,
                                                                          0x203A, 0x300D, 0x300F};
    // The question and exclamation marks and the colon are not among them.
    static constexpr std::array<char32_t, 7> trailingSentencePunctuation = {
        0x002E, 0x002C, 0x003B, 0x2026, 0x3002, 0x3001, 0xFF1B};
    static constexpr std::array<char32_t, 14> technicalPunctuation = {
        0x0023, 0x002E, 0x0040, 0x0025, 0x0026, 0x002A, 0x002F,
        0x005C, 0x005F, 0x002D, 0x0060, 0x0027, 0x2019, 0x005E};

    // Whether the user-perceived character (UTF-8) is one of the set's code points.
    template <std::size_t Size>
    static bool contains(const std::array<char32_t, Size>& set, std::string_view character) {
        const auto scalar = singleScalar(character);
        for (const char32_t member : set) {
            if (scalar == member) {
                return true;
            }
        }
        return false;
    }

    // The text between two UTF-8 byte offsets; none when the lower one is negative, the upper
    // one is below it or beyond the text, or either falls inside a user-perceived character.
    static std::optional<std::string> substring(std::string_view text, IndexRange utf8Range);

    // Whether a user-perceived character may begin or end a word's range: a letter (first code
    // point Alphabetic), a number (first code point of a numeric type), technical
    // punctuation, or math and currency symbols with only combining marks beside them.
    static bool isSafeLexicalBoundary(std::string_view character);

    // The UTF-8 byte range of the characters [lowerBound, upperBound) of the text, without
    // leading quotation marks and trailing quotation marks and sentence punctuation; none when
    // nothing is left, the range lies outside the text, or what is left does not begin and
    // end with a safe lexical boundary (it ends in "?", "!", ":" or a bracket, say).
    static std::optional<IndexRange> lexicalUTF8Range(IndexRange characterRange,
                                                      std::string_view text);

    // One byte range (lexicalUTF8Range) per word, when the words can be placed in the text in
    // order in exactly one way, matched literally with only characters other than letters and
    // numbers between them and after the last; otherwise, and for a list with an empty word,
    // none for every word. No words give an empty list.
    static std::vector<std::optional<IndexRange>> alignBaseWordsToUTF8Ranges(
        std::string_view baseText, const std::vector<std::string>& baseWords);

  private:
    // The character's code point when it is exactly one, else none.
    static std::optional<char32_t> singleScalar(std::string_view character);
};

}  // namespace sonavex
