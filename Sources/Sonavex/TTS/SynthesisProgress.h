#pragma once

#include <cstddef>
#include <functional>

namespace sonavex {

// How far one synthesis has come: the chunks of its plan done, of all of them. A synthesizer
// that speaks a request in one piece has one chunk.
struct SynthesisProgress {
    std::size_t completedChunks = 0;
    std::size_t totalChunks = 0;

    // completedChunks ÷ totalChunks; 1 for a plan without chunks.
    double fraction() const {
        return totalChunks == 0
                   ? 1.0
                   : static_cast<double>(completedChunks) / static_cast<double>(totalChunks);
    }

    bool operator==(const SynthesisProgress&) const = default;
};

// Called after every chunk, on the thread that runs the synthesis, with the chunks done so far.
// The report of the last chunk (fraction 1) comes once, when the whole recording is made and
// about to be returned; a call that fails or is cancelled never reaches it.
using SynthesisProgressHandler = std::function<void(const SynthesisProgress&)>;

}  // namespace sonavex
