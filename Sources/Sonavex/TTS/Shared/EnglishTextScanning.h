#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// How the English rewrites walk their text and say its digits: UTF-8 read one character at a
// byte offset, forward and back, decimal digits of any script taken as ASCII digits, and the
// number words put in their place. An ill-formed byte is a character of its own (U+FFFD), so
// that the bytes around a number are copied as they stand, never dropped. Pure functions,
// callable from any thread; for the English normalizer's stages alone, hence `detail`.
namespace sonavex::EnglishTextNormalizer::detail {

// One character of UTF-8 text: its scalar and its length in bytes.
struct Character {
    char32_t scalar;
    std::size_t length;
};

// The character at the offset, which lies inside the text.
Character characterAt(std::string_view source, std::size_t offset);

// The scalar at the offset; none at the end.
std::optional<char32_t> scalarAt(std::string_view source, std::size_t offset);

// Where the character that ends at the offset starts (offset > 0). A broken sequence is one
// byte, as it is going forward.
std::size_t previousStart(std::string_view source, std::size_t offset);

// The character that ends just before the offset; none at the start.
std::optional<char32_t> scalarBefore(std::string_view source, std::size_t offset);

// An ASCII letter, or a letter of any other script.
bool isLetterScalar(char32_t scalar);

// Whether a letter stands at the offset; false at the end.
bool isLetterAt(std::string_view source, std::size_t offset);

// A decimal digit of any script.
bool isDigitScalar(char32_t scalar);

// The ASCII digit of the decimal digit (of any script) at the offset, with its length; none
// for anything else and at the end.
std::optional<std::pair<char, std::size_t>> digitAt(std::string_view source, std::size_t offset);

// The digits from the offset as ASCII digits, appended; where they end.
std::size_t appendDigits(std::string_view source, std::size_t offset, std::string& digits);

// Three digits and no fourth after the separator at the offset (of the given length): where
// they end, with the digits appended; none otherwise.
std::optional<std::size_t> groupAfter(std::string_view source, std::size_t offset,
                                      std::size_t separatorLength, std::string& digits);

// The say-as words of the content read as the kind ("cardinal", "ordinal", "digits", "time",
// "year"), as SayAsInterpreter writes them.
std::string interpret(std::string_view content, std::string_view kind);

// The words with every hyphen turned to a space: "twenty-one" is "twenty one".
std::string hyphensToSpaces(std::string words);

// An integer's words, hyphens as spaces; one word per digit from 10^18 up, where the number
// words end.
std::string integerWords(std::string_view digits);

}  // namespace sonavex::EnglishTextNormalizer::detail
