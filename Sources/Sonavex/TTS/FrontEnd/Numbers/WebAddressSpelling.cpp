#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressSpelling.h"

namespace sonavex::Numbers {

namespace {

std::string speltLetters(std::string_view letters) {
    std::string spelt;
    spelt.reserve(letters.size() * 2);
    for (const char letter : letters) {
        if (!spelt.empty()) {
            spelt += ' ';
        }
        spelt += letter;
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
                said += speltLetters(piece.written);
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
