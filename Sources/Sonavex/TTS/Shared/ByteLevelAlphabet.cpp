/*
 * Builds the byte-to-character table once, on first use, and hands out the same one afterwards.
 */
#include "Sonavex/TTS/Shared/ByteLevelAlphabet.h"

#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

const std::array<std::string, 256>& byteLevelCharacters() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> characters;
        // Advances only for bytes without a character of their own: byte 0 takes U+0100, the space
        // U+0120 and byte 127 U+0121.
        char32_t nextStandIn = 0x100;
        for (int byte = 0; byte < 256; ++byte) {
            const bool printable =
                (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
            characters[byte] =
                platform::text::utf8(printable ? static_cast<char32_t>(byte) : nextStandIn++);
        }
        return characters;
    }();
    return table;
}

}  // namespace sonavex
