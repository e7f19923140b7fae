/*
 * Scores a hypothesis against a reference by counting frames. Labels become numbers, segments
 * become merged runs of frames per speaker, and the runs serve twice: their overlaps decide the
 * speaker mapping, and the flags painted from them drive the per-frame count. The mapping must be
 * settled before that count, because a frame is correct only through it. Inputs are checked before
 * the frame grid is allocated, and the integer counts become seconds at the end.
 */
#include "Sonavex/Diarizer/DiarizationDER.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Sonavex/Diarizer/HungarianAssignment.h"

namespace sonavex {

namespace {

// Labels in order of first appearance, and each segment's speaker number.
struct Speakers {
    // A label's index here is the speaker number used for runs, flag columns and the overlap
    // table.
    std::vector<std::string> labels;
    std::vector<std::size_t> ofSegment;
};

Speakers speakersOf(const std::vector<DERSpeakerSegment>& segments) {
    Speakers speakers;
    std::unordered_map<std::string, std::size_t> numbers;
    for (const auto& segment : segments) {
        // The candidate number is the current label count, so it is used only when the label is
        // new; a repeated label gets its earlier number back.
        const auto [entry, added] = numbers.try_emplace(segment.speaker, speakers.labels.size());
        if (added) {
            speakers.labels.push_back(segment.speaker);
        }
        speakers.ofSegment.push_back(entry->second);
    }
    return speakers;
}

// ⌈value⌉ held to [0, limit], so that the conversion is always defined.
std::int64_t clampedFrame(double value, std::int64_t limit) {
    // Negative values and NaN both end here, before a cast that would be undefined for NaN or for
    // a value out of range.
    if (!(value > 0)) {
        return 0;
    }
    // The cast truncates, so the ceil or floor applied by the caller decides the rounding.
    return value >= static_cast<double>(limit) ? limit : static_cast<std::int64_t>(value);
}

// Each speaker's active frames as sorted, disjoint runs [first, last).
using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The frames [⌈start/step − 0.5⌉, ⌈end/step − 0.5⌉) of every non-empty segment, held to the
// grid, as runs per speaker.
std::vector<Runs> activeRuns(const std::vector<DERSpeakerSegment>& segments,
                             const Speakers& speakers, std::int64_t frames, double step) {
    std::vector<Runs> runs(speakers.labels.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        if (!(segment.start < segment.end)) {
            continue;
        }
        // Apart from floating-point rounding, a frame belongs to the segment when its centre,
        // (frame + 0.5) × step, lies in [start, end). With a step of 0.5, a segment from 1 to 2
        // gives ceil(1.5) = 2 and ceil(3.5) = 4, so frames 2 and 3.
        const std::int64_t first = clampedFrame(std::ceil(segment.start / step - 0.5), frames);
        const std::int64_t last = clampedFrame(std::ceil(segment.end / step - 0.5), frames);
        // A segment too short to cover a frame centre leaves no run, though its label still has a
        // number.
        if (first < last) {
            runs[speakers.ofSegment[i]].emplace_back(first, last);
        }
    }
    for (auto& speakerRuns : runs) {
        std::ranges::sort(speakerRuns);
        Runs merged;
        for (const auto& run : speakerRuns) {
            // Touching runs join too: [0, 3) and [3, 5) become [0, 5). The maximum keeps the
            // longer end when a run lies inside the previous one, as [2, 4) does in [0, 10).
            if (!merged.empty() && run.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, run.second);
            } else {
                merged.push_back(run);
            }
        }
        speakerRuns = std::move(merged);
    }
    return runs;
}

// flags[frame × count + speaker] = 1 for every frame of the speaker's runs.
void markActivity(const std::vector<Runs>& runs, std::uint8_t* flags) {
    // One frame's speakers lie side by side, so compute can read a frame as a single row.
    const std::size_t count = runs.size();
    for (std::size_t speaker = 0; speaker < count; ++speaker) {
        for (const auto& [first, last] : runs[speaker]) {
            for (std::int64_t frame = first; frame < last; ++frame) {
                flags[static_cast<std::size_t>(frame) * count + speaker] = 1;
            }
        }
    }
}

// The frames both speakers are active in.
std::int64_t sharedFrames(const Runs& a, const Runs& b) {
    // Walks both lists once, which relies on activeRuns having made them sorted and disjoint. For
    // a = [0, 5), [8, 10) and b = [3, 9), the steps add 2 and then 1, giving 3.
    std::int64_t shared = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // The difference is negative when the two runs are apart, hence the floor of 0.
        shared += std::max<std::int64_t>(
            std::min(a[i].second, b[j].second) - std::max(a[i].first, b[j].first), 0);
        // The run that ends first cannot meet any later run of the other list, so it is dropped.
        if (a[i].second < b[j].second) {
            ++i;
        } else {
            ++j;
        }
    }
    return shared;
}

// Keeps the square cost matrix and the assignment's running time bounded; the side's name goes
// into the message.
void requireMappableSpeakers(const Speakers& speakers, const std::string& side) {
    if (speakers.labels.size() > DiarizationDER::maximumSpeakers) {
        throw std::invalid_argument(side + " names " + std::to_string(speakers.labels.size()) +
                                    " speakers; the error rate maps at most " +
                                    std::to_string(DiarizationDER::maximumSpeakers) +
                                    " on each side");
    }
}

// Without this check a NaN end would go unnoticed, because std::max in the horizon loop keeps the
// old value when compared with NaN.
void requireFiniteTimes(const std::vector<DERSpeakerSegment>& segments) {
    for (const auto& segment : segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end)) {
            throw std::invalid_argument("the segment of " + segment.speaker +
                                        " has a time that is not finite");
        }
    }
}

}  // namespace

std::vector<bool> DiarizationDER::collarMask(const std::vector<DERSpeakerSegment>& ref,
                                             std::int64_t numFrames, double frameStep,
                                             double collar) {
    // A negative frame count gives an empty mask.
    std::vector<bool> scored(static_cast<std::size_t>(std::max<std::int64_t>(numFrames, 0)), true);
    if (!(collar > 0)) {
        return scored;
    }
    const auto exclude = [&](double boundary) {
        // Rounding outwards drops frames the collar only partly covers. For a boundary at 2 s, a
        // collar of 0.5 s and a step of 0.5 s, floor(3.5) = 3 and ceil(4.5) = 5, so frames 3 and 4
        // go unscored.
        const std::int64_t first =
            clampedFrame(std::floor((boundary - collar / 2) / frameStep), numFrames);
        const std::int64_t last =
            clampedFrame(std::ceil((boundary + collar / 2) / frameStep), numFrames);
        for (std::int64_t frame = first; frame < last; ++frame) {
            scored[static_cast<std::size_t>(frame)] = false;
        }
    };
    for (const auto& segment : ref) {
        if (segment.start < segment.end) {
            exclude(segment.start);
            exclude(segment.end);
        }
    }
    return scored;
}

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& ref,
                                  const std::vector<DERSpeakerSegment>& hyp, double frameStep,
                                  double collar) {
    // NaN fails the first test and infinity the second.
    if (!(frameStep > 0) || !std::isfinite(frameStep)) {
        throw std::invalid_argument("a frame step of " + std::to_string(frameStep) +
                                    " s is not positive and finite");
    }
    // Refuses NaN as well. An infinite collar passes and, given a non-empty reference segment,
    // leaves no frame scored.
    if (!(collar >= 0)) {
        throw std::invalid_argument("a collar of " + std::to_string(collar) +
                                    " s is not 0 or more");
    }
    requireFiniteTimes(ref);
    requireFiniteTimes(hyp);

    const Speakers reference = speakersOf(ref);
    const Speakers hypothesis = speakersOf(hyp);
    requireMappableSpeakers(reference, "the reference");
    requireMappableSpeakers(hypothesis, "the hypothesis");
    DERResult result;
    // When just one side is empty the scoring goes on, so the other side's speech still counts as
    // a miss or false alarm.
    if (reference.labels.empty() && hypothesis.labels.empty()) {
        return result;
    }
    // Starting from 0 keeps the horizon from going negative when all the times are.
    double horizon = 0;
    for (const auto* segments : {&ref, &hyp}) {
        for (const auto& segment : *segments) {
            horizon = std::max(horizon, segment.end);
        }
    }
    const std::size_t refCount = reference.labels.size();
    const std::size_t hypCount = hypothesis.labels.size();
    // The extra frame means the grid has at least one frame even for a horizon of 0. An end at 2 s
    // with a step of 0.5 s gives 4 + 1 = 5 frames.
    const double frameCount = std::ceil(horizon / frameStep) + 1;
    const auto speakerCount = static_cast<double>(refCount + hypCount);
    // Compared in double before the conversion to an integer, so a huge or infinite frame count is
    // refused here instead of overflowing the cast or the allocation.
    if (!(frameCount * speakerCount <= static_cast<double>(maximumActivityFlags))) {
        throw std::invalid_argument("a horizon of " + std::to_string(horizon) + " s in frames of " +
                                    std::to_string(frameStep) + " s is too long to score");
    }
    const auto frames = static_cast<std::int64_t>(frameCount);

    // One block for both sides: the reference's flags, then the hypothesis's.
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(frames) * (refCount + hypCount), 0);
    std::uint8_t* const refActive = flags.data();
    std::uint8_t* const hypActive = flags.data() + static_cast<std::size_t>(frames) * refCount;
    const auto refRuns = activeRuns(ref, reference, frames, frameStep);
    const auto hypRuns = activeRuns(hyp, hypothesis, frames, frameStep);
    markActivity(refRuns, refActive);
    markActivity(hypRuns, hypActive);

    // Shared frames are counted over the whole grid, including those the collar leaves out of the
    // scoring.
    std::vector<std::int64_t> overlap(hypCount * refCount, 0);
    for (std::size_t h = 0; h < hypCount; ++h) {
        for (std::size_t r = 0; r < refCount; ++r) {
            overlap[h * refCount + r] = sharedFrames(hypRuns[h], refRuns[r]);
        }
    }

    std::vector<std::int64_t> mapped(hypCount, -1);
    const std::size_t n = std::max(hypCount, refCount);
    if (n > 0) {
        const std::int64_t most =
            overlap.empty() ? 0 : *std::max_element(overlap.begin(), overlap.end());
        // The solver minimises, so each overlap is subtracted from the largest one. Overlaps {30,
        // 10} and {25, 0} become costs {0, 20} and {5, 30}; the crossed pairing costs 25 against
        // 30 and keeps 35 shared frames, not 30. Cells that pad the matrix to a square cost the
        // same as no overlap.
        std::vector<std::int64_t> costs(n * n, most);
        for (std::size_t h = 0; h < hypCount; ++h) {
            for (std::size_t r = 0; r < refCount; ++r) {
                costs[h * n + r] = most - overlap[h * refCount + r];
            }
        }
        const auto columns = HungarianAssignment::solve(costs, static_cast<std::int64_t>(n));
        for (std::size_t h = 0; h < hypCount; ++h) {
            const auto column = columns[h];
            // A padding column, or a pair without a shared frame, leaves the hypothesis speaker
            // unmapped at -1.
            if (column < static_cast<std::int64_t>(refCount) &&
                overlap[h * refCount + static_cast<std::size_t>(column)] > 0) {
                mapped[h] = column;
            }
        }
    }

    const auto scored = collarMask(ref, frames, frameStep, collar);
    std::int64_t miss = 0;
    std::int64_t falseAlarm = 0;
    std::int64_t confusion = 0;
    std::int64_t total = 0;
    for (std::size_t frame = 0; frame < static_cast<std::size_t>(frames); ++frame) {
        if (!scored[frame]) {
            continue;
        }
        const std::uint8_t* refRow = refActive + frame * refCount;
        const std::uint8_t* hypRow = hypActive + frame * hypCount;
        std::int64_t referenceActive = 0;
        for (std::size_t r = 0; r < refCount; ++r) {
            referenceActive += refRow[r];
        }
        std::int64_t hypothesisActive = 0;
        std::int64_t correct = 0;
        for (std::size_t h = 0; h < hypCount; ++h) {
            if (hypRow[h] == 0) {
                continue;
            }
            ++hypothesisActive;
            if (mapped[h] >= 0 && refRow[static_cast<std::size_t>(mapped[h])] != 0) {
                ++correct;
            }
        }
        // At most one of miss and false alarm grows in a frame. With two reference speakers active
        // and one hypothesis speaker mapped to neither, miss grows by 1, confusion by min(1, 2) -
        // 0 = 1 and the total by 2.
        miss += std::max<std::int64_t>(referenceActive - hypothesisActive, 0);
        falseAlarm += std::max<std::int64_t>(hypothesisActive - referenceActive, 0);
        confusion += std::min(hypothesisActive, referenceActive) - correct;
        total += referenceActive;
    }
    result.miss = static_cast<double>(miss) * frameStep;
    result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
    result.confusion = static_cast<double>(confusion) * frameStep;
    result.totalRefSpeech = static_cast<double>(total) * frameStep;
    // The ratio can exceed 1, since false alarms are not limited by the reference speech. Without
    // scored reference speech it stays 0 even if there are false alarms.
    result.der =
        result.totalRefSpeech > 0
            ? (result.confusion + (result.falseAlarm + result.miss)) / result.totalRefSpeech
            : 0;
    for (std::size_t h = 0; h < hypCount; ++h) {
        if (mapped[h] >= 0) {
            result.mapping.emplace(hypothesis.labels[h],
                                   reference.labels[static_cast<std::size_t>(mapped[h])]);
        }
    }
    return result;
}

}  // namespace sonavex

// Must agree with the defaulted equality: segments that compare equal have to hash alike for
// unordered containers to find them.
std::size_t std::hash<sonavex::DERSpeakerSegment>::operator()(
    const sonavex::DERSpeakerSegment& segment) const noexcept {
    // Negative zero equals zero, so it must hash alike.
    const auto time = [](double value) { return std::hash<double>()(value == 0 ? 0.0 : value); };
    std::size_t hash = std::hash<std::string>()(segment.speaker);
    for (const double value : {segment.start, segment.end}) {
        // Each step mixes in the hash so far, so the order of start and end matters.
        hash ^= time(value) + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}
