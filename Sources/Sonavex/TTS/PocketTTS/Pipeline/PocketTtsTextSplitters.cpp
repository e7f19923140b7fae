#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextSplitters.h"

#include <set>
#include <span>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/SeparatedPieces.h"
#include "Sonavex/Shared/SpaceTrimming.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

// The pieces joined with single spaces.
std::string joinedWithSpaces(std::span<const std::string_view> pieces) {
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        joined += (i > 0 ? " " : "");
        joined += pieces[i];
    }
    return joined;
}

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

bool isNumber(const std::string& character) {
    return platform::text::hasNumericType(platform::text::firstScalar(character));
}

// The sentence so far, kept as characters so that a period looks back only at the word before
// it.
class SentenceScanner {
  public:
    explicit SentenceScanner(PocketTtsLanguage language)
        : abbreviations_(language == PocketTtsLanguage::french24L ? frenchAbbreviations()
                                                                  : englishAbbreviations()) {}

    void append(const std::string& character) { characters_.push_back(character); }

    // Whether the period just appended follows an abbreviation or an initial.
    bool periodFollowsAbbreviationOrInitial() const {
        const std::string word = wordBeforePeriod();
        if (abbreviations_.contains(platform::text::lowercased(word))) {
            return true;
        }
        const auto letters = platform::text::graphemeClusters(word);
        return letters.size() == 1 && platform::text::isUppercaseCharacter(letters.front());
    }

    void finishSentence(std::vector<std::string>& sentences) {
        std::string sentence;
        for (const std::string& character : characters_) {
            sentence += character;
        }
        characters_.clear();
        std::string trimmed = trimmingSpacesAndTabs(sentence);
        if (!trimmed.empty()) {
            sentences.push_back(std::move(trimmed));
        }
    }

  private:
    // The last space-separated word before the final period, spaces at the sentence's start
    // left out.
    std::string wordBeforePeriod() const {
        std::size_t end = characters_.size() - 1;
        while (end > 0 && characters_[end - 1] == " ") {
            --end;
        }
        std::size_t begin = end;
        while (begin > 0 && characters_[begin - 1] != " ") {
            --begin;
        }
        std::string word;
        for (std::size_t i = begin; i < end; ++i) {
            word += characters_[i];
        }
        if (begin > 0) {
            return word;
        }
        // The sentence's leading spaces are trimmed; the period keeps the word's own end.
        std::string trimmed = trimmingSpacesAndTabs(word + ".");
        trimmed.pop_back();
        return trimmed;
    }

    const std::set<std::string, std::less<>>& abbreviations_;
    std::vector<std::string> characters_;
};

}  // namespace

std::vector<std::string> splitSentences(std::string_view text, PocketTtsLanguage language) {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    std::vector<std::string> sentences;
    SentenceScanner scanner(language);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& character = characters[i];
        scanner.append(character);
        const bool ends = character == "!" || character == "?" ||
                          (character == "." && !scanner.periodFollowsAbbreviationOrInitial() &&
                           !(i + 1 < characters.size() && isNumber(characters[i + 1])));
        if (ends) {
            scanner.finishSentence(sentences);
        }
    }
    scanner.finishSentence(sentences);
    return sentences;
}

std::vector<std::string> splitAtClauseBoundaries(std::string_view text) {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    std::vector<std::string> clauses;
    std::string clause;
    const auto finishClause = [&] {
        std::string trimmed = trimmingSpacesAndTabs(clause);
        if (!trimmed.empty()) {
            clauses.push_back(std::move(trimmed));
        }
        clause.clear();
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& character = characters[i];
        clause += character;
        const bool betweenNumbers = i > 0 && i + 1 < characters.size() &&
                                    isNumber(characters[i - 1]) && isNumber(characters[i + 1]);
        if (character == ";" || character == ":" || (character == "," && !betweenNumbers)) {
            finishClause();
        }
    }
    finishClause();
    return clauses;
}

std::vector<std::string> splitAtWordBoundaries(std::string_view text, const ChunkBudget& budget) {
    const std::vector<std::string_view> words = separatedPieces(text, ' ');
    if (words.size() < 2) {
        return {std::string(text)};
    }
    std::vector<std::vector<std::string_view>> pieces;
    std::vector<std::string_view> current;
    for (const std::string_view word : words) {
        std::vector<std::string_view> candidate = current;
        candidate.push_back(word);
        if (current.empty() || budget.admits(joinedWithSpaces(candidate))) {
            current = std::move(candidate);
        } else {
            pieces.push_back(std::move(current));
            current = {word};
        }
    }
    pieces.push_back(std::move(current));

    if (pieces.size() >= 2 && pieces.back().size() == 1 && pieces[pieces.size() - 2].size() > 1) {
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
        if (!current.empty()) {
            pieces.push_back(std::move(current));
            current.clear();
        }
        if (budget.admits(clause)) {
            current = clause;
        } else {
            for (std::string& piece : splitAtWordBoundaries(clause, budget)) {
                pieces.push_back(std::move(piece));
            }
        }
    }
    if (!current.empty()) {
        pieces.push_back(std::move(current));
    }
    if (pieces.empty()) {
        pieces.emplace_back(sentence);
    }
    return pieces;
}

}  // namespace sonavex::PocketTtsSynthesizer
