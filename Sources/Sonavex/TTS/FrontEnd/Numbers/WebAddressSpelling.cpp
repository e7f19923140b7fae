#include "Sonavex/TTS/FrontEnd/Numbers/AddressSpelling.h"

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

std::string addressWords(const Address& address, const AddressWords& words,
                         const std::function<std::string(std::string_view)>& digitsOneByOne) {
    std::string said;
    for (const AddressPiece& piece : address.pieces) {
        if (!said.empty()) {
            said += words.between;
        }
        switch (piece.kind) {
            case AddressPieceKind::word:
                said += piece.written;
                break;
            case AddressPieceKind::spelt:
                said += speltLetters(piece.written);
                break;
            case AddressPieceKind::digits:
                said += digitsOneByOne(piece.written);
                break;
            case AddressPieceKind::mark:
                said += words.word(piece.mark);
                break;
        }
    }
    return said;
}

}  // namespace sonavex::Numbers
