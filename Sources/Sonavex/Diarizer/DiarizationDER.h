#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sonavex {

// One speaker turn of a reference or a hypothesis, in seconds.
struct DERSpeakerSegment {
    std::string speaker;
    double start = 0;
    double end = 0;

    bool operator==(const DERSpeakerSegment&) const = default;
};

// The error of a hypothesis against a reference, in seconds and as a ratio.
struct DERResult {
    // (confusion + false alarm + miss) ÷ total reference speech; 0 without scored reference
    // speech.
    double der = 0;
    double confusion = 0;
    double falseAlarm = 0;
    double miss = 0;
    // Scored reference speaker-seconds (overlapping speakers count once each).
    double totalRefSpeech = 0;
    // Hypothesis label to the reference label it maps to; unmapped speakers are absent.
    std::map<std::string, std::string> mapping;
};

// The diarization error rate: both sides sampled on one frame grid, hypothesis speakers mapped
// one-to-one onto reference speakers so that their shared frames are most (the Hungarian
// method), frames near reference boundaries optionally left out (the collar). Pure; safe from
// any thread.
struct DiarizationDER {
    // Memory for the activity of every speaker in every frame is bounded: a horizon needing more
    // than this many flags in all is refused.
    static constexpr std::int64_t maximumActivityFlags = std::int64_t{1} << 31;
    // The mapping costs the square of the speaker count in memory and its cube in time: more
    // speakers than this on either side are refused. Real recordings have tens.
    static constexpr std::size_t maximumSpeakers = 256;

    // `frameStep` seconds per frame (positive and finite), `collar` seconds in all centred on
    // each reference boundary (0 or more, not NaN). A time exactly halfway between frames goes to
    // the earlier frame. Throws std::invalid_argument for a step or collar out of range, a segment
    // time that is not finite, more than maximumSpeakers speakers on a side, and a frame grid
    // too large to hold. Time grows with the frames times the speakers, and with the segments
    // times the speakers.
    static DERResult compute(const std::vector<DERSpeakerSegment>& ref,
                             const std::vector<DERSpeakerSegment>& hyp, double frameStep,
                             double collar);

    // Whether each frame is scored: all are without a collar; otherwise the frames within half
    // the collar of a boundary of a non-empty reference segment are not.
    static std::vector<bool> collarMask(const std::vector<DERSpeakerSegment>& ref,
                                        std::int64_t numFrames, double frameStep, double collar);
};

}  // namespace sonavex

template <>
struct std::hash<sonavex::DERSpeakerSegment> {
    std::size_t operator()(const sonavex::DERSpeakerSegment& segment) const noexcept;
};
