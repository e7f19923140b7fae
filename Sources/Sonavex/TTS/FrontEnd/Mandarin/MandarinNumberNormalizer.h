#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Text/RegularExpression.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberWords.h"

// Mandarin text with its numbers written as Hanzi numerals, so that the later stages of the
// Mandarin front end see characters only, and the word builders of those numerals. Pure
// functions; any thread.
namespace sonavex::MandarinNumberNormalizer {

// A match's captures: index 0 is the whole match, then the groups in order; a group that took
// no part reads as empty. Views into the text being rewritten.
using Captures = std::vector<std::string_view>;
// A match's replacement text.
using Transform = std::string (*)(const Captures&);

struct PipelineEntry {
    // ICU syntax: "\d" is a decimal digit of any script, "\b" a word boundary at which Hanzi
    // count as word characters.
    std::string_view pattern;
    Transform transform;
};

// Fourteen kinds of number as regular expressions, for a caller that rewrites one kind at a
// time with `apply`: dates (year, month, day; year and month; dashed or slashed; year), clock
// times with and without seconds, yuan, dollars, euros, pounds (the sign before the amount),
// percentages ("%" or "％"), fractions, decimals, integers; the integer part of an amount, a
// percentage, a decimal or an integer may have digit-group commas ("1,000", not "1,0000").
// Each transform reads its match as `normalize` reads it alone ("9:00" 九点, "$1,000.50"
// 一千点五美元, "24/7" 二十四杠七).
const std::vector<PipelineEntry>& pipeline();

// One of the pipeline's fixed patterns compiled. A pattern that does not compile is a
// programming error: the program stops with "MandarinNumberNormalizer: invalid regex " and the
// pattern.
platform::text::RegularExpression compiledPattern(std::string_view pattern);

// The text with every number read: the number scanner finds each one (Numbers/NumberScanner.h
// says what it takes in: signs, groups, currencies before or after, fractions...) and the
// Mandarin speller words it (Numbers/MandarinNumberSpeller.h says how), so that no digit,
// look-alike number or vulgar fraction reaches the phonemizer. A decimal digit of any script
// stands for its value ("１２.５" is 十二点五, "٣٤" 三十四); a number too long for 64 bits is
// read digit by digit.
// Never fails; text without a character that may start a number comes back unchanged
// (ill-formed UTF-8 reads as U+FFFD). Linear in the text's length.
std::string normalize(std::string_view text);

// The text with every match of the expression, left to right and none overlapping, replaced
// by the transform's result; the text between matches is copied unchanged.
std::string apply(const platform::text::RegularExpression& expression, Transform transform,
                  std::string_view text);

// ASCII digits with an optional sign that make a 64-bit integer, as `cardinal`; any other text
// unchanged ("007" is 七; full-width digits and a 20-digit run stay as they are).
std::string intToHanzi(std::string_view text);

// The word builders of the Hanzi numerals, as the Mandarin speller words numbers with them
// (Numbers/MandarinNumberWords.h says what each reads): `cardinal` (10086 一万零八十六),
// `decimal` ("3.50" 三点五), `digitString` ("2024" 二零二四) and `fourDigitChunk`.
using Numbers::MandarinNumberWords::cardinal;
using Numbers::MandarinNumberWords::decimal;
using Numbers::MandarinNumberWords::digitString;
using Numbers::MandarinNumberWords::fourDigitChunk;

}  // namespace sonavex::MandarinNumberNormalizer
