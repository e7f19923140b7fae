/*
 * Cuts normalized text into word and punctuation tokens, finds fixed phrases among them, and puts
 * finished pieces back into one string. One tokenizing routine runs over either of two character
 * views, bytes for ASCII and grapheme clusters for the rest, so both follow the same rules. White
 * space never becomes a token; it survives as a flag on the next token, which travels through the
 * caller's items to join.
 */
#include "Sonavex/TTS/FrontEnd/French/FrenchTokenization.h"

#include <algorithm>
#include <array>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/CaseMapping.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/French/FrenchPhonologyTables.h"

namespace sonavex::FrenchPhonology {

namespace {

namespace text = platform::text;

// The user-perceived characters of any text; a character's class is its first scalar's.
struct UnicodeCharacters {
    std::vector<std::string> clusters;

    std::size_t size() const { return clusters.size(); }
    // The view refers to the stored cluster, so it is good only while this object lives; tokens
    // therefore copy their text.
    std::string_view operator[](std::size_t index) const { return clusters[index]; }
    static bool isWhitespace(std::string_view character) {
        return text::isWhiteSpace(text::firstScalar(character));
    }
    static bool isLetter(std::string_view character) {
        return text::isAlphabetic(text::firstScalar(character));
    }
    static bool isNumber(std::string_view character) {
        return text::hasNumericType(text::firstScalar(character));
    }
};

// The characters of ASCII text: one byte each (a carriage return before a line feed is one
// character with it, but both are white space, which tokenizes alike), classified by the ASCII
// classes, which agree with the Unicode properties there. Nothing goes through ICU.
struct ASCIICharacters {
    // Not owned: the source text must outlive this view.
    std::string_view bytes;

    std::size_t size() const { return bytes.size(); }
    std::string_view operator[](std::size_t index) const { return bytes.substr(index, 1); }
    static bool isWhitespace(std::string_view character) {
        return text::isASCIIWhiteSpace(character.front());
    }
    static bool isLetter(std::string_view character) {
        return text::isASCIILetter(character.front());
    }
    static bool isNumber(std::string_view character) {
        return text::isASCIIDigit(character.front());
    }
};

// The bounds check lets callers ask about the position after the current one even at the end of
// the text.
template <typename Characters>
bool isLetterAt(const Characters& characters, std::size_t index) {
    return index < characters.size() && Characters::isLetter(characters[index]);
}

// In "l'eau, 12 amis" the apostrophe joins two letters, giving the word "l'eau"; the comma is a
// token of its own, the digits vanish, and "amis" is marked as having a space before it.
template <typename Characters>
std::vector<Token> tokenizeCharacters(const Characters& characters) {
    std::vector<Token> tokens;
    bool pendingSpace = false;
    std::size_t index = 0;
    while (index < characters.size()) {
        const std::string_view character = characters[index];
        if (Characters::isWhitespace(character)) {
            // A run of white space sets the flag once, and at the end of the text it is simply
            // lost.
            pendingSpace = true;
            ++index;
        } else if (isLetterAt(characters, index)) {
            std::string word;
            while (isLetterAt(characters, index)) {
                word.append(characters[index++]);
                const bool joiner = index < characters.size() &&
                                    (characters[index] == "'" || characters[index] == "-");
                // A joiner is taken only with a letter on its other side, so the hyphen of "mot- "
                // becomes a separate token and a word never ends in one.
                if (joiner && isLetterAt(characters, index + 1)) {
                    word.append(characters[index++]);
                }
            }
            // A closing apostrophe stays with the word, so that "l'" before a space can still be
            // recognized as elided.
            if (index < characters.size() && characters[index] == "'") {
                word.append(characters[index++]);
            }
            tokens.push_back({std::move(word), true, pendingSpace});
            // Digits and underscores are dropped but end a word, and a pending space is left for
            // the next token. "a1b" gives two words with no space flag; join separates them all
            // the same.
            pendingSpace = false;
        } else if (Characters::isNumber(character) || character == "_") {
            ++index;
        } else {
            tokens.push_back({std::string(character), false, pendingSpace});
            pendingSpace = false;
            ++index;
        }
    }
    return tokens;
}

}  // namespace

std::vector<Token> tokenize(std::string_view source) {
    if (text::isASCII(source)) {
        return tokenizeCharacters(ASCIICharacters{source});
    }
    return tokenizeCharacters(UnicodeCharacters{text::graphemeClusters(source)});
}

std::optional<std::pair<std::size_t, std::string>> matchPhrase(const std::vector<Token>& tokens,
                                                               std::size_t start) {
    // An ASCII token lower-cases byte for byte, so it is compared without being lower-cased.
    // Any other is lower-cased once, and only while some phrase still fits; the phrases are
    // short, so their lowered words are kept without allocating a list.
    std::array<std::string, 4> lowered;
    std::size_t loweredCount = 0;
    std::string beyond;
    const auto wordMatches = [&](std::size_t offset, std::string_view phraseWord) {
        const Token& token = tokens[start + offset];
        if (!token.isWord) {
            return false;
        }
        if (text::isASCII(token.text)) {
            // Sizes must agree first, because std::equal reads as many bytes of the phrase word as
            // the token has.
            return token.text.size() == phraseWord.size() &&
                   std::equal(token.text.begin(), token.text.end(), phraseWord.begin(),
                              [](char byte, char lower) {
                                  return (byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte) ==
                                         lower;
                              });
        }
        // Words past the fourth have no slot and are lowered anew for each comparison, so longer
        // phrases still work.
        if (offset >= lowered.size()) {
            beyond = text::lowercased(token.text);
            return beyond == phraseWord;
        }
        // Fills every slot up to this offset, since earlier ASCII words were compared without
        // filling theirs. All phrases start at the same token, so the slots stay valid from one
        // phrase to the next.
        for (; loweredCount <= offset; ++loweredCount) {
            lowered[loweredCount] = text::lowercased(tokens[start + loweredCount].text);
        }
        return lowered[offset] == phraseWord;
    };
    for (const auto& phrase : phrases()) {
        const std::size_t count = phrase.words.size();
        // Skips instead of stopping, as a shorter phrase may follow: "etc" as the last token still
        // matches after the longer ones are passed over.
        if (start + count > tokens.size()) {
            continue;
        }
        bool matches = true;
        // Stops at the first mismatch, so later tokens are not lowered for nothing.
        for (std::size_t offset = 0; offset < count && matches; ++offset) {
            matches = wordMatches(offset, phrase.words[offset]);
        }
        if (matches) {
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
        // A silent piece hands its space on to the next one heard: the word "sɛ", an empty word
        // after a space, then "!" give "sɛ !".
        carriedSpace = carriedSpace || piece.spaceBefore;
        if (piece.text.empty()) {
            continue;
        }
        // Two words are separated even if the source had no space between them, while punctuation
        // gets one only from the source. Nothing is put before the first piece.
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
