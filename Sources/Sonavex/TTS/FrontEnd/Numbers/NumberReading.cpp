#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

#include <algorithm>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"

namespace sonavex::Numbers {

namespace {

bool isLetterOrDigit(std::optional<char32_t> scalar) {
    return scalar && (isAlphabetLetter(*scalar) || digitValue(*scalar).has_value());
}

// Whether the text holds a character that may start a number.
bool mayHoldNumber(std::string_view text) {
    return std::ranges::any_of(text, [](char byte) {
        return (byte >= '0' && byte <= '9') || static_cast<unsigned char>(byte) >= 0x80;
    });
}

}  // namespace

std::string readNumbers(std::string_view source, const NumberSpeller& speller) {
    // ASCII text without a digit is well-formed and holds no number: prose costs one look.
    if (!mayHoldNumber(source)) {
        return std::string(source);
    }
    std::string repaired = platform::text::repairedUTF8(source);
    const std::string_view text = repaired;
    const NumberWriting writing = speller.writing();
    const bool partsWords = speller.partsWordsFromLetters();
    std::string read;
    std::size_t copiedUpTo = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!mayStartForm(text[offset])) {
            ++offset;
            continue;
        }
        // Chinese and Japanese prose is mostly ideographs and kana, none of which starts a number:
        // it is passed over at the cost of decoding each character once.
        const Character first = characterAt(text, offset);
        if (isIdeographOrKana(first.scalar)) {
            offset += first.length;
            continue;
        }
        const auto form = formAt(text, offset, writing);
        if (!form) {
            offset += first.length;
            continue;
        }
        SpelledNumber spelled = speller.spell(*form, text);
        if (read.capacity() == 0) {
            read.reserve(text.size() + text.size() / 2);
        }
        read.append(text, copiedUpTo, form->start - copiedUpTo);
        if (partsWords && !spelled.words.empty() &&
            isLetterOrDigit(characterBefore(read, read.size()))) {
            read += ' ';
        }
        read += spelled.words;
        offset = std::max(spelled.end, form->end);
        if (partsWords && !spelled.words.empty() &&
            isLetterOrDigit(characterAt(text, offset).length > 0
                                ? std::optional(characterAt(text, offset).scalar)
                                : std::nullopt)) {
            read += ' ';
        }
        copiedUpTo = offset;
    }
    if (copiedUpTo == 0) {
        return repaired;
    }
    read.append(text, copiedUpTo);
    return read;
}

std::string readNumbersKeepingIllFormedBytes(std::string_view text, const NumberSpeller& speller) {
    if (!mayHoldNumber(text) || platform::text::isWellFormedUTF8(text)) {
        return readNumbers(text, speller);
    }
    std::string read;
    read.reserve(text.size() + text.size() / 2);
    std::size_t stretch = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = platform::text::firstScalarLength(text.substr(at));
        if (!platform::text::isWellFormedUTF8(text.substr(at, length))) {
            read += readNumbers(text.substr(stretch, at - stretch), speller);
            read += text.substr(at, length);
            stretch = at + length;
        }
        at += length;
    }
    read += readNumbers(text.substr(stretch), speller);
    return read;
}

}  // namespace sonavex::Numbers
