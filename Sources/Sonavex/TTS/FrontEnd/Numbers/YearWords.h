#pragma once

#include <span>
#include <string_view>

// The words right beside a plain number of four digits that tell whether it counts or names a
// year, one table per language whose years are said otherwise than its counts, as data: English
// says "1250 pupils" one thousand two hundred fifty pupils and "in 1250" in twelve fifty. A noun
// the number counts after it makes it a count; a word before it that sets it in time keeps it a
// year whatever follows ("in 1990 dollars", "May 1999 sales"). NumberScanner.h says how the
// scanner weighs them. Data only; any thread.
namespace sonavex::Numbers {

struct YearWords {
    // Nouns, in lower case, that a number right before them counts ("1250 pupils", "1008
    // parcels", "1000 volunteers", "2500 people"). Only nouns a year seldom qualifies are listed:
    // "the 1960 elections", "1961 models" and "1960 sales" name years.
    std::span<const std::string_view> countedNouns;
    // Words, in lower case, that may stand between the number and its noun, saying more of the
    // count ("1000 more volunteers", "1250 new pupils"); one of them at most.
    std::span<const std::string_view> qualifiers;
    // Whether a word names a unit, a currency or a span of time that the number before it counts
    // ("1500 dollars", "3000 miles", "1500 hours"), in any letter case.
    bool (*countsUnit)(std::string_view word) = nullptr;
    // Nouns, in lower case, after which four digits that make a time of day on a 24-hour clock
    // name that time where one of `clockWordsBefore` stands right before them ("at 2130 hours"
    // twenty-one thirty hours): the number is then no count of them ("1500 hours of work").
    std::span<const std::string_view> clockNouns;
    std::span<const std::string_view> clockWordsBefore;
    // Words, in lower case and in any letter case in the text, right before the number that set
    // it in time whatever follows it: "in 1990 dollars", "since 1950", "during 1944", "circa
    // 1850", "the year 2000".
    std::span<const std::string_view> datingWords;
    // Names written with their capital right before the number that date it: the months, in full
    // and short ("May 1999", "Sept 1961"), and the era written first ("AD 1066"). Written
    // otherwise they are other words ("may", "march").
    std::span<const std::string_view> datingNames;
};

const YearWords& englishYearWords();

}  // namespace sonavex::Numbers
