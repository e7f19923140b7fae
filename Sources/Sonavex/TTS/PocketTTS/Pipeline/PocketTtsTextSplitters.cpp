/*
 * Cuts text into sentences, clauses and word runs, each mark-based scan closing a piece just after
 * the mark that ends it. splitOversizedSentence ties the finer cuts together: it takes clauses
 * from splitAtClauseBoundaries, packs them while the ChunkBudget admits the joined text, and sends
 * a clause that does not fit alone to splitAtWordBoundaries. splitSentences asks no budget, so its
 * sentences can be of any length. The scans and the word packing work on views, but the pieces
 * returned are strings of their own.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSplitters.h"

#include <set>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSpacing.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// Entries are lower case and have no final period, because the scanner lower-cases the word before
// the period and leaves the period out.
const std::set<std::string, std::less<>>& englishAbbreviations() {
    static const std::set<std::string, std::less<>> set = {
        "dr",  "mr",   "mrs",  "ms",   "prof", "sr",     "jr",   "st",  "vs",  "etc", "inc", "ltd",
        "co",  "corp", "dept", "univ", "govt", "approx", "avg",  "est", "gen", "gov", "hon", "sgt",
        "cpl", "pvt",  "capt", "lt",   "col",  "maj",    "cmdr", "adm", "rev", "sen", "rep"};
    return set;
}

const std::set<std::string, std::less<>>& frenchAbbreviations() {
    static const std::set<std::string, std::less<>> set = {
        "m",    "mm",  "mme", "mmes", "mlle", "mlles", "mtre", "mtres", "dr",   "drs",
        "pr",   "prs", "me",  "mes",  "st",   "ste",   "sts",  "stes",  "etc",  "cf",
        "ibid", "op",  "cit", "ndlr", "nb",   "p",     "pp",   "vol",   "chap", "tome",
        "fig",  "av",  "bd",  "bld",  "rte",  "no",    "nos"};
    return set;
}

bool isNumber(std::string_view character) {
    return platform::text::hasNumericType(platform::text::unicodeScalars(character).front());
}

// The sentence so far, from its first character to the one just scanned, so that a period
// looks back only at the word before it.
class SentenceScanner {
  public:
    SentenceScanner(const CharacterViews& characters, PocketTtsLanguage language)
        : characters_(characters),
          abbreviations_(language == PocketTtsLanguage::french24L ? frenchAbbreviations()
                                                                  : englishAbbreviations()) {}

    // Whether the period at `period` follows an abbreviation or an initial.
    bool periodFollowsAbbreviationOrInitial(std::size_t period) const {
        const std::string word = wordBeforePeriod(period);
        if (abbreviations_.contains(platform::text::lowercased(word))) {
            return true;
        }
        // An initial such as the "J" in "J. Smith" is exactly one character. The word before the
        // second period of ".." is empty, so front() is not reached.
        const auto letters = platform::text::graphemeClusters(word);
        return letters.size() == 1 && platform::text::isUppercaseCharacter(letters.front());
    }

    // Ends the sentence before character `end`.
    void finishSentence(std::size_t end, std::vector<std::string>& sentences) {
        std::string trimmed = trimmedOfSpaces(characters_.between(begin_, end));
        if (!trimmed.empty()) {
            sentences.push_back(std::move(trimmed));
        }
        // Moves on even when only spaces were found, so the next sentence does not include them.
        begin_ = end;
    }

  private:
    // The last space-separated word before the period, spaces at the sentence's start left out.
    std::string wordBeforePeriod(std::size_t period) const {
        std::size_t end = period;
        while (end > begin_ && characters_[end - 1] == " ") {
            --end;
        }
        std::size_t begin = end;
        while (begin > begin_ && characters_[begin - 1] != " ") {
            --begin;
        }
        const std::string word(characters_.between(begin, end));
        if (begin > begin_) {
            return word;
        }
        // The sentence's leading spaces are trimmed; the period keeps the word's own end.
        std::string trimmed = trimmedOfSpaces(word + ".");
        // The appended period shields whitespace at the word's end from the trim and is not
        // trimmed itself, so there is a character to pop.
        trimmed.pop_back();
        return trimmed;
    }

    const CharacterViews& characters_;
    const std::set<std::string, std::less<>>& abbreviations_;
    std::size_t begin_ = 0;
};

}  // namespace

std::vector<std::string> splitSentences(std::string_view text, PocketTtsLanguage language) {
    const CharacterViews characters(text);
    std::vector<std::string> sentences;
    SentenceScanner scanner(characters, language);
    // "Dr. J. Smith left. He" gives "Dr. J. Smith left." and "He": the periods after "Dr" and "J"
    // are passed over, the one after "left" ends the sentence.
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string_view character = characters[i];
        const bool ends = character == "!" || character == "?" ||
                          (character == "." && !scanner.periodFollowsAbbreviationOrInitial(i) &&
                           !(i + 1 < characters.size() && isNumber(characters[i + 1])));
        if (ends) {
            scanner.finishSentence(i + 1, sentences);
        }
    }
    // Text after the last mark becomes a final sentence; when the text ends with a mark, the range
    // is empty and adds nothing.
    scanner.finishSentence(characters.size(), sentences);
    return sentences;
}

std::vector<std::string> splitAtClauseBoundaries(std::string_view text) {
    const CharacterViews characters(text);
    std::vector<std::string> clauses;
    std::size_t begin = 0;
    const auto finishClause = [&](std::size_t end) {
        std::string trimmed = trimmedOfSpaces(characters.between(begin, end));
        if (!trimmed.empty()) {
            clauses.push_back(std::move(trimmed));
        }
        begin = end;
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string_view character = characters[i];
        // The bounds are tested first, so no neighbour is read past either end of the text and i -
        // 1 cannot wrap at 0.
        const auto betweenNumbers = [&] {
            return i > 0 && i + 1 < characters.size() && isNumber(characters[i - 1]) &&
                   isNumber(characters[i + 1]);
        };
        // A comma or colon inside a number or a time ("1,000", "9:00") belongs to it.
        if (character == ";" || ((character == ":" || character == ",") && !betweenNumbers())) {
            finishClause(i + 1);
        }
    }
    finishClause(characters.size());
    return clauses;
}

std::vector<std::string> splitAtWordBoundaries(std::string_view text, const ChunkBudget& budget) {
    const std::vector<std::string_view> words = spaceSeparatedWords(text);
    if (words.size() < 2) {
        // Returned as it stands, even when empty or over budget, since there are no two words to
        // part.
        return {std::string(text)};
    }
    std::vector<std::vector<std::string_view>> pieces;
    std::vector<std::string_view> current;
    for (const std::string_view word : words) {
        std::vector<std::string_view> candidate = current;
        candidate.push_back(word);
        // The first word is taken without asking, as is the word that opens a new piece below, so
        // no word is dropped, even one the budget would refuse alone.
        if (current.empty() || budget.admits(joinedWithSpaces(candidate))) {
            current = std::move(candidate);
        } else {
            pieces.push_back(std::move(current));
            current = {word};
        }
    }
    pieces.push_back(std::move(current));

    if (pieces.size() >= 2 && pieces.back().size() == 1 && pieces[pieces.size() - 2].size() > 1) {
        // "a b c" and "d" become "a b" and "c d". The change is made on copies and both are
        // checked, so a refusal leaves the greedy result as it was.
        std::vector<std::string_view> shortened = pieces[pieces.size() - 2];
        std::vector<std::string_view> lengthened = {shortened.back(), pieces.back().front()};
        shortened.pop_back();
        if (budget.admits(joinedWithSpaces(shortened)) &&
            budget.admits(joinedWithSpaces(lengthened))) {
            pieces[pieces.size() - 2] = std::move(shortened);
            pieces.back() = std::move(lengthened);
        }
    }
    std::vector<std::string> joined;
    for (const auto& piece : pieces) {
        joined.push_back(joinedWithSpaces(piece));
    }
    return joined;
}

std::vector<std::string> splitOversizedSentence(std::string_view sentence,
                                                const ChunkBudget& budget) {
    std::vector<std::string> pieces;
    std::string current;
    for (const std::string& clause : splitAtClauseBoundaries(sentence)) {
        std::string candidate = current.empty() ? clause : current + " " + clause;
        if (budget.admits(candidate)) {
            current = std::move(candidate);
            continue;
        }
        // What is packed so far goes out before the refused clause, which keeps the pieces in the
        // sentence's order.
        if (!current.empty()) {
            pieces.push_back(std::move(current));
            current.clear();
        }
        if (budget.admits(clause)) {
            current = clause;
        } else {
            // These word runs go straight out and current stays empty, so the next clause starts a
            // fresh piece rather than joining the last run.
            for (std::string& piece : splitAtWordBoundaries(clause, budget)) {
                pieces.push_back(std::move(piece));
            }
        }
    }
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    // A sentence of spaces alone yields no clause; it is returned unchanged, so the result has at
    // least one piece.
    if (pieces.empty()) {
        pieces.emplace_back(sentence);
    }
    return pieces;
}

}  // namespace sonavex::PocketTtsSynthesizer
