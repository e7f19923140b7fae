#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"

#include <algorithm>

#include "Platform/Text/CaseMapping.h"

namespace sonavex::Numbers {

namespace {

// The letters one by one, parted by blanks, each by the language's name for it where it has
// names; the piece as written where its readers say it as the word it spells.
std::string speltLetters(std::string_view letters, const WebAddressWords& words) {
    const std::string lower = platform::text::lowercasedASCII(letters);
    if (std::ranges::find(words.wordsSaidWhole, lower) != words.wordsSaidWhole.end()) {
        return std::string(letters);
    }
    std::string spelt;
    spelt.reserve(letters.size() * 2);
    for (std::size_t at = 0; at < letters.size(); ++at) {
        if (!spelt.empty()) {
            spelt += ' ';
        }
        const char letter = lower[at];
        if (!words.letterNames.empty() && letter >= 'a' && letter <= 'z') {
            spelt += words.letterNames[static_cast<std::size_t>(letter - 'a')];
        } else {
            spelt += letters[at];
        }
    }
    return spelt;
}

}  // namespace

std::string webAddressWords(const WebAddress& address, const WebAddressWords& words,
                            const std::function<std::string(std::string_view)>& digitsOneByOne) {
    std::string said;
    for (const WebAddressPiece& piece : address.pieces) {
        if (!said.empty()) {
            said += words.between;
        }
        switch (piece.kind) {
            case WebAddressPieceKind::word:
                said += piece.written;
                break;
            case WebAddressPieceKind::spelt:
                said += speltLetters(piece.written, words);
                break;
            case WebAddressPieceKind::digits:
                said += digitsOneByOne(piece.written);
                break;
            case WebAddressPieceKind::mark:
                said += words.word(piece.mark);
                break;
        }
    }
    return said;
}

}  // namespace sonavex::Numbers
