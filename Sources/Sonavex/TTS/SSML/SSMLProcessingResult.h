#pragma once

#include <string>
#include <vector>

#include "Sonavex/TTS/SSML/TtsPhoneticOverride.h"

namespace sonavex {

// Text with its SSML elements replaced, and the pronunciations its phoneme elements gave.
struct SSMLProcessingResult {
    std::string text;
    // One per recognised phoneme element, by word index (equal indexes last element first).
    std::vector<TtsPhoneticOverride> phoneticOverrides;

    bool operator==(const SSMLProcessingResult&) const = default;
};

}  // namespace sonavex
