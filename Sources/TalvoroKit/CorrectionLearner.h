#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TalvoroKit/LearnedCorrection.h"

namespace talvoro::kit {

// Whether a word is spelled correctly; the caller backs it with the spell checker.
using KnownWordPredicate = std::function<bool(std::string_view)>;

// Reads the few small replacements in a user's edit of pasted text that look like a misheard
// name or term, and rejects everything that looks like rewording, a change of case or of
// grammatical form, a spelling variant, a number, an address or a common word.
struct CorrectionLearner {
    CorrectionLearner() = delete;

    // One word of a text: the piece between white space as written, and its key, the piece
    // without the trimmed punctuation at either end.
    struct Token {
        std::string text;
        std::string key;

        friend bool operator==(const Token&, const Token&) = default;
    };

    // One replaced stretch: the positions of the replaced words in the first list and of the
    // replacing words in the second, each ascending and never empty.
    struct Hunk {
        std::vector<int> old;
        // "new" is a keyword.
        std::vector<int> new_;

        friend bool operator==(const Hunk&, const Hunk&) = default;
    };

    // Texts with more words than this are not compared: the word diff is quadratic.
    static constexpr std::size_t maximumTokens = 400;

    // Lower-case words so common that a correction made only of them is never a name.
    static const std::unordered_set<std::string_view>& veryCommonWords();

    // The corrections between the pasted and the edited text, in the order of the text; empty
    // when the edit replaced no word, replaced more than two stretches, replaced too much of
    // the text, or either text is empty or longer than `maximumTokens` words.
    static std::vector<LearnedCorrection> corrections(std::string_view original,
                                                      std::string_view edited,
                                                      const KnownWordPredicate& isKnownWord);

    // Whether every word of the text is a very common word (and there is at least one).
    static bool isVeryCommon(std::string_view text);

    // The text without the trimmed punctuation (spaces, tabs and the 22 marks) at either end.
    static std::string trimPunctuation(std::string_view text);

    // The words of the text, punctuation-only pieces dropped.
    static std::vector<Token> tokens(std::string_view text);

    // The replaced stretches between two word lists, compared exactly: a longest common
    // subsequence, walked from the start, taking the second list's word first on a tie. Pure
    // insertions and deletions are no hunks.
    static std::vector<Hunk> replaceHunks(const std::vector<std::string>& a,
                                          const std::vector<std::string>& b);

    // Trims the heard or the corrected words (1 to 3 each) to the window that sounds most like
    // the other side; a window must beat the best so far by more than 0.02. Both sides come
    // back joined with single spaces.
    static std::pair<std::string, std::string> bestPairing(
        const std::vector<std::string>& heard, const std::vector<std::string>& corrected);

    // Whether the pair looks like a misheard name or term worth learning.
    static bool isWorthLearning(std::string_view heard, std::string_view corrected,
                                const KnownWordPredicate& isKnownWord);

    // Whether two lower-case texts are spelled the same word for word except where one is the
    // American and the other the British spelling.
    static bool isBritishSpellingPair(std::string_view first, std::string_view second);

    // Whether the longer of two lower-case texts is a grammatical form of the shorter one
    // ("walk" and "walking", "city" and "cities").
    static bool isFormVariant(std::string_view first, std::string_view second);
};

}  // namespace talvoro::kit
