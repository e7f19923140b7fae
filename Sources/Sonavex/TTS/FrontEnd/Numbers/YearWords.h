#pragma once

#include <span>
#include <string_view>

// The words right beside a plain number of four digits that tell whether it counts or names a
// year, one table per language whose years are said otherwise than its counts, as data: English
// says "1250 pupils" one thousand two hundred fifty pupils and "in 1250" in twelve fifty. What
// the table holds are the language's closed classes and endings, not its nouns: a noun the
// number counts is told by its shape (a plural), a year by the words that set it in time or make
// it qualify a noun. NumberScanner.h says how the scanner weighs them. Data only; any thread.
namespace sonavex::Numbers {

struct YearWords {
    // Whether a word names a unit, a currency or a span of time that the number before it counts
    // ("1500 dollars", "3000 miles", "1500 hours", "1000 meter"), in any letter case.
    bool (*countsUnit)(std::string_view word) = nullptr;
    // The ending of a plural ("s" of "homes", "acres", "families"), and the endings of words that
    // end so and are none ("ss" of "class", "us", "is").
    std::string_view pluralEnding;
    std::span<const std::string_view> singularEndings;
    // Plurals the language forms otherwise and nouns that count as they stand, and the words of a
    // scale, in lower case ("people", "children", "staff", "sheep", "million"): a number right
    // before one counts it.
    std::span<const std::string_view> otherPlurals;
    // The endings of words that are no noun a number qualifies or counts: adverbs and the forms
    // of verbs ("ly", "ed", "ing": "1500 monthly", "1365 remaining").
    std::span<const std::string_view> notNounEndings;
    // Words, in lower case, that may stand between a number and the noun it counts, saying more
    // of the count ("1000 more volunteers", "1250 new pupils"), and so may a word of one of
    // `notNounEndings` ("1365 remaining homes"); one word at most. Those that compare a count
    // count as they stand, where the clause ends after them ("then 1850 more.").
    std::span<const std::string_view> qualifiers;
    std::span<const std::string_view> comparatives;
    // Words, in lower case, that make the word of a plural's ending before them a verb, its
    // object: articles, possessives and pronouns ("1999 marks the end", "2020 brings us").
    std::span<const std::string_view> objectsOfAVerb;
    // Words, in lower case, that are no noun though they may stand beside a number or end as a
    // plural does: pronouns, prepositions, conjunctions, the verbs that help others, and the
    // adverbs that stand beside a count ("was", "his", "as", "and", "first", "now", "left",
    // "nearly"); neither counted after the number nor numbering it before.
    std::span<const std::string_view> notNouns;
    // Nouns, in lower case, after which four digits that make a time of day on a 24-hour clock
    // name that time where one of `clockWordsBefore` stands right before them ("at 2130 hours"
    // twenty-one thirty hours): the number is then no count of them ("1500 hours of work").
    std::span<const std::string_view> clockNouns;
    std::span<const std::string_view> clockWordsBefore;
    // Words, in lower case and in any letter case in the text, right before the number that set
    // it in time whatever follows it: "in 1990 dollars", "since 1950", "during 1944", "circa
    // 1850", "the year 2000", "fiscal 1986", "summer 1969", "born 1950", and the months' names
    // but "may", a verb as often ("last week of march 1961").
    std::span<const std::string_view> datingWords;
    // Names written with their capital right before the number that date it: the months, in full
    // and short ("May 1999", "Sept 1961"), and the era written first ("AD 1066"). Written
    // otherwise they are other words ("may", "jan").
    std::span<const std::string_view> datingNames;
    // Words, in lower case, right before the number that make it qualify the noun after it, a
    // year: articles, demonstratives, possessives and quantifiers, and the word of a multiple
    // ("the 1960 elections", "his 1910 philosophy", "every 1955 reference", "ten times 1960
    // earnings"); save before a unit it counts ("a 1000 watt bulb"). And words that are such a
    // determiner before digits that may name a recent year ("some 1955 references") and say a
    // count is about so many before any others ("Some 1850 workers").
    std::span<const std::string_view> determiners;
    std::span<const std::string_view> approximating;
    // Words, in lower case, of `datingWords` that place a thing as often as they date it ("in"):
    // four digits that name no year of the last century or this one after one written in lower
    // case count a noun of the counted shape after them that ends their clause ("runs in 1460
    // schools."; "In 1819 grasshoppers came", "in 1990 schools" are years).
    std::span<const std::string_view> placingWords;
    // Words, in lower case, that compare with a level right before the number: four digits that
    // may name a year of the last century or this one are the year that level belongs to before a
    // noun of the counted shape ("fell below 1970 levels"; "below 1460 levels" counts).
    std::span<const std::string_view> comparingWords;
    // The pronouns and the verbs that help others, in lower case, that make the word after them a
    // verb ("we enter 1961", "has said 1960"): a word that may be a noun right before a number
    // makes it a count only after none of them ("Read page 1207").
    std::span<const std::string_view> beforeAVerb;
};

const YearWords& englishYearWords();

}  // namespace sonavex::Numbers
