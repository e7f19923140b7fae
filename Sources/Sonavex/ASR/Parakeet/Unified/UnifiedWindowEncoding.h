#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedMelExtractor.h"

namespace sonavex {

// One window through a unified encoder ("mel", "mel_length" to "encoder" [1, D, T] and
// "encoder_length"), as both unified recognizers run it.
struct UnifiedEncodedWindow {
    std::shared_ptr<platform::ml::MLMultiArray> frames;
    // "encoder_length", kept within 0 ... T.
    std::int64_t validFrames = 0;
};

// Puts `audio` at the start of `window` (the extractor's window of zeros, reused from call to
// call), computes its features and runs the encoder with fresh prediction options. An encoder
// result without "encoder" or "encoder_length" throws ASRError processingFailed with "Unified
// encoder failed to produce output"; frames of another rank throw it naming the shape.
UnifiedEncodedWindow encodeUnifiedWindow(const platform::ml::MLModel& encoder,
                                         UnifiedMelExtractor& extractor,
                                         std::span<const float> audio, std::vector<float>& window);

}  // namespace sonavex
