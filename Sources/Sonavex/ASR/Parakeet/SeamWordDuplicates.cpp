// A word that a seam repeats: two windows may both decode the word at the seam, one of them
// capitalised as if it began a sentence. Of two nearby forms that differ only in letter case
// the all-lowercase one is kept.

#include "Sonavex/ASR/Parakeet/SeamWordDuplicates.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/ASRConstants.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

struct Word {
    std::vector<ChunkToken> tokens;
    // The word's text without surrounding punctuation and blanks.
    std::string core;
    int startTimestamp = 0;
    bool endsSentence = false;
};

bool isTrimmed(char32_t scalar) {
    return platform::text::isSpaceOrTab(scalar) || platform::text::isPunctuation(scalar);
}

// Fills the core and the sentence end from the word's text, its pieces joined without their
// word-start marks.
void describe(Word& word, std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    word.endsSentence = !scalars.empty() && std::u32string_view(U".?!:").find(scalars.back()) !=
                                                std::u32string_view::npos;
    word.core = platform::text::utf8(platform::text::trimmingScalars(scalars, isTrimmed));
}

std::vector<Word> wordsOf(const std::vector<ChunkToken>& tokens,
                          const TokenVocabulary& vocabulary) {
    std::vector<Word> words;
    std::string text;
    for (const ChunkToken& token : tokens) {
        // A token the vocabulary lacks reads as nothing and stays with the word before it.
        const std::string_view piece = token_text::pieceOf(vocabulary, token.token).value_or("");
        if (words.empty() || token_text::startsWord(piece)) {
            if (!words.empty()) {
                describe(words.back(), text);
            }
            words.push_back({.tokens = {}, .core = {}, .startTimestamp = token.timestamp});
            text.clear();
        }
        words.back().tokens.push_back(token);
        text += token_text::withoutWordStart(piece);
    }
    describe(words.back(), text);
    return words;
}

bool isAllLowercase(const std::string& core) {
    return platform::text::canonicallyEquivalent(core, platform::text::lowercased(core));
}

// The current word repeats the reference in another letter case, close enough after it to
// come from the same seam. A word after the end of a sentence may rightly be capitalised.
bool isSeamDuplicate(const Word& current, const Word& reference, std::int64_t windowFrames) {
    if (current.core.empty() || reference.core.empty() || reference.endsSentence ||
        std::int64_t{current.startTimestamp} - reference.startTimestamp > windowFrames) {
        return false;
    }
    if (!platform::text::isLetter(platform::text::unicodeScalars(current.core).front())) {
        return false;
    }
    return !platform::text::canonicallyEquivalent(current.core, reference.core) &&
           token_text::equalIgnoringCase(current.core, reference.core);
}

}  // namespace

std::vector<ChunkToken> collapseSeamWordDuplicates(std::vector<ChunkToken> tokens,
                                                   const TokenVocabulary& vocabulary,
                                                   double overlapSeconds) {
    if (vocabulary.empty() || tokens.size() < 2) {
        return tokens;
    }
    const auto windowFrames = static_cast<std::int64_t>(
        std::llround(overlapSeconds / ASRConstants::secondsPerEncoderFrame));
    std::vector<Word> words = wordsOf(tokens, vocabulary);
    std::vector<bool> kept(words.size(), true);
    std::optional<std::size_t> reference;
    for (std::size_t current = 0; current < words.size(); ++current) {
        if (!reference || !isSeamDuplicate(words[current], words[*reference], windowFrames)) {
            reference = current;
        } else if (!isAllLowercase(words[current].core)) {
            kept[current] = false;
        } else if (!isAllLowercase(words[*reference].core)) {
            kept[*reference] = false;
            reference = current;
        } else {
            kept[current] = false;
        }
    }
    std::vector<ChunkToken> collapsed;
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (kept[w]) {
            collapsed.insert(collapsed.end(), words[w].tokens.begin(), words[w].tokens.end());
        }
    }
    return collapsed;
}

}  // namespace sonavex
