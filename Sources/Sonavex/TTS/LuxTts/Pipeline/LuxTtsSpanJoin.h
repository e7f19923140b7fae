#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <optional>

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"
#include "Sonavex/TTS/Shared/AudioJoin.h"

// How the LuxTTS manager joins the 48 kHz audio of consecutive spans into one recording and
// turns a span's audio into the next span's prompt. The margin of trims and crossfades is
// ⌊0.03 × 48000⌋ = 1440 samples. The join's rules are the shared ones (AudioJoin.h) with that
// margin; keptRange and join apply them outside the shared loop.
namespace sonavex::LuxTtsSpanJoin {

// Samples start ..< end of a span.
using SampleRange = sonavex::SampleRange;

// The join of LuxTTS spans: silence trimmed to the margin beside the speech, then a crossfade
// over the margin.
AudioJoin audioJoin();

// The samples from the start of the speech's first run to the end of its last; none without
// runs.
std::optional<SampleRange> speechBounds(const LuxTtsContinuation::SpeechRuns& speech);

// The part of a span's samples that joins the recording. A span after the first loses all but
// the margin of its leading silence; a span that `keepsTrailingSilence` (the last one, or one
// ending with pause punctuation) keeps its end, any other keeps the margin after its last
// speech. A span without speech is kept whole.
SampleRange keptRange(std::size_t sampleCount, const LuxTtsContinuation::SpeechRuns& speech,
                      bool isFirstSpan, bool keepsTrailingSilence);

// A span's chosen samples and the part of them that joins the recording.
struct KeptSpan {
    std::vector<float> samples;
    SampleRange range;
};

// The kept parts in order, each crossfaded over the margin into the recording before it (as
// LuxTtsContinuation::appendWithCrossfade), in a recording sized once.
std::vector<float> join(const std::vector<KeptSpan>& spans);

// The whole of a span's 48 kHz samples as a 24 kHz prompt measuring exactly `frames` mel frames
// (padded with zeros or cut). No samples give silence of that length. Throws LuxTtsError
// inferenceFailed "continuation prompt resample" when the resampler fails.
std::vector<float> nextPrompt(std::span<const float> samples, std::int64_t frames);

}  // namespace sonavex::LuxTtsSpanJoin
