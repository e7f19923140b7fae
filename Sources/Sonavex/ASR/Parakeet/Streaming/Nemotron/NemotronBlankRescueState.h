#pragma once

#include <cstdint>
#include <vector>

namespace sonavex {

// The multilingual recognizer's tracking of loud spans that decoded to nothing, so that such a
// span can be decoded a second time; positions count 80 ms windows of the stream. A
// default-constructed value is the cleared state every stream reset starts from, its two
// counters included.
struct NemotronBlankRescueState {
    // Stream position of the next chunk handed to the tracker.
    std::int64_t rescueFrameCursor = 0;
    // A speech span is being tracked.
    bool rescueSpanOpen = false;
    std::int64_t rescueSpanStartFrame = 0;
    std::int64_t rescueSpanLastSpeechFrame = 0;
    // Loud windows of the tracked span.
    std::int64_t rescueSpanSpeechWindows = 0;
    // Windows of pre-roll audio put in front of the span.
    std::int64_t rescueSpanPreRollFrames = 0;
    // Quiet windows in a row inside the span.
    std::int64_t rescueSilentWindowRun = 0;
    // The span's samples, pre-roll included.
    std::vector<float> rescueSpanAudio{};
    // The span grew past its limit and will be dropped.
    bool rescueSpanOverflowed = false;
    // The latest samples, held back as pre-roll for the next span.
    std::vector<float> rescuePreRollTail{};
    // A rescue decode is running; tracking pauses meanwhile.
    bool inBlankRescue = false;
    // Spans the tracker closed.
    std::int64_t detectedBlankSpanCount = 0;
    // Rescues whose text went into the transcript.
    std::int64_t blankRescueCount = 0;
};

}  // namespace sonavex
