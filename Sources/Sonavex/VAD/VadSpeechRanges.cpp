/*
 * Turns one probability per chunk into ranges of speech samples. detectSpeechSampleRanges feeds a
 * SpeechTracker with rising chunk positions, takes its ranges from finish, and pads them
 * afterwards, so the length limits apply to unpadded speech. The tracker uses two thresholds:
 * speech opens at the upper one, and only chunks below the lower one count as silence that can end
 * it. finish moves the ranges out, so it is called once, after the last feed.
 */
#include "Sonavex/VAD/VadSpeechRanges.h"

#include <algorithm>
#include <optional>

namespace sonavex {

namespace {

// Where over-long speech is split: the longest pause quiet enough (the earliest among equals);
// without one, the longest pause or the last, as configured. None without any pause.
std::optional<CandidateSilence> splitPause(const std::vector<CandidateSilence>& pauses,
                                           const VadSegmentationConfig& config) {
    if (pauses.empty()) {
        return std::nullopt;
    }
    // `last` stands for nothing found. The strict comparison keeps the earlier of two equally long
    // pauses.
    const auto longest = [](auto first, auto last, auto qualifies) {
        auto chosen = last;
        for (auto pause = first; pause != last; ++pause) {
            if (qualifies(*pause) && (chosen == last || pause->duration > chosen->duration)) {
                chosen = pause;
            }
        }
        return chosen;
    };
    const auto eligible = longest(pauses.begin(), pauses.end(), [&](const CandidateSilence& pause) {
        return pause.minProbability <= config.silenceThresholdForSplit;
    });
    if (eligible != pauses.end()) {
        return *eligible;
    }
    if (config.useMaxPossibleSilenceAtMaxSpeech) {
        return *longest(pauses.begin(), pauses.end(), [](const CandidateSilence&) { return true; });
    }
    return pauses.back();
}

// min(value + addition, limit) for a value at most the limit and an addition at least 0,
// without overflowing.
std::int64_t addedUpTo(std::int64_t value, std::int64_t addition, std::int64_t limit) {
    // Comparing with the room left avoids the sum: for 9000 + 480 with limit 9300, 480 >= 300
    // gives 9300.
    return addition >= limit - value ? limit : value + addition;
}

// Detection proper: speech ranges before padding.
class SpeechTracker {
  public:
    // Keeps a reference to the configuration, which must outlive the tracker.
    SpeechTracker(std::int64_t audioLength, float threshold, const VadSegmentationConfig& config)
        : config_(config),
          audioLength_(audioLength),
          speechThreshold_(threshold),
          silenceThreshold_(config.effectiveNegativeThreshold(threshold)),
          minSpeech_(config.minSpeechSamples()),
          minSilence_(config.minSilenceSamples()),
          minPause_(config.minSilenceAtMaxSpeechSamples()),
          maxSpeech_(config.maxSpeechSamples()) {}

    // With thresholds 0.5 and 0.35 and a minimum silence of 8192, the probabilities 0.9, 0.2, 0.4,
    // 0.2 open speech at 0, set a temporary end at 4096, change nothing at 8192, and at 12288
    // close the range 0 to 4096, as 12288 - 4096 reaches the minimum.
    void feed(float probability, std::int64_t position) {
        if (probability >= speechThreshold_) {
            // Speech has resumed, so the silence did not end it; if long enough, it is kept as a
            // place to split later.
            if (temporaryEnd_ && position - *temporaryEnd_ > minPause_) {
                pauses_.push_back(
                    {*temporaryEnd_, position - *temporaryEnd_, pauseMinimum_.value_or(1.0f)});
            }
            temporaryEnd_.reset();
            pauseMinimum_.reset();
            if (!triggered_) {
                triggered_ = true;
                speechStart_ = position;
                return;
            }
        } else if (!triggered_) {
            return;
        }
        if (maxSpeech_ && position - speechStart_ > *maxSpeech_) {
            if (!split(probability, position)) {
                return;
            }
        } else if (!(probability < silenceThreshold_)) {
            // Between the thresholds, or NaN: the speech runs on and a temporary end already set
            // stays where it is.
            return;
        } else {
            if (!temporaryEnd_) {
                // Only the first quiet chunk sets it, so the silence is measured from its
                // beginning.
                temporaryEnd_ = position;
            }
            pauseMinimum_ = pauseMinimum_ ? std::min(*pauseMinimum_, probability) : probability;
        }
        endAfterSilence(position);
    }

    // The speech still running at the end of the audio.
    std::vector<SpeechSampleRange> finish() {
        // Speech still open runs to the end of the audio, even with a temporary end set: a last
        // silence shorter than the minimum stays part of it.
        if (triggered_ && speechStart_ < audioLength_ &&
            audioLength_ - speechStart_ >= minSpeech_) {
            speeches_.push_back({speechStart_, audioLength_});
        }
        return std::move(speeches_);
    }

  private:
    // Splits the speech that grew too long. True when the chunk starts a silence that must
    // be measured at once.
    bool split(float probability, std::int64_t position) {
        // A copy, so it survives the clearing of pauses_ below.
        const auto pause = splitPause(pauses_, config_);
        const std::int64_t splitPoint = pause ? pause->start : position;
        append(speechStart_, splitPoint);
        pauses_.clear();
        // No earlier speech lies between the split and this chunk, so tracking stops; the next
        // chunk at or above the speech threshold opens a new range.
        if (!pause || pause->start + pause->duration >= position) {
            stop();
            return false;
        }
        // With speech from 0 and a pause of 8192 at 40960, a split at 81920 stores 0 to 40960 and
        // goes on from 49152.
        speechStart_ = pause->start + pause->duration;
        temporaryEnd_.reset();
        if (!(probability < silenceThreshold_)) {
            return false;
        }
        temporaryEnd_ = position;
        pauseMinimum_ = probability;
        return true;
    }

    void endAfterSilence(std::int64_t position) {
        // Both ways here have set temporaryEnd_: feed's silence branch, and split when it returns
        // true.
        if (position - *temporaryEnd_ < minSilence_) {
            return;
        }
        // Must come before stop, which empties temporaryEnd_.
        append(speechStart_, *temporaryEnd_);
        stop();
        pauses_.clear();
    }

    void append(std::int64_t start, std::int64_t end) {
        // Drops empty ranges even when the minimum length is 0. The length is measured before the
        // end is held to the audio.
        if (start < end && end - start >= minSpeech_) {
            speeches_.push_back({start, std::min(end, audioLength_)});
        }
    }

    // Leaves pauses_ alone; both callers clear it themselves.
    void stop() {
        triggered_ = false;
        temporaryEnd_.reset();
        pauseMinimum_.reset();
    }

    const VadSegmentationConfig& config_;
    const std::int64_t audioLength_;
    const float speechThreshold_;
    const float silenceThreshold_;
    const std::int64_t minSpeech_;
    const std::int64_t minSilence_;
    const std::int64_t minPause_;
    const std::optional<std::int64_t> maxSpeech_;

    bool triggered_ = false;
    std::int64_t speechStart_ = 0;
    std::optional<std::int64_t> temporaryEnd_;
    // The lowest probability since the temporary end.
    std::optional<float> pauseMinimum_;
    // Pauses inside the running speech that were longer than minPause_.
    std::vector<CandidateSilence> pauses_;
    std::vector<SpeechSampleRange> speeches_;
};

// Pads each range, sharing the gap between two that lie closer than twice the padding, then
// holds them within the audio and drops those left empty.
void pad(std::vector<SpeechSampleRange>& speeches, std::int64_t padding, std::int64_t audioLength) {
    for (std::size_t k = 0; k < speeches.size(); ++k) {
        auto& speech = speeches[k];
        if (k == 0) {
            speech.start = std::max<std::int64_t>(speech.start - padding, 0);
        }
        if (k + 1 < speeches.size()) {
            auto& next = speeches[k + 1];
            // Both edges are still unpadded here. With padding 480, a gap of 600 is under 960, so
            // each side gets 300 and the ranges meet without overlapping; a gap of 12288 gives
            // each the full 480.
            const std::int64_t gap = next.start - speech.end;
            // gap < 2 × padding, for paddings whose double would overflow.
            const std::int64_t share = gap < padding || gap - padding < padding ? gap / 2 : padding;
            speech.end = addedUpTo(speech.end, share, audioLength);
            // Pads the next range's start now, which is why only the first range has its start
            // padded above.
            next.start = std::max<std::int64_t>(next.start - share, 0);
        } else {
            speech.end = addedUpTo(speech.end, padding, audioLength);
        }
    }
    std::vector<SpeechSampleRange> held;
    for (const auto& speech : speeches) {
        const std::int64_t start = std::clamp<std::int64_t>(speech.start, 0, audioLength);
        const std::int64_t end = std::max(std::min(speech.end, audioLength), start);
        if (start < end) {
            held.push_back({start, end});
        }
    }
    speeches = std::move(held);
}

}  // namespace

std::vector<SpeechSampleRange> detectSpeechSampleRanges(std::span<const float> probabilities,
                                                        std::int64_t audioLengthSamples,
                                                        float threshold,
                                                        const VadSegmentationConfig& config) {
    SpeechTracker tracker(audioLengthSamples, threshold, config);
    std::int64_t position = 0;
    for (const float probability : probabilities) {
        tracker.feed(probability, position);
        // Positions are chunk starts, so before padding every edge is a multiple of the chunk size
        // or the end of the audio.
        position += vadChunkSize;
    }
    auto speeches = tracker.finish();
    pad(speeches, config.paddingSamples(), audioLengthSamples);
    return speeches;
}

}  // namespace sonavex
