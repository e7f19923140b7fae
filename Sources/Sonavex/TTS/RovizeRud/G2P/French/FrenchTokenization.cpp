/*
 * Splits French text into word and mark tokens, finds fixed phrases among them, and glues text
 * pieces back together. tokenize notes on each token whether white space came before it.
 * matchPhrase compares the tokens from a given position with the phrase table and reports how many
 * tokens the phrase covers, with its reading. join uses the same kind of word and space flags to
 * decide where a single space goes.
 */
#include "Sonavex/TTS/RovizeRud/G2P/French/FrenchTokenization.h"

#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/RovizeRud/G2P/French/FrenchPhonologyTables.h"

namespace sonavex::FrenchPhonology {

namespace {

namespace text = platform::text;

// A character's class is its first scalar's.
bool isWhitespace(const std::string& character) {
    return text::isWhiteSpace(text::firstScalar(character));
}

bool isLetterAt(const std::vector<std::string>& characters, std::size_t index) {
    return index < characters.size() && text::isAlphabetic(text::firstScalar(characters[index]));
}

bool isNumber(const std::string& character) {
    return text::hasNumericType(text::firstScalar(character));
}

}  // namespace

std::vector<Token> tokenize(std::string_view source) {
    const auto characters = text::graphemeClusters(source);
    std::vector<Token> tokens;
    bool pendingSpace = false;
    std::size_t index = 0;
    while (index < characters.size()) {
        const std::string& character = characters[index];
        if (isWhitespace(character)) {
            pendingSpace = true;
            ++index;
        } else if (isLetterAt(characters, index)) {
            std::string word;
            while (isLetterAt(characters, index)) {
                word += characters[index++];
                const bool joiner = index < characters.size() &&
                                    (characters[index] == "'" || characters[index] == "-");
                // A joiner is taken only between two letters, so l'ami is one word, while in a--b
                // both hyphens become tokens of their own.
                if (joiner && isLetterAt(characters, index + 1)) {
                    word += characters[index++];
                }
            }
            // An apostrophe here has no letter after it, or the loop would have taken it; it stays
            // on the word, as in l' before a space.
            if (index < characters.size() && characters[index] == "'") {
                word += characters[index++];
            }
            tokens.push_back({std::move(word), true, pendingSpace});
            pendingSpace = false;
        } else if (isNumber(character) || character == "_") {
            // Numbers and underscores give no token and leave pendingSpace as it was, so in "a 3
            // b" the token b still records its space.
            ++index;
        } else {
            tokens.push_back({character, false, pendingSpace});
            pendingSpace = false;
            ++index;
        }
    }
    return tokens;
}

std::optional<std::pair<std::size_t, std::string>> matchPhrase(const std::vector<Token>& tokens,
                                                               std::size_t start) {
    // Each token is lower-cased once, and only while some phrase still fits.
    std::vector<std::string> lowered;
    const auto loweredWord = [&](std::size_t offset) -> std::optional<std::string_view> {
        const Token& token = tokens[start + offset];
        if (!token.isWord) {
            // An empty optional equals no phrase word, so a mark breaks the match.
            return std::nullopt;
        }
        while (lowered.size() <= offset) {
            lowered.push_back(text::lowercased(tokens[start + lowered.size()].text));
        }
        // The view points into lowered, whose strings may move when it grows, so it has to be used
        // before the next call.
        return lowered[offset];
    };
    for (const auto& phrase : phrases()) {
        const std::size_t count = phrase.words.size();
        if (start + count > tokens.size()) {
            continue;
        }
        bool matches = true;
        for (std::size_t offset = 0; offset < count && matches; ++offset) {
            matches = loweredWord(offset) == phrase.words[offset];
        }
        if (matches) {
            // The first fitting phrase wins, not the longest, so table order decides between
            // phrases that begin alike.
            return std::pair{count, std::string(phrase.reading)};
        }
    }
    return std::nullopt;
}

std::string join(const std::vector<JoinPiece>& pieces) {
    std::string output;
    bool previousWasWord = false;
    bool carriedSpace = false;
    for (const auto& piece : pieces) {
        // An empty piece is dropped but its space is not: it passes to the next piece that has
        // text.
        carriedSpace = carriedSpace || piece.spaceBefore;
        if (piece.text.empty()) {
            continue;
        }
        // Two words in a row are parted even without a recorded space; nothing goes before the
        // first text.
        if (!output.empty() && ((piece.isWord && previousWasWord) || carriedSpace)) {
            output += ' ';
        }
        output += piece.text;
        previousWasWord = piece.isWord;
        carriedSpace = false;
    }
    return output;
}

}  // namespace sonavex::FrenchPhonology
