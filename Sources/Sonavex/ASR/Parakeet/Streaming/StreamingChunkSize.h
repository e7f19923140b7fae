#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The window sizes of the end-of-utterance streaming models, with every number the recognizer
// needs to cut 16 kHz audio into windows, feed the encoder and time its output. Consecutive
// windows overlap by 1,280 samples (160 ms), 4,960 (320 ms) or not at all (1,280 ms).
enum class StreamingChunkSize { ms160, ms320, ms1280 };

template <>
std::span<const StreamingChunkSize> allCases<StreamingChunkSize>();

// Samples in one encoder window: 2,560, 10,080 or 20,480.
std::int64_t chunkSamples(StreamingChunkSize size);
// The window's length in milliseconds: 160, 630 (not 320) or 1,280.
int durationMs(StreamingChunkSize size);
// Mel frames of one window (centre padding, window 400, hop 160): 17, 64 or 129.
int melFrames(StreamingChunkSize size);
// Samples the stream advances from one window to the next: 1,280, 5,120 or 20,480.
std::int64_t shiftSamples(StreamingChunkSize size);
// Encoder frames of each window that are decoded: 2, 4 or 16.
int validOutputLen(StreamingChunkSize size);
// Mel frames of left context in the encoder's "pre_cache": 16, 9 or 16.
int preCacheSize(StreamingChunkSize size);
// The size's folder in the model repository: "160ms", "320ms" or "1280ms".
std::string_view modelSubdirectory(StreamingChunkSize size);
// The repository of the size's models.
Repo repo(StreamingChunkSize size);
// Milliseconds one decoded encoder frame covers: shiftSamples × 1000 / (validOutputLen × 16,000),
// rounded: 40 for the 160 ms size, 80 for the others.
int frameDurationMs(StreamingChunkSize size);

}  // namespace sonavex
