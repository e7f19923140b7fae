#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sonavex {

// What SenseVoice heard: the text without its tags, the language chosen from the tags, and the
// tags in the order the model wrote them.
struct SenseVoiceTranscription {
    std::string text{};
    std::optional<std::string> language{};
    std::vector<std::string> tags{};

    bool operator==(const SenseVoiceTranscription&) const = default;
};

}  // namespace sonavex
