#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <optional>

#include "Sonavex/TTS/LuxTts/Pipeline/LuxTtsContinuation.h"
#include "Sonavex/TTS/Shared/AudioJoin.h"

// How the LuxTTS manager joins the 48 kHz audio of consecutive spans into one recording and
// turns a span's audio into the next span's prompt. The margin of trims and crossfades is
// ⌊0.03 × 48000⌋ = 1440 samples. The join's rules are the shared ones (AudioJoin.h) with that
// margin, applied by the shared loop.
namespace sonavex::LuxTtsSpanJoin {

// Samples start ..< end of a span.
using SampleRange = sonavex::SampleRange;

// The join of LuxTTS spans: silence trimmed to the margin beside the speech, then a crossfade
// over the margin. A span after the first loses all but the margin of its leading silence; a
// span that keeps its trailing silence (the last one, or one ending with pause punctuation)
// keeps its end, any other keeps the margin after its last speech. A span without speech is
// kept whole.
AudioJoin audioJoin();

// The samples from the start of the speech's first run to the end of its last; none without
// runs.
std::optional<SampleRange> speechBounds(const LuxTtsContinuation::SpeechRuns& speech);

// The whole of a span's 48 kHz samples as a 24 kHz prompt measuring exactly `frames` mel frames
// (padded with zeros or cut). No samples give silence of that length. Throws LuxTtsError
// inferenceFailed "continuation prompt resample" when the resampler fails.
std::vector<float> nextPrompt(std::span<const float> samples, std::int64_t frames);

}  // namespace sonavex::LuxTtsSpanJoin
