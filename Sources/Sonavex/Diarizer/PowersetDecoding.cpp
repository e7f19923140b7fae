/*
 * Turns a frame's class scores into a mask of local speakers: the index of the largest score
 * selects a row of a fixed table, whose row order must match the model's class order.
 */
#include "Sonavex/Diarizer/PowersetDecoding.h"

#include "Platform/DSP/VectorSearch.h"

namespace sonavex {

namespace {

constexpr std::array<std::array<float, localSpeakerCount>, powersetClassCount> speakersOfClass = {{
    {0, 0, 0},
    {1, 0, 0},
    {0, 1, 0},
    {0, 0, 1},
    {1, 1, 0},
    {1, 0, 1},
    {0, 1, 1},
}};

}  // namespace

std::int64_t winningPowersetClass(std::span<const float> scores) {
    return static_cast<std::int64_t>(platform::dsp::maximumWithIndex(scores).index);
}

const std::array<float, localSpeakerCount>& powersetSpeakers(std::int64_t powersetClass) {
    // A negative class becomes a huge index in the cast, so at() throws std::out_of_range for it
    // just as for 7 and above.
    return speakersOfClass.at(static_cast<std::size_t>(powersetClass));
}

}  // namespace sonavex
