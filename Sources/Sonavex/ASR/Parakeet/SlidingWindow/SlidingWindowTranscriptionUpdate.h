#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Time/Clock.h"
#include "Sonavex/ASR/Parakeet/AsrTypes.h"

namespace sonavex {

// What the sliding-window recognizer publishes for one successfully decoded window.
struct SlidingWindowTranscriptionUpdate {
    // This window's text alone, after vocabulary boosting when a boosting session is installed.
    std::string text{};
    // The window met the confirmation rule.
    bool isConfirmed = false;
    // The window's confidence, 0 to 1.
    float confidence = 0;
    // When the update was built.
    platform::time::Clock::TimePoint timestamp{};
    // The window's token ids as kept after the seam with the window before.
    std::vector<int> tokenIds{};
    // One timing per kept token, in seconds of stream time.
    std::vector<TokenTiming> tokenTimings{};
    // Vocabulary terms spotted in the window; absent without a boosting session.
    std::optional<std::vector<std::string>> ctcDetectedTerms{};
    // Replacement words applied to the window's text; absent when none was applied.
    std::optional<std::vector<std::string>> ctcAppliedTerms{};

    // The `token` text of every timing, in order.
    std::vector<std::string> tokens() const;

    bool operator==(const SlidingWindowTranscriptionUpdate&) const = default;
};

}  // namespace sonavex
