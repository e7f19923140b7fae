#pragma once

#include <string>

namespace sonavex {

// One output unit of a transcription with its time in the audio, in seconds.
struct TimestampedSegment {
    double startTime = 0;
    double endTime = 0;
    std::string text{};

    bool operator==(const TimestampedSegment&) const = default;
};

}  // namespace sonavex
