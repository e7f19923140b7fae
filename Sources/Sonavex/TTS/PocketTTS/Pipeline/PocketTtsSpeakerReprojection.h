#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sonavex::PocketTtsVoiceCloner {

// What maps the shared Mimi encoder's conditioning frames into a language pack's speaker space:
// two 1,024 × 32 row-major single-precision matrices of 32,768 values each.
struct SpeakerProjection {
    // Maps a conditioning frame back to a 32-value latent.
    std::vector<float> encoderRecoverPinv;
    // The pack's speaker projection, applied transposed.
    std::vector<float> targetProj;

    bool operator==(const SpeakerProjection&) const = default;
};

// Each of `frames` frames of 1,024 values re-projected: (conditioning × encoderRecoverPinv) ×
// transpose(targetProj), two single-precision products; frames × 1,024 values, frame-major.
// Throws PocketTTSError::processingFailed naming what is wrong when the conditioning is not
// frames × 1,024 values or a matrix is not 32,768 values.
std::vector<float> reproject(std::span<const float> conditioning, std::int64_t frames,
                             const SpeakerProjection& projection);

}  // namespace sonavex::PocketTtsVoiceCloner
