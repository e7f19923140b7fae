#pragma once

// What the streaming recognizers' tests feed their scripted models: joint scripts by window
// and frame, a numbered vocabulary and 16 kHz mono buffers.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Audio/PCMBuffer.h"
#include "TestSupport/ScriptedParakeetModels.h"
#include "TestSupport/WordMark.h"

namespace streamingtest {

using testsupport::parakeet::JointAnswer;
using testsupport::parakeet::JointQuery;
using testsupport::parakeet::JointScript;

using testsupport::wordMark;

// The encoder window (or chunk) and frame to the token heard there. A token is heard once: on
// the frame's next step, with it as the last token, the answer is the blank.
using Heard = std::map<std::pair<int, int>, int>;

inline JointScript hears(Heard heard, int blank) {
    return [heard = std::move(heard), blank](const JointQuery& query) {
        const auto found = heard.find({query.window, query.frame});
        if (found == heard.end() || query.lastToken == found->second) {
            return JointAnswer{.token = blank};
        }
        return JointAnswer{.token = found->second};
    };
}

// "▁w5" to "▁w39" for the ids 5 to 39.
inline std::map<int, std::string> numberedWords() {
    std::map<int, std::string> pieces;
    for (int id = 5; id < 40; ++id) {
        pieces[id] = wordMark + "w" + std::to_string(id);
    }
    return pieces;
}

// The samples as one buffer of 16 kHz mono float32.
inline platform::audio::PCMBuffer monoBuffer(std::span<const float> samples) {
    const auto format = *platform::audio::AudioFormat::make(platform::audio::CommonFormat::float32,
                                                            16000, 1, false);
    auto buffer =
        *platform::audio::PCMBuffer::make(format, static_cast<std::int64_t>(samples.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer.floatChannelData(0));
    return buffer;
}

inline platform::audio::PCMBuffer silence(std::size_t samples) {
    return monoBuffer(std::vector<float>(samples, 0.0f));
}

}  // namespace streamingtest
