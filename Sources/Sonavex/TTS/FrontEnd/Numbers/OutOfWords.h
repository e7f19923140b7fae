#pragma once

#include <span>
#include <string_view>

// The words around two numbers parted by a slash that make the first a part out of the second,
// one table per language as data: a mark out of the most a test gives ("Il a obtenu 10/20", "She
// gave it a 9/10"), a share of a group ("9/10 dentists agree"), or a time out of the time there
// is ("24h/24", "7j/7"); and the words that make the pair a range of servings instead ("Serves
// 4/6 people", «Pour 4/6 personnes»), or a fraction whatever its denominator ("Only 11/30 of
// voters", «3/40 partes»). NumberScanner.h says how the scanner weighs them; the
// speller says the part out of the whole with its own words. Words are kept in lower case and
// count whole. Data only; any thread.
namespace sonavex::Numbers {

// A unit of time written as letters after the part of a rate ("h" of "24h/24", "j" of "7j/7"),
// and its name for one and for many.
struct RateUnit {
    std::string_view letters;
    std::string_view one;
    std::string_view many;
};

struct OutOfWords {
    // Words of marking right before a mark ("scored", "rated", «sacó», «nota», «obtenu»), or
    // before a colon and the mark with at most one word between that describes it («Mi
    // puntuación final: 9/10», «Note globale : 9/10»), and the words that may stand between them
    // and it ("a", "of", «un», «de»).
    std::span<const std::string_view> marking;
    std::span<const std::string_view> linking;
    // Verbs of giving, which make a mark only with a linking word between them and it ("gave it
    // a 9/10", «le di un 9/10»; not "gave 1/10 to charity"), and only out of one of the wholes
    // marks are given out of ("give it a 1/4 turn" is a fraction).
    std::span<const std::string_view> giving;
    // Verbs of getting or earning a mark, which make one of the pair right after them out of one
    // of the wholes marks are given out of ("got 9/10", «recibió 8/10»; "got 1/4" is a
    // fraction). Any verb of these lists makes a mark of such a pair with the words of its object
    // between them ("Rated the hotel 8/10", "gave the film an 8/10").
    std::span<const std::string_view> getting;
    std::span<const int> markWholes;
    // The pronouns that stand only right before a verb, its subject or its object («le», «les»,
    // «lui», "they"): the word after one is a verb, which, with a linking word between it and the
    // pair, gives or names a mark out of one of the wholes marks are given out of, whatever the
    // verb («Le pusieron un 8/10», "They called it a 9/10").
    std::span<const std::string_view> pronounsBeforeAVerb;
    // Nouns of people right after a share of a group ("dentists", «personas», «médecins»).
    std::span<const std::string_view> people;
    // The words after a part of one thing rather than out of a count ("of", «de», «des»): "3/4
    // of the votes" is a fraction whatever stands before it. Where the whole they name is a time
    // of the calendar, right after them or after one word ("of 2023", "of next year"), the pair
    // is no fraction of it.
    std::span<const std::string_view> ofAWhole;
    std::span<const std::string_view> calendar;
    // Nouns of parts right after a fraction, where the language names a part so («3/40 partes»),
    // and words of a part before it, past the linking words ("a fraction of 1/30").
    std::span<const std::string_view> parts;
    std::span<const std::string_view> partsBefore;
    // The words right before a day that a month and day written with a slash name ("on 11/30",
    // «el 1/11»): such a pair is no fraction.
    std::span<const std::string_view> beforeADay;
    // The language's articles, determiners, prepositions and conjunctions, in lower case: a pair
    // after one of them stands where a noun does ("the 22/7 approximation", «de 16/32 bits»), and
    // a pair whose shape alone tells no fraction is one only after another word, a verb's object
    // ("Use 22/7 for pi", «Tomó 2/25.»), or alone on its line.
    std::span<const std::string_view> beforeANoun;
    // Words of serving right before the pair, which make it a range of servings before a word of
    // servings or where no word follows ("Serves 4/6 people", "feeds 4/6"; not "feed 1/4
    // pound"), and words that do so only before a word of servings («Pour 4/6 personnes», «Para
    // 4/6 personas»): the pair counts the people a dish serves, from the first to the second.
    // The words of servings are its nouns and the word that says as what it serves ("as").
    std::span<const std::string_view> serving;
    std::span<const std::string_view> servingFor;
    std::span<const std::string_view> servings;
    std::span<const RateUnit> rateUnits;
};

extern const OutOfWords englishOutOfWords;
extern const OutOfWords spanishOutOfWords;
extern const OutOfWords frenchOutOfWords;

}  // namespace sonavex::Numbers
