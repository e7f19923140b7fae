#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The words English says for numbers, as the say-as readings word them (SayAsInterpreter) with
// every hyphen turned to a space ("twenty one"), the way the English phonemizers take compound
// numbers. Digits are ASCII digits; from 10^18 up, where the number words end, a number is one
// word per digit. Pure functions; any thread.
namespace sonavex::Numbers::EnglishNumberWords {

// The say-as words of the content read as the kind ("cardinal", "ordinal", "digits", "year",
// "time", "date" with its format), hyphens as spaces.
std::string sayAs(std::string_view content, std::string_view kind,
                  std::optional<std::string_view> format = std::nullopt);

// "forty two", "one thousand".
std::string cardinal(std::string_view digits);

// One word per digit: "zero zero seven".
std::string digitByDigit(std::string_view digits);

// A whole number as it is written: digit by digit when a zero leads two or more digits
// ("007"), else its cardinal.
std::string wholeNumber(std::string_view digits);

// "twenty first", "one hundred twelfth".
std::string ordinal(std::string_view digits);

// "nineteen eighty four", "two thousand five", "nineteen hundred".
std::string year(std::string_view digits);

// The ending an ordinal written in digits takes by its last two digits: "st" (21), "nd" (2),
// "rd" (103) or "th" (11, 12, 13, 4).
std::string_view ordinalSuffix(std::string_view digits);

// A decade in the plural, from two or four digits ending in a zero: "nineteen nineties",
// "eighties", "two thousands"; none for other digits or zero.
std::optional<std::string> decade(std::string_view digits);

// A common fraction: "one half", "three quarters", "five sixteenths"; after a whole number
// ("one and a half") a single part up to tenths is "a half", "an eighth".
std::string fraction(std::int64_t numerator, std::int64_t denominator, bool afterWhole);

}  // namespace sonavex::Numbers::EnglishNumberWords
