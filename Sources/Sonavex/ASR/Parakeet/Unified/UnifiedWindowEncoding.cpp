/*
 * Runs one stretch of audio through feature extraction and the encoder, then checks the output
 * before handing it on. The caller owns the window buffer, which is overwritten on each call.
 */
#include "Sonavex/ASR/Parakeet/Unified/UnifiedWindowEncoding.h"

#include <algorithm>
#include <cmath>

#include "Sonavex/ASR/Parakeet/Unified/UnifiedFeatureProviders.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

UnifiedEncodedWindow encodeUnifiedWindow(const platform::ml::MLModel& encoder,
                                         UnifiedMelExtractor& extractor,
                                         std::span<const float> audio, std::vector<float>& window) {
    // Resets the whole buffer, since a shorter stretch would otherwise be followed by samples of
    // the previous call.
    window.assign(static_cast<std::size_t>(extractor.windowSamples()), 0.0f);
    std::copy_n(audio.begin(), std::min(audio.size(), window.size()), window.begin());
    const auto features = extractor.features(window, static_cast<std::int64_t>(audio.size()));

    const auto result =
        encoder.prediction(UnifiedEncoderFeatureProvider(features.mel, features.length));
    const auto encoded = result->featureValue("encoder");
    const auto length = result->featureValue("encoder_length");
    // The count check protects the read of element 0 below.
    if (!encoded || !encoded->multiArrayValue() || !length || !length->multiArrayValue() ||
        length->multiArrayValue()->count() < 1) {
        throw ASRError::processingFailed("Unified encoder failed to produce output");
    }
    const auto& frames = encoded->multiArrayValue();
    if (frames->shape().size() != 3) {
        throw ASRError::processingFailed("Model output encoder has the shape " +
                                         platform::ml::formatShape(frames->shape()) +
                                         ", not [1, D, T]");
    }
    const double reported = length->multiArrayValue()->value(0);
    const auto frameCount = static_cast<double>(frames->shape()[2]);
    // The clamp keeps callers inside the array: a reported 60 with T = 50 becomes 50, and 12.7 is
    // cut to 12. A non-finite value is caught first, because converting NaN to an integer is
    // undefined.
    return {frames, std::isfinite(reported)
                        ? static_cast<std::int64_t>(std::clamp(reported, 0.0, frameCount))
                        : 0};
}

}  // namespace sonavex
