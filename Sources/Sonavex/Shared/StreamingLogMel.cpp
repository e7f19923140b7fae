/*
 * Turns samples arriving in pieces into log-mel frames while buffering only what later frames
 * read. accept() appends to the position's buffer, framesReady() works out from the counts how
 * many frames those samples settle, and take() computes frames from the buffer, then drops its
 * spent front. Counts run from the start of the stream, and firstSample ties them to buffer
 * indices. finish() merely sets a flag, after which the remaining frames can be taken against
 * zeros.
 */
#include "Sonavex/Shared/StreamingLogMel.h"

#include <algorithm>
#include <stdexcept>

namespace sonavex {

StreamingLogMel::StreamingLogMel(const AudioMelSpectrogram::Configuration& configuration,
                                 Readiness readiness)
    : melSpectrogram_(configuration),
      readiness_(readiness),
      hop_(configuration.hopLength),
      halfTransform_(configuration.nFFT / 2),
      window_(configuration.winLength),
      windowReach_((configuration.nFFT - configuration.winLength) / 2 + configuration.winLength -
                   configuration.nFFT / 2),
      bands_(configuration.nMels) {}

StreamingLogMel::Position StreamingLogMel::start() const {
    Position position;
    reset(position);
    return position;
}

void StreamingLogMel::reset(Position& position) const {
    // Sets up the rule the other methods rely on: firstSample plus samples.size() equals
    // samplesReceived, here -P + P = 0.
    position.samples.assign(static_cast<std::size_t>(halfTransform_), 0.0f);
    position.firstSample = -halfTransform_;
    position.samplesReceived = 0;
    position.framesTaken = 0;
    position.finished = false;
}

void StreamingLogMel::accept(Position& position, std::span<const float> samples) const {
    if (position.finished) {
        throw std::logic_error("samples were given to a finished log-mel stream");
    }
    position.samples.insert(position.samples.end(), samples.begin(), samples.end());
    position.samplesReceived += static_cast<std::int64_t>(samples.size());
}

void StreamingLogMel::finish(Position& position) const {
    position.finished = true;
}

std::int64_t StreamingLogMel::framesReady(const Position& position) const {
    const std::int64_t received = position.samplesReceived;
    std::int64_t ready = 0;
    if (position.finished) {
        // With N = 512, W = 400, H = 160 and S = 1000 this gives 1112 / 160 + 1 = 7 frames;
        // unfinished, the same samples give 6 for window (reach 200) and 5 for transformFrame
        // (reach 256).
        ready = received > 0 ? (received + 2 * halfTransform_ - window_) / hop_ + 1 : 0;
    } else {
        // Frame t is ready once sample tH + reach - 1 is there.
        const std::int64_t reach = readiness_ == Readiness::window ? windowReach_ : halfTransform_;
        ready = received >= reach ? (received - reach) / hop_ + 1 : 0;
    }
    return std::max(ready, position.framesTaken);
}

std::int64_t StreamingLogMel::takeReady(Position& position, std::vector<float>& frames) {
    return take(position, framesReady(position) - position.framesTaken, frames);
}

std::int64_t StreamingLogMel::take(Position& position, std::int64_t count,
                                   std::vector<float>& frames) {
    count = std::min(count, framesReady(position) - position.framesTaken);
    if (count <= 0) {
        return 0;
    }
    auto& p = position;
    // The samples from the first frame's transform frame on, with the one before it for
    // pre-emphasis. Past the received samples (a finished stream) every framed value is 0.
    const std::int64_t start = p.framesTaken * hop_ - halfTransform_;
    const std::int64_t from = start - p.firstSample;
    std::span<const float> audio(p.samples);
    float before = 0.0f;
    static constexpr float silence = 0.0f;
    if (from < static_cast<std::int64_t>(audio.size())) {
        audio = audio.subspan(static_cast<std::size_t>(from));
        // On a new stream from is 0 and nothing precedes the buffer; later, dropSpentSamples
        // leaves one extra sample in front for this.
        before = from > 0 ? p.samples[static_cast<std::size_t>(from - 1)] : 0.0f;
    } else {
        // Only a finished stream gets here, when a late frame starts beyond the last sample.
        audio = std::span<const float>(&silence, 1);
    }
    melSpectrogram_.appendFlatTransposed(audio, before, AudioMelSpectrogram::PaddingMode::prePadded,
                                         count, frames);
    // The count moves first because dropSpentSamples finds the next frame from it.
    p.framesTaken += count;
    dropSpentSamples(p);
    return count;
}

void StreamingLogMel::dropSpentSamples(Position& p) const {
    // The next frame's transform frame and the sample before it stay; nothing once a finished
    // stream's last frame is taken.
    const bool done = p.finished && p.framesTaken >= framesReady(p);
    // With P = 256 and H = 160, one taken frame gives 160 - 256 - 1 = -97, so 159 leading zeros
    // go. The upper bound matters when a long hop skips past the received samples: firstSample
    // must not run ahead of them.
    const std::int64_t keep = done ? p.samplesReceived
                                   : std::clamp(p.framesTaken * hop_ - halfTransform_ - 1,
                                                p.firstSample, p.samplesReceived);
    if (keep > p.firstSample) {
        const auto spent =
            std::min(keep - p.firstSample, static_cast<std::int64_t>(p.samples.size()));
        p.samples.erase(p.samples.begin(), p.samples.begin() + spent);
        p.firstSample = keep;
    }
}

}  // namespace sonavex
