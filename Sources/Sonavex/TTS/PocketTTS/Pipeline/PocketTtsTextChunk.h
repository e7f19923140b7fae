#pragma once

#include <string>

namespace sonavex::PocketTtsSynthesizer {

// One piece of the text to synthesize: its cleaned, not yet normalized text, and whether it
// continues a sentence an earlier chunk began.
struct TextChunk {
    std::string text;
    bool isMidSentence = false;

    bool operator==(const TextChunk&) const = default;
};

}  // namespace sonavex::PocketTtsSynthesizer
