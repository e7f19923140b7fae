#pragma once

#include <span>
#include <vector>

#include "Sonavex/VAD/Fsmn/FsmnVadSegment.h"

namespace sonavex {

// The FSMN detector's window vote over per-frame silence probabilities (one frame per 10 ms):
// a frame is speech at a silence probability of at most 0.2; speech starts when more than 14
// of the last 20 frames are speech (35 frames back, at frame 0 the earliest), holds while more
// than 15 are (more than 14 right after a frame that did not hold), and ends 70 frames before
// the 80th frame in a row that does not hold. A segment that reaches 6000 frames (60 s) ends
// there, and speech that goes on starts again by the vote. Segments run to the frame count
// when the frames end in speech.
std::vector<FsmnVadSegment> decideFsmnVadSegments(std::span<const float> silence);

}  // namespace sonavex
