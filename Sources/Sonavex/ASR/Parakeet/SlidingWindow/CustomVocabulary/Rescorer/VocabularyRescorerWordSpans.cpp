/*
 * Turns a token stream into timed words, then answers which words a stretch of time covers and
 * which tokens a run of words covers. buildWordTimings makes the list the other functions read,
 * and word positions in that list are what wordIndices returns and tokenRange accepts. Token
 * ranges are half-open positions in the original timings, fillers included, so a skipped token
 * leaves a gap that tokenRange detects. Nothing is kept between calls.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerWordSpans.h"

#include <cmath>
#include <string>
#include <string_view>

#include "Platform/Text/Trimming.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/Rescorer/VocabularyRescorerText.h"

namespace sonavex {

namespace {

// Pieces that stand for no sound of their own.
bool isFiller(std::string_view piece) {
    return piece.empty() || piece == "<blank>" || piece == "<pad>";
}

// The word being built from its tokens.
struct WordInProgress {
    std::string text;
    double startTime = 0;
    double endTime = 0;
    int firstToken = 0;
    int lastToken = 0;
    // A filler piece came after the word's last token so far; another token of the word after
    // it splits the word's tokens.
    bool fillerSinceLastToken = false;
    // Once false it stays false until the next word starts, and the finished word then carries no
    // token range.
    bool contiguous = true;
};

}  // namespace

std::vector<VocabularyRescorerWordSpans::WordTiming> VocabularyRescorerWordSpans::buildWordTimings(
    std::span<const TokenTiming> tokenTimings) {
    std::vector<WordTiming> words;
    std::optional<WordInProgress> word;
    const auto finish = [&] {
        if (!word) {
            return;
        }
        const std::string_view text = platform::text::trimmingCharacters(word->text, " \t");
        if (!text.empty()) {
            words.push_back({std::string(text), word->startTime, word->endTime,
                             word->contiguous ? std::optional<IndexRange>(IndexRange{
                                                    word->firstToken, word->lastToken + 1})
                                              : std::nullopt});
        }
        word.reset();
    };
    const auto start = [&](std::string_view text, const TokenTiming& token, int index) {
        // Closing the previous word first matters, because the assignment below overwrites it.
        finish();
        word = WordInProgress{std::string(text), token.startTime, token.endTime, index, index};
    };

    for (std::size_t i = 0; i < tokenTimings.size(); ++i) {
        const TokenTiming& token = tokenTimings[i];
        const int index = static_cast<int>(i);
        // Fillers are skipped but still use up an index: "▁he", "<blank>", "llo" gives "hello"
        // without a range, while a filler after the last token of a word leaves its range intact.
        if (isFiller(token.token)) {
            if (word) {
                word->fillerSinceLastToken = true;
            }
            continue;
        }
        // A lone "▁" opens a word with empty text; a following "foo" joins it and the word keeps
        // the start time of the mark. If another marked piece follows instead, finish drops the
        // empty word.
        if (isWordBoundary(token.token)) {
            start(stripWordBoundaryPrefix(token.token), token, index);
        } else if (!word) {
            start(token.token, token, index);
        } else {
            word->text += token.token;
            word->endTime = token.endTime;
            word->lastToken = index;
            // Must read the filler flag before the next line clears it.
            word->contiguous = word->contiguous && !word->fillerSinceLastToken;
            word->fillerSinceLastToken = false;
        }
    }
    // No later token closes the last word, so it would be lost without this call.
    finish();
    return words;
}

std::vector<int> VocabularyRescorerWordSpans::wordIndices(const std::vector<WordTiming>& words,
                                                          double start, double end,
                                                          double fallbackRadius) {
    std::vector<int> indices;
    // Written as a negation so that a NaN bound is rejected too.
    if (words.empty() || !(start < end)) {
        return indices;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordTiming& word = words[i];
        // Stopping here relies on words being in order of start time.
        if (word.startTime > end) {
            break;
        }
        // Both ends are inclusive: a word ending at 1.0 touches a range starting at 1.0.
        const bool overlaps = word.endTime >= start && word.startTime <= end;
        if (overlaps) {
            indices.push_back(static_cast<int>(i));
        } else if (!indices.empty()) {
            // Only the first run of touching words counts.
            break;
        }
    }
    if (!indices.empty()) {
        return indices;
    }
    const auto nearest = nearestWord(words, (start + end) / 2);
    // For the range [2, 3] and a word centred on 1.0 the distance is 1.5, so a radius of 1.5 still
    // accepts it. A NaN distance fails the comparison.
    if (nearest && nearest->second <= fallbackRadius) {
        indices.push_back(nearest->first);
    }
    return indices;
}

std::optional<std::pair<int, double>> VocabularyRescorerWordSpans::nearestWord(
    const std::vector<WordTiming>& words, double center) {
    std::optional<std::pair<int, double>> nearest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double distance = std::abs((words[i].startTime + words[i].endTime) / 2 - center);
        // A word without a measurable distance is taken only while there is no other.
        if (!nearest || distance < nearest->second ||
            (std::isnan(nearest->second) && !std::isnan(distance))) {
            nearest = {static_cast<int>(i), distance};
        }
    }
    return nearest;
}

std::optional<IndexRange> VocabularyRescorerWordSpans::tokenRange(
    std::span<const int> indices, const std::vector<WordTiming>& words) {
    if (indices.empty()) {
        return std::nullopt;
    }
    std::optional<IndexRange> range;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        if (index < 0 || static_cast<std::size_t>(index) >= words.size()) {
            return std::nullopt;
        }
        const auto& tokens = words[static_cast<std::size_t>(index)].tokenRange;
        if (!tokens) {
            return std::nullopt;
        }
        if (k == 0) {
            range = *tokens;
            continue;
        }
        // Ranges [0, 2) and [2, 3) join into [0, 3), but [0, 1) and [2, 3) fail because token 1
        // belongs to neither word. Repeated or descending indices fail the first test.
        if (index != indices[k - 1] + 1 || tokens->lowerBound != range->upperBound) {
            return std::nullopt;
        }
        range->upperBound = tokens->upperBound;
    }
    return range;
}

}  // namespace sonavex
