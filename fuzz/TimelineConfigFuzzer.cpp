// Feeds arbitrary bytes as a diarization timeline's configuration and the chunks a diarizer
// publishes to it: slot count, pads and minimum frames (small or any 64-bit value), thresholds,
// stored frames, then chunks of probabilities with any frame count, finalizing, resets, queries,
// snapshots and rollbacks. A configuration is taken or refused with std::invalid_argument; a
// chunk is taken or refused with the timeline's error or std::invalid_argument; no step
// overflows, and every segment ends no earlier than it starts.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "FuzzCheck.h"
#include "Sonavex/Diarizer/DiarizerTimeline.h"

namespace {

using sonavex::DiarizerSegment;
using sonavex::DiarizerTimeline;
using sonavex::DiarizerTimelineConfig;

// The input read front to back; past its end every read gives zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int64_t any() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = value << 8 | byte();
        }
        std::int64_t result = 0;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }
    // Mostly a few frames either side of zero, sometimes any 64-bit count.
    std::int64_t span() {
        const std::uint8_t choice = byte();
        return choice < 200 ? static_cast<std::int64_t>(choice % 16) - 2 : any();
    }
    float probability() { return static_cast<float>(byte()) / 255.0f; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void requireWhole(const std::vector<DiarizerSegment>& segments) {
    for (const auto& segment : segments) {
        FUZZ_REQUIRE(segment.endFrame >= segment.startFrame);
    }
}

std::vector<float> probabilities(Bytes& bytes, std::int64_t frames, std::int64_t slots) {
    std::vector<float> values(static_cast<std::size_t>(frames * slots));
    for (float& value : values) {
        value = bytes.probability();
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    DiarizerTimelineConfig config;
    config.numSpeakers = bytes.byte() % 5;
    config.onsetPadFrames = bytes.span();
    config.offsetPadFrames = bytes.span();
    config.minFramesOn = bytes.span();
    config.minFramesOff = bytes.span();
    config.onsetThreshold = bytes.probability();
    config.offsetThreshold = bytes.probability();
    if (const std::uint8_t stored = bytes.byte(); stored < 64) {
        config.maxStoredFrames = stored % 8 - 1;
    }
    config.activityType = bytes.byte() % 2 == 0 ? sonavex::DiarizerActivityType::sigmoids
                                                : sonavex::DiarizerActivityType::logits;
    config.storeSegments = bytes.byte() % 2 == 0;
    std::unique_ptr<DiarizerTimeline> made;
    try {
        made = std::make_unique<DiarizerTimeline>(config);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    DiarizerTimeline& timeline = *made;
    const std::int64_t slots = config.numSpeakers;
    const auto snapshot = timeline.takeSnapshot();
    while (!bytes.empty()) {
        switch (bytes.byte() % 7) {
            case 0: {
                const std::int64_t finalized = bytes.byte() % 6;
                const std::int64_t tentative = bytes.byte() % 4;
                const auto before = timeline.numFinalizedFrames();
                try {
                    auto update = timeline.addPredictions(probabilities(bytes, finalized, slots),
                                                          probabilities(bytes, tentative, slots));
                    requireWhole(update.finalizedSegments);
                    requireWhole(update.tentativeSegments);
                } catch (const std::invalid_argument&) {
                    // Refused only where a chunk taken whole before it left too few frames for
                    // these, finalized and tentative, and then nothing changes.
                    FUZZ_REQUIRE(before + finalized + tentative >
                                 DiarizerTimelineConfig::mostFrames);
                    FUZZ_REQUIRE(timeline.numFinalizedFrames() == before);
                }
                break;
            }
            case 1: {
                // A chunk whose frame count need not match its probabilities.
                const std::int64_t frames = bytes.byte() % 4;
                const std::int64_t count = bytes.byte() < 128 ? frames : bytes.any();
                const auto before = timeline.numFinalizedFrames();
                try {
                    auto update = timeline.addChunk(sonavex::DiarizerChunkResult(
                        bytes.any(), probabilities(bytes, frames, slots), count, {}, 0));
                    requireWhole(update.finalizedSegments);
                    FUZZ_REQUIRE(timeline.numFinalizedFrames() == before + count);
                } catch (const std::invalid_argument&) {
                    FUZZ_REQUIRE(timeline.numFinalizedFrames() == before);
                }
                break;
            }
            case 2:
                timeline.finalize();
                break;
            case 3:
                timeline.reset(bytes.byte() % 2 == 0);
                break;
            case 4:
                timeline.probability(bytes.any(), bytes.any());
                timeline.tentativeProbability(bytes.any(), bytes.any());
                break;
            case 5:
                timeline.upsertSpeaker(std::nullopt, bytes.span());
                break;
            case 6:
                timeline.rollback(snapshot, bytes.byte() % 2 == 0);
                break;
        }
        FUZZ_REQUIRE(timeline.numFinalizedFrames() >= 0 &&
                     timeline.numFinalizedFrames() <= DiarizerTimelineConfig::mostFrames);
    }
    for (const auto& [slot, speaker] : timeline.speakers()) {
        requireWhole(speaker->finalizedSegments());
        requireWhole(speaker->tentativeSegments());
    }
    return 0;
}
