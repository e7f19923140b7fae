/*
 * Gathers the English word lists that help tell a count from a year into one YearWords table,
 * handed out by englishYearWords. The lists are private to this code, and the table holds views of
 * them, not copies. They overlap on purpose: "in", "more" and "times" each stand in several, since
 * a word can play one part before a number and another after it. A change to one list may
 * therefore call for the same change in another. Entries are in lower case save those of
 * englishDatingNames.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/YearWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishUnitWords.h"

namespace sonavex::Numbers {

namespace year_words {
namespace {

// Each of these ends in the plural ending "s" itself, so without them "campus" and "basis" would
// have the shape of a plural. "buses" ends in none of them and keeps that shape.
constexpr auto englishSingularEndings = std::to_array<std::string_view>({"ss", "us", "is"});

// None of these ends in "s", so the plural ending cannot find them. "hundred" also ends in "ed",
// one of englishNotNounEndings, so this list has to outweigh those endings for it to count.
constexpr auto englishOtherPlurals = std::to_array<std::string_view>({
    "people", "children", "men",     "women",    "staff",    "personnel", "police",
    "sheep",  "cattle",   "deer",    "fish",     "aircraft", "feet",      "teeth",
    "geese",  "mice",     "hundred", "thousand", "million",  "billion",   "trillion",
});

// A plural in "s" stays clear of these endings: "family" ends in "ly" and "building" in "ing", but
// "families" and "buildings" do not.
constexpr auto englishNotNounEndings = std::to_array<std::string_view>({"ly", "ed", "ing"});

// "more", "fewer", "less" and "other" are in englishNotNouns as well: they are not the noun
// counted, but one may follow them.
constexpr auto englishQualifiers = std::to_array<std::string_view>({
    "more",
    "fewer",
    "less",
    "other",
    "extra",
    "additional",
    "new",
    "different",
    "young",
    "old",
});

// Each of these is also a qualifier. In "1850 more homes" the noun after the word shows the count;
// where the clause ends at "more", the word has to show it alone.
constexpr auto englishComparatives = std::to_array<std::string_view>({"more", "fewer", "less"});

// These look one word further than the plural test: "marks" in "1999 marks the end" has a plural's
// shape, and only "the" after it shows a verb. Subject forms such as "we" and "they" are left out,
// as they cannot be an object.
constexpr auto englishObjectsOfAVerb = std::to_array<std::string_view>({
    "the",   "a",   "an", "this", "that", "these", "those", "its", "his", "her",
    "their", "our", "my", "your", "it",   "him",   "them",  "us",  "me",
});

// The ending tests alone would not do for these: "was", "has", "towards" and "always" end in "s"
// and in none of englishSingularEndings, so by shape they would pass for plurals.
constexpr auto englishNotNouns = std::to_array<std::string_view>({
    // Pronouns and determiners.
    "i",
    "me",
    "my",
    "we",
    "us",
    "our",
    "you",
    "your",
    "he",
    "him",
    "his",
    "she",
    "her",
    "hers",
    "it",
    "its",
    "they",
    "them",
    "their",
    "this",
    "that",
    "these",
    "those",
    "who",
    "whom",
    "whose",
    "which",
    "what",
    "the",
    "a",
    "an",
    "all",
    "both",
    "each",
    "every",
    "either",
    "neither",
    "other",
    "another",
    "such",
    // Prepositions and conjunctions.
    "of",
    "in",
    "on",
    "at",
    "to",
    "for",
    "from",
    "by",
    "with",
    "without",
    "into",
    "onto",
    "over",
    "under",
    "per",
    "via",
    "about",
    "against",
    "between",
    "among",
    "through",
    "across",
    "towards",
    "toward",
    "since",
    "until",
    "till",
    "during",
    "before",
    "after",
    "as",
    "than",
    "behind",
    "below",
    "above",
    "beyond",
    "beneath",
    "throughout",
    "within",
    "near",
    "past",
    "upon",
    "along",
    "around",
    "circa",
    "ca",
    "c",
    "like",
    "unlike",
    "versus",
    "vs",
    "and",
    "or",
    "nor",
    "but",
    "so",
    "if",
    "when",
    "while",
    "where",
    "whereas",
    "because",
    "unless",
    "although",
    "though",
    "plus",
    "minus",
    "times",
    // Verbs that help others, and their forms.
    "is",
    "are",
    "was",
    "were",
    "be",
    "been",
    "am",
    "has",
    "have",
    "had",
    "does",
    "do",
    "did",
    "will",
    "would",
    "shall",
    "should",
    "can",
    "could",
    "may",
    "might",
    "must",
    // Adverbs that stand beside a number.
    "first",
    "last",
    "next",
    "alone",
    "again",
    "ago",
    "later",
    "earlier",
    "left",
    "more",
    "less",
    "fewer",
    "now",
    "then",
    "today",
    "tonight",
    "tomorrow",
    "yesterday",
    "there",
    "here",
    "too",
    "also",
    "yet",
    "still",
    "already",
    "always",
    "perhaps",
    "besides",
    "afterwards",
    "sometimes",
    "thus",
    "instead",
    "apiece",
    "not",
    "no",
    "yes",
    "up",
    "down",
    "out",
    "off",
    "away",
    "back",
    "onwards",
    "onward",
    "total",
    "overall",
    "altogether",
    "together",
    "once",
    "twice",
    "only",
    "just",
    "even",
    "almost",
    "nearly",
    "roughly",
    "some",
});

// "hours" has a plural's shape too, so a clock reading needs both this noun after the number and a
// word of englishClockWordsBefore before it. The digits must also make a time: 2130 is 21 and 30,
// while 2175 fails, as minutes stop at 59.
constexpr auto englishClockNouns = std::to_array<std::string_view>({"hours"});

constexpr auto englishClockWordsBefore = std::to_array<std::string_view>({"at"});

constexpr auto englishDatingWords = std::to_array<std::string_view>({
    // Prepositions and words of the calendar.
    "in",
    "since",
    "until",
    "till",
    "during",
    "circa",
    "after",
    "before",
    "year",
    "calendar",
    "fiscal",
    "spring",
    "summer",
    "autumn",
    "fall",
    "winter",
    "early",
    "mid",
    "late",
    // Events a year dates.
    "born",
    "died",
    "founded",
    "established",
    "est",
    "copyright",
    // The months but "may".
    "january",
    "february",
    "march",
    "april",
    "june",
    "july",
    "august",
    "september",
    "october",
    "november",
    "december",
});

// Capitals matter here. The full month names but "May" are in englishDatingWords too, so what this
// list adds is "May", the short forms and "AD".
constexpr auto englishDatingNames = std::to_array<std::string_view>({
    "January", "February", "March",    "April", "May", "June", "July", "August", "September",
    "October", "November", "December", "Jan",   "Feb", "Mar",  "Apr",  "Jun",    "Jul",
    "Aug",     "Sep",      "Sept",     "Oct",   "Nov", "Dec",  "AD",
});

constexpr auto englishDeterminers = std::to_array<std::string_view>({
    "the", "a",     "an", "this", "that",  "these", "those", "his",  "her", "its",
    "our", "their", "my", "your", "whose", "any",   "every", "each", "no",  "times",
});

// Kept out of englishDeterminers because the digits after "some" decide between a year and a
// count, which they do not for "the" or "every".
constexpr auto englishApproximating = std::to_array<std::string_view>({"some"});

// A word here must stay in englishDatingWords as well, since this list only marks which of those
// dating words can also place a thing.
constexpr auto englishPlacingWords = std::to_array<std::string_view>({"in"});

// None of these is a dating word, so by itself it does not set the number in time; the digits and
// the noun after them decide.
constexpr auto englishComparingWords =
    std::to_array<std::string_view>({"below", "above", "beneath", "beyond"});

// "to" is here for the infinitive: in "to enter 1961" it shows that "enter" is a verb and not a
// noun the number belongs to.
constexpr auto englishBeforeAVerb = std::to_array<std::string_view>({
    "i",     "we",     "you", "he",    "she",  "it",   "they", "who",  "is",    "are",
    "was",   "were",   "be",  "been",  "has",  "have", "had",  "will", "would", "can",
    "could", "should", "may", "might", "must", "do",   "does", "did",  "to",
});

}  // namespace
}  // namespace year_words

const YearWords& englishYearWords() {
    using namespace year_words;
    // Built once, on the first call, which the language makes safe across threads. The
    // initializers must follow the order in which YearWords declares its fields. A list left out
    // would compile and simply be empty, and countsUnit left out would be null.
    static const YearWords words{.countsUnit = &EnglishUnitWords::isCountedWord,
                                 .pluralEnding = "s",
                                 .singularEndings = englishSingularEndings,
                                 .otherPlurals = englishOtherPlurals,
                                 .notNounEndings = englishNotNounEndings,
                                 .qualifiers = englishQualifiers,
                                 .comparatives = englishComparatives,
                                 .objectsOfAVerb = englishObjectsOfAVerb,
                                 .notNouns = englishNotNouns,
                                 .clockNouns = englishClockNouns,
                                 .clockWordsBefore = englishClockWordsBefore,
                                 .datingWords = englishDatingWords,
                                 .datingNames = englishDatingNames,
                                 .determiners = englishDeterminers,
                                 .approximating = englishApproximating,
                                 .placingWords = englishPlacingWords,
                                 .comparingWords = englishComparingWords,
                                 .beforeAVerb = englishBeforeAVerb};
    return words;
}

}  // namespace sonavex::Numbers
