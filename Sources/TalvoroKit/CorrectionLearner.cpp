/*
 * Turns a user's edit of pasted text into a short list of heard and corrected pairs. Both texts
 * are split into tokens, their lower-cased keys are diffed into replaced stretches, and an edit
 * with too many or too large stretches is dropped whole. Each remaining stretch is narrowed to its
 * best-sounding pairing and then has to pass a chain of rejection tests. The functions keep no
 * state between calls apart from a constant word set built on first use. Stretches carry positions
 * into the token lists, so keys and tokens must stay index for index in step.
 */
#include "TalvoroKit/CorrectionLearner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "TalvoroKit/BritishSpelling.h"
#include "TalvoroKit/TextOperations.h"
#include "TalvoroKit/TranscriberText.h"
#include "TalvoroKit/TrimmedPunctuation.h"

namespace talvoro::kit {

namespace {

using platform::text::lowercased;

// Entries must be lower case, because isVeryCommon lower-cases its input before looking words up.
// The lookup set holds views of these literals rather than copies.
constexpr std::string_view kVeryCommonWords[] = {
    "a",        "about",   "after", "again", "all",     "also",   "am",      "an",      "and",
    "any",      "are",     "as",    "at",    "back",    "be",     "because", "been",    "before",
    "being",    "big",     "both",  "but",   "by",      "call",   "can",     "come",    "could",
    "day",      "did",     "do",    "does",  "done",    "down",   "each",    "even",    "every",
    "few",      "find",    "first", "for",   "from",    "get",    "give",    "go",      "going",
    "good",     "got",     "great", "had",   "has",     "have",   "he",      "her",     "here",
    "him",      "his",     "how",   "i",     "if",      "in",     "into",    "is",      "it",
    "its",      "just",    "keep",  "know",  "last",    "let",    "like",    "little",  "long",
    "look",     "made",    "make",  "man",   "many",    "may",    "me",      "might",   "more",
    "most",     "much",    "must",  "my",    "need",    "never",  "new",     "next",    "no",
    "not",      "now",     "of",    "off",   "old",     "on",     "one",     "only",    "or",
    "other",    "our",     "out",   "over",  "own",     "part",   "people",  "place",   "put",
    "right",    "said",    "same",  "say",   "see",     "she",    "should",  "show",    "so",
    "some",     "still",   "such",  "take",  "tell",    "than",   "that",    "the",     "their",
    "them",     "then",    "there", "these", "they",    "thing",  "think",   "this",    "those",
    "though",   "through", "time",  "to",    "too",     "two",    "under",   "up",      "us",
    "use",      "very",    "want",  "was",   "way",     "we",     "week",    "well",    "went",
    "were",     "what",    "when",  "where", "which",   "while",  "who",     "why",     "will",
    "with",     "work",    "would", "year",  "yes",     "yet",    "you",     "your",    "cloud",
    "word",     "words",   "line",  "name",  "number",  "team",   "deal",    "meeting", "today",
    "tomorrow", "send",    "sent",  "email", "message", "thanks", "please",  "sure",    "okay",
};

// More than this many replaced stretches is a rewrite, not a correction.
constexpr std::size_t kMostHunks = 2;
// Words per side of a stretch that can be a misheard name.
constexpr std::size_t kMostWordsPerSide = 3;
// The share of the pasted words a correction may replace in all, and the least it may always
// replace.
constexpr double kLargestShareReplaced = 0.34;
constexpr std::size_t kLeastReplacedLimit = 3;
// A window of the pairing must beat the best so far by more than this.
constexpr double kPairingMargin = 0.02;
// What a difference of one word costs a pairing.
constexpr double kWordCountPenalty = 0.1;
// A correction must sound at least this much like what was heard.
constexpr double kLeastSimilarity = 0.4;

// Marks that end a sentence or a clause: a stretch that holds one before its last word spans
// a break and is no single misheard term.
bool endsWithClauseMark(std::string_view text) {
    // The empty test comes first because back() on an empty view is undefined. Pass the piece as
    // written, not its key, since the key has its outer punctuation trimmed.
    return !text.empty() && std::string_view(".!?:;,").find(text.back()) != std::string_view::npos;
}

// Characters of addresses, paths and markup, which a name never holds.
bool looksLikeCode(std::string_view text) {
    return text.find_first_of("@/\\_<>{}[]=#") != std::string_view::npos ||
           text.find("://") != std::string_view::npos;
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (index > 0) {
            text += separator;
        }
        text += words[index];
    }
    return text;
}

// The words run together, lower-cased, letters, marks and digits only: how they sound, as
// near as text can tell.
std::string letterForm(const std::vector<std::string>& words) {
    // Joining without a separator makes word breaks irrelevant: "data dog" and "Datadog" both
    // become "datadog" and compare as equal.
    return textops::keepingAlphanumerics(lowercased(joined(words, "")));
}

// Sound similarity less 0.1 for each word of difference in length, so three words against one lose
// 0.2. The sizes become doubles before the subtraction because unsigned sizes would wrap when the
// corrected side is longer.
double pairingScore(const std::vector<std::string>& heard,
                    const std::vector<std::string>& corrected) {
    const auto countDifference =
        std::abs(static_cast<double>(heard.size()) - static_cast<double>(corrected.size()));
    return TranscriberText::similarity(letterForm(heard), letterForm(corrected)) -
           kWordCountPenalty * countDifference;
}

// The longest-common-subsequence lengths of every pair of suffixes, row-major over
// (n + 1) x (m + 1). The cell type only needs to hold the shorter length.
template <typename Cell>
std::vector<Cell> suffixTable(const std::vector<std::uint32_t>& a,
                              const std::vector<std::uint32_t>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const std::size_t width = m + 1;
    // The extra row and column stand for empty suffixes. Their zeros are the base cases, and they
    // let the loops read below and to the right without bounds tests.
    std::vector<Cell> table((n + 1) * width, 0);
    // Filled from the end backwards, because each cell needs the row below and the cell to its
    // right. For {1,2,3} and {1,4,3} the top left cell ends up as 2, for the common words 1 and 3.
    for (std::size_t i = n; i-- > 0;) {
        Cell* row = &table[i * width];
        const Cell* below = row + width;
        for (std::size_t j = m; j-- > 0;) {
            row[j] =
                a[i] == b[j] ? static_cast<Cell>(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
        }
    }
    return table;
}

// Follows the table from the top left, collecting unmatched positions until the next match closes
// the stretch. For {1,2,3} and {1,4,3}: the 1s match, the tie between skipping 2 and skipping 4
// takes the 4 as new, then 2 becomes old, and the matching 3s close one stretch with old {1} and
// new {1}. Positions on each side of a stretch are therefore consecutive.
template <typename Cell>
std::vector<CorrectionLearner::Hunk> walkHunks(const std::vector<std::uint32_t>& a,
                                               const std::vector<std::uint32_t>& b) {
    const std::vector<Cell> table = suffixTable<Cell>(a, b);
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    const std::size_t width = m + 1;
    const auto at = [&](std::size_t i, std::size_t j) { return table[i * width + j]; };

    std::vector<CorrectionLearner::Hunk> hunks;
    CorrectionLearner::Hunk pending;
    const auto close = [&] {
        // A stretch with one empty side is a pure insertion or deletion and is discarded here. The
        // reset below runs in either case, so that neither leftovers nor a moved-from value reach
        // the next stretch.
        if (!pending.old.empty() && !pending.new_.empty()) {
            hunks.push_back(std::move(pending));
        }
        pending = {};
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        // Equal heads can be matched at once, since doing so never shortens the longest common
        // subsequence.
        if (i < n && j < m && a[i] == b[j]) {
            close();
            ++i;
            ++j;
        } else if (i == n && j == m) {
            close();
            break;
        } else if (i == n) {
            pending.new_.push_back(static_cast<int>(j++));
        } else if (j == m) {
            pending.old.push_back(static_cast<int>(i++));
        } else if (at(i, j + 1) >= at(i + 1, j)) {
            pending.new_.push_back(static_cast<int>(j++));
        } else {
            pending.old.push_back(static_cast<int>(i++));
        }
    }
    return hunks;
}

}  // namespace

const std::unordered_set<std::string_view>& CorrectionLearner::veryCommonWords() {
    // The static is initialized once, even when threads race to the first call. The views stay
    // valid because string literals live as long as the program.
    static const std::unordered_set<std::string_view> words(std::begin(kVeryCommonWords),
                                                            std::end(kVeryCommonWords));
    return words;
}

std::string CorrectionLearner::trimPunctuation(std::string_view text) {
    return trimmingPunctuation(text);
}

std::vector<CorrectionLearner::Token> CorrectionLearner::tokens(std::string_view text) {
    std::vector<Token> tokens;
    for (std::string& piece : textops::splitAtWhiteSpace(text)) {
        // The key is taken before the piece is moved into the token. Pieces without a key are
        // dropped, so later positions count tokens, not white-space pieces.
        std::string key = trimPunctuation(piece);
        if (!key.empty()) {
            tokens.push_back({std::move(piece), std::move(key)});
        }
    }
    return tokens;
}

std::vector<CorrectionLearner::Hunk> CorrectionLearner::replaceHunks(
    const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Words become small numbers first, so that filling the table compares numbers rather than
    // strings.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    // Both lists must be numbered through the same map, so that equal words get equal numbers
    // across them. An already known word keeps its first number: "the cat the" becomes 0, 1, 0.
    // The map's views point into the callers' strings, which outlive it.
    const auto numbered = [&](const std::vector<std::string>& words) {
        std::vector<std::uint32_t> result;
        result.reserve(words.size());
        for (const std::string& word : words) {
            result.push_back(
                numbers.emplace(word, static_cast<std::uint32_t>(numbers.size())).first->second);
        }
        return result;
    };
    const std::vector<std::uint32_t> first = numbered(a);
    const std::vector<std::uint32_t> second = numbered(b);
    // A common subsequence is never longer than the shorter list, so 16-bit cells hold every
    // length up to 65,535 and take half the memory of the wider ones.
    if (std::min(a.size(), b.size()) <= UINT16_MAX) {
        return walkHunks<std::uint16_t>(first, second);
    }
    return walkHunks<std::uint32_t>(first, second);
}

// Starts from the two whole sides and then shortens one side at a time, always scoring a window
// against the whole of the other side. With one word on each side there is nothing to shorten and
// the pair comes back as it is.
std::pair<std::string, std::string> CorrectionLearner::bestPairing(
    const std::vector<std::string>& heard, const std::vector<std::string>& corrected) {
    std::vector<std::string> bestHeard = heard;
    std::vector<std::string> bestCorrected = corrected;
    double bestScore = pairingScore(heard, corrected);
    const std::size_t largest = std::max(heard.size(), corrected.size());
    const auto tryWindows = [&](const std::vector<std::string>& side, std::size_t size,
                                bool windowIsHeard) {
        for (std::size_t start = 0; start + size <= side.size(); ++start) {
            std::vector<std::string> window(
                side.begin() + static_cast<std::ptrdiff_t>(start),
                side.begin() + static_cast<std::ptrdiff_t>(start + size));
            const double score =
                windowIsHeard ? pairingScore(window, corrected) : pairingScore(heard, window);
            // The margin keeps a nearly equal window from displacing an earlier choice, so the
            // order of trying matters: whole sides first, then smaller windows before larger,
            // corrected before heard, left to right.
            if (score > bestScore + kPairingMargin) {
                bestScore = score;
                if (windowIsHeard) {
                    bestHeard = std::move(window);
                    bestCorrected = corrected;
                } else {
                    // The other side is reset to its full words because an earlier winner may have
                    // shortened it, and this score was measured against the whole.
                    bestHeard = heard;
                    bestCorrected = std::move(window);
                }
            }
        }
    };
    for (std::size_t size = 1; size < largest; ++size) {
        if (size < corrected.size()) {
            tryWindows(corrected, size, false);
        }
        if (size < heard.size()) {
            tryWindows(heard, size, true);
        }
    }
    return {joined(bestHeard, " "), joined(bestCorrected, " ")};
}

bool CorrectionLearner::isVeryCommon(std::string_view text) {
    const auto& common = veryCommonWords();
    std::size_t words = 0;
    std::string word;
    const auto endWord = [&] {
        // An empty word counts as common, so leading, trailing and repeated separators do no harm.
        // The counter is what keeps a text without words from passing.
        if (word.empty()) {
            return true;
        }
        ++words;
        const bool isCommon = common.contains(word);
        word.clear();
        return isCommon;
    };
    for (const std::string& character : platform::text::graphemeClusters(lowercased(text))) {
        // Apostrophes stay inside the word, so "don't" is looked up whole, while a hyphen splits:
        // "to-day" is checked as "to" and "day".
        if (character == "'" || textops::letterCount(character) == 1) {
            word += character;
        } else if (!endWord()) {
            return false;
        }
    }
    // The last word has no separator after it and is checked here.
    return endWord() && words > 0;
}

bool CorrectionLearner::isFormVariant(std::string_view first, std::string_view second) {
    // The shorter text, counted in visible characters, is the stem; on equal length it is the
    // first one.
    const bool firstIsStem = platform::text::graphemeClusters(first).size() <=
                             platform::text::graphemeClusters(second).size();
    const std::string_view stem = firstIsStem ? first : second;
    const std::string_view candidate = firstIsStem ? second : first;
    static constexpr std::string_view kEndings[] = {"s",  "es", "ed",  "d", "ing",
                                                    "'s", "er", "ers", "ly"};
    for (const std::string_view ending : kEndings) {
        // The exact size together with both ends means the candidate is the stem plus the ending,
        // tested without building a string. The size test also stops the stem and the ending from
        // overlapping.
        if (candidate.size() == stem.size() + ending.size() && candidate.starts_with(stem) &&
            candidate.ends_with(ending)) {
            return true;
        }
    }
    // Cuts one byte, which is a whole character in the two cases that use it, a final "y" or "e".
    // "city" gives "cit" + "ies" and "make" gives "mak" + "ing"; "baked" already matched through
    // the plain "d" ending.
    const auto stemWithout = stem.substr(0, stem.empty() ? 0 : stem.size() - 1);
    const auto isStemWithoutLastFollowedBy = [&](std::string_view ending) {
        return candidate.size() == stemWithout.size() + ending.size() &&
               candidate.starts_with(stemWithout) && candidate.ends_with(ending);
    };
    if (stem.ends_with('y')) {
        return isStemWithoutLastFollowedBy("ies") || isStemWithoutLastFollowedBy("ied");
    }
    if (stem.ends_with('e')) {
        return isStemWithoutLastFollowedBy("ing");
    }
    return false;
}

bool CorrectionLearner::isBritishSpellingPair(std::string_view first, std::string_view second) {
    const std::vector<std::string_view> firstWords = textops::splitAtSpaces(first);
    const std::vector<std::string_view> secondWords = textops::splitAtSpaces(second);
    // Words are compared by position, so both texts need the same number of them.
    if (firstWords.size() != secondWords.size() || firstWords.empty()) {
        return false;
    }
    bool anyDiffers = false;
    for (std::size_t index = 0; index < firstWords.size(); ++index) {
        const std::string_view one = firstWords[index];
        const std::string_view other = secondWords[index];
        if (one == other) {
            continue;
        }
        anyDiffers = true;
        // Lookup is tried both ways because either side may be the American one. A word without a
        // British spelling yields an empty optional, which never equals a word, so one unrelated
        // difference rejects the pair.
        if (BritishSpelling::lookup(one) != other && BritishSpelling::lookup(other) != one) {
            return false;
        }
    }
    // Identical texts are not a spelling pair.
    return anyDiffers;
}

// Every test but the last can only reject. The caller's predicate comes at the end, so it is not
// asked about pairs that fail an earlier test.
bool CorrectionLearner::isWorthLearning(std::string_view heard, std::string_view corrected,
                                        const KnownWordPredicate& isKnownWord) {
    const std::string heardLower = lowercased(heard);
    const std::string correctedLower = lowercased(corrected);
    // A change of letter case alone is no correction of what was heard.
    if (heard.empty() || corrected.empty() || heardLower == correctedLower) {
        return false;
    }
    if (textops::letterCount(corrected) < 3) {
        return false;
    }
    if (textops::containsNumber(heard) || textops::containsNumber(corrected)) {
        return false;
    }
    if (looksLikeCode(corrected)) {
        return false;
    }
    // Both helpers compare letters exactly, hence the lower-cased copies.
    if (isFormVariant(heardLower, correctedLower) ||
        isBritishSpellingPair(heardLower, correctedLower)) {
        return false;
    }
    // A correction that does not sound like what was heard is a rewording.
    if (TranscriberText::similarity(textops::keepingAlphanumerics(heardLower),
                                    textops::keepingAlphanumerics(correctedLower)) <
        kLeastSimilarity) {
        return false;
    }
    if (isVeryCommon(corrected)) {
        return false;
    }
    // Ordinary known words in ordinary case are a change of wording, not a name the
    // recognizer could not know.
    return std::ranges::any_of(textops::splitAtSpaces(corrected), [&](std::string_view word) {
        // A capital first letter proves nothing, as it may just start a sentence, so case is
        // judged from the second character on. "GitHub" leaves "itHub" and passes without asking
        // the predicate; "Datadog" leaves "atadog" and passes only if "datadog" is unknown. One
        // such word is enough for the whole correction.
        const std::string_view rest = textops::droppingFirstCharacter(word);
        return rest != lowercased(rest) || !isKnownWord(lowercased(word));
    });
}

std::vector<LearnedCorrection> CorrectionLearner::corrections(
    std::string_view original, std::string_view edited, const KnownWordPredicate& isKnownWord) {
    const std::vector<Token> pasted = tokens(original);
    const std::vector<Token> written = tokens(edited);
    if (pasted.empty() || written.empty() || pasted.size() > maximumTokens ||
        written.size() > maximumTokens) {
        return {};
    }
    // One key per token, in the same order, so positions from the diff also index the tokens.
    // Words that differ just in case or outer punctuation get equal keys and count as unchanged.
    const auto lowerKeys = [](const std::vector<Token>& words) {
        std::vector<std::string> keys;
        keys.reserve(words.size());
        for (const Token& word : words) {
            keys.push_back(lowercased(word.key));
        }
        return keys;
    };
    const std::vector<Hunk> hunks = replaceHunks(lowerKeys(pasted), lowerKeys(written));
    if (hunks.empty() || hunks.size() > kMostHunks) {
        return {};
    }
    std::size_t size = 0;
    for (const Hunk& hunk : hunks) {
        // The larger side counts, so one word replaced by three weighs three.
        size += std::max(hunk.old.size(), hunk.new_.size());
    }
    // The share is rounded down: 20 pasted words allow 6 and 12 allow 4, while for 8 words the
    // share gives 2 and the minimum of 3 applies.
    const auto limit = std::max(
        kLeastReplacedLimit,
        static_cast<std::size_t>(static_cast<double>(pasted.size()) * kLargestShareReplaced));
    if (size > limit) {
        return {};
    }

    std::vector<LearnedCorrection> found;
    std::unordered_set<std::string> seen;
    // Collects the keys of one side in their original case, or refuses the stretch. On refusal the
    // output may be partly filled, which is harmless because the caller's lists belong to that
    // stretch and are dropped with it.
    const auto side = [](const std::vector<Token>& words, const std::vector<int>& positions,
                         std::vector<std::string>& keys) {
        if (positions.empty() || positions.size() > kMostWordsPerSide) {
            return false;
        }
        for (std::size_t index = 0; index < positions.size(); ++index) {
            const Token& word = words[static_cast<std::size_t>(positions[index])];
            // Reads the text as written, since the key has lost its marks. A mark after the last
            // word is allowed, because nothing of the stretch follows it.
            if (index + 1 < positions.size() && endsWithClauseMark(word.text)) {
                return false;
            }
            keys.push_back(word.key);
        }
        return true;
    };
    for (const Hunk& hunk : hunks) {
        std::vector<std::string> heardWords;
        std::vector<std::string> correctedWords;
        // Skips just this stretch; another one in the same edit can still be learned, unlike with
        // the limits above, which reject the whole edit.
        if (!side(pasted, hunk.old, heardWords) || !side(written, hunk.new_, correctedWords)) {
            continue;
        }
        auto [heard, corrected] = bestPairing(heardWords, correctedWords);
        if (isWorthLearning(heard, corrected, isKnownWord) &&
            seen.insert(lowercased(heard) + "|" + corrected).second) {
            found.emplace_back(std::move(heard), std::move(corrected));
        }
    }
    return found;
}

}  // namespace talvoro::kit
