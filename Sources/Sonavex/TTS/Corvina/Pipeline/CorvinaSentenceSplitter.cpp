/*
 * Splits text into trimmed sentences in one forward walk over grapheme clusters. The walk keeps
 * byte offsets into the text and grows the current sentence until a break, stores it, skips the
 * white space that follows and starts again there. Ill-formed input is repaired first, because the
 * trimming steps over whole UTF-8 sequences.
 */
#include "Sonavex/TTS/Corvina/Pipeline/CorvinaSentenceSplitter.h"

#include <cstddef>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex::CorvinaSentenceSplitter {

namespace {

bool isCorvinaLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

bool endsCorvinaSentence(std::string_view character) {
    // The whole cluster is compared, so a full stop carrying a combining mark does not end a
    // sentence.
    return character == "." || character == "!" || character == "?" || character == "\u2026";
}

bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The text without tabs and space separators at either end; the text is well-formed.
std::string_view trimmedOfHorizontalSpace(std::string_view text) {
    while (!text.empty() && platform::text::isSpaceOrTab(platform::text::firstScalar(text))) {
        std::size_t length = 1;
        while (length < text.size() && isUtf8Continuation(text[length])) {
            ++length;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Steps back over continuation bytes to the lead byte, so that the last scalar is tested
        // and removed as a whole.
        std::size_t start = text.size() - 1;
        while (start > 0 && isUtf8Continuation(text[start])) {
            --start;
        }
        if (!platform::text::isSpaceOrTab(platform::text::firstScalar(text.substr(start)))) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

}  // namespace

std::vector<std::string> sentences(std::string_view input) {
    // Declared outside the branch because the text and every view cut from it may point into this
    // string until the function returns.
    std::string repaired;
    std::string_view text = input;
    if (!platform::text::isWellFormedUTF8(input)) {
        repaired = platform::text::repairedUTF8(input);
        text = repaired;
    }
    const auto characters = platform::text::graphemeClusterViews(text);
    std::vector<std::string> result;
    // A sentence is the run of characters from `start` to `end`: every character between two
    // breaks is part of it.
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view lastAdded;
    const auto store = [&] {
        const auto sentence = trimmedOfHorizontalSpace(text.substr(start, end - start));
        if (!sentence.empty()) {
            result.emplace_back(sentence);
        }
    };
    for (std::size_t index = 0; index < characters.size();) {
        const std::string_view character = characters[index];
        const char32_t first = platform::text::firstScalar(character);
        // Only the character directly before the white space counts: in `"Go." She` the closing
        // quote stands between the point and the blank, so the text stays one sentence.
        const bool isBreak = isCorvinaLineBreak(first) || (platform::text::isWhiteSpace(first) &&
                                                           endsCorvinaSentence(lastAdded));
        if (!isBreak) {
            end = static_cast<std::size_t>(character.data() - text.data()) + character.size();
            lastAdded = character;
            ++index;
            continue;
        }
        // For "Hi.  Yo" the first blank arrives with the range at bytes 0 to 3, which stores
        // "Hi."; the second blank is skipped and the next range opens at byte 5.
        store();
        lastAdded = {};
        ++index;
        // Swallows blank lines and runs of spaces together, so they yield no empty sentences.
        while (index < characters.size() &&
               platform::text::isWhiteSpace(platform::text::firstScalar(characters[index]))) {
            ++index;
        }
        start = end = index < characters.size()
                          ? static_cast<std::size_t>(characters[index].data() - text.data())
                          : text.size();
    }
    // The last sentence has no break after it to store it; if the text ended in a break, the range
    // is empty and nothing is added.
    store();
    return result;
}

}  // namespace sonavex::CorvinaSentenceSplitter
