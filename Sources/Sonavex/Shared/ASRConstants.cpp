/*
 * Derives frame counts, minimum lengths and punctuation ids from the constants in the header. The
 * functions keep no state beyond one fixed set of punctuation texts, built on first use, which
 * punctuationTokenIds matches vocabulary pieces against.
 */
#include "Sonavex/Shared/ASRConstants.h"

#include <cmath>

#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

const std::unordered_set<std::string>& ASRConstants::sentenceFinalPunctuation() {
    static const std::unordered_set<std::string> punctuation = {
        ".",
        "?",
        "!",
        "\xE3\x80\x82",  // U+3002 ideographic full stop
        "\xEF\xBC\x9F",  // U+FF1F full-width question mark
        "\xEF\xBC\x81",  // U+FF01 full-width exclamation mark
    };
    return punctuation;
}

int ASRConstants::calculateEncoderFrames(int samples) {
    // Dividing as doubles keeps the fraction for the ceiling: 1280 samples give 1 frame and 1281
    // give 2.
    return static_cast<int>(
        std::ceil(static_cast<double>(samples) / static_cast<double>(samplesPerEncoderFrame)));
}

int ASRConstants::minimumRequiredSamples(int sampleRate) {
    return static_cast<int>(static_cast<double>(sampleRate) * minimumAudioDurationSeconds);
}

std::unordered_set<int> ASRConstants::punctuationTokenIds(
    const std::unordered_map<int, std::string>& vocabulary) {
    std::unordered_set<int> ids;
    for (const auto& [id, piece] : vocabulary) {
        // The word-start mark is stripped first, because the set holds bare punctuation only.
        if (sentenceFinalPunctuation().contains(std::string(token_text::withoutWordStart(piece)))) {
            ids.insert(id);
        }
    }
    return ids;
}

}  // namespace sonavex
