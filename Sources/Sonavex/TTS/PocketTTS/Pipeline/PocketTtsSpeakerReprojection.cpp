/*
 * Moves voice conditioning from one speaker projection to another by way of the latent space. Each
 * frame is multiplied by a recovery matrix to get its latent, then by the transpose of the target
 * projection to return to the embedding width. Sizes are checked first, since the matrix routine
 * sees only raw pointers.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsSpeakerReprojection.h"

#include <string>

#include "Platform/DSP/Blas.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsVoiceCloner {

namespace {

namespace blas = platform::dsp::blas;

constexpr std::int64_t projectedFrameWidth = PocketTtsConstants::embeddingDim;
constexpr std::int64_t latentWidth = PocketTtsConstants::latentDim;
constexpr std::int64_t matrixCount = projectedFrameWidth * latentWidth;

// Both matrices have the same number of values, so one check serves both. It sees only the count:
// a matrix stored in the transposed layout would pass.
void requireMatrix(const std::vector<float>& matrix, const std::string& name) {
    if (static_cast<std::int64_t>(matrix.size()) != matrixCount) {
        throw PocketTTSError::processingFailed("Speaker projection " + name + " holds " +
                                               std::to_string(matrix.size()) +
                                               " values, expected " + std::to_string(matrixCount));
    }
}

}  // namespace

std::vector<float> reproject(std::span<const float> conditioning, std::int64_t frames,
                             const SpeakerProjection& projection) {
    // The negative test is needed on its own terms, and the size must match exactly: 2 frames need
    // twice `projectedFrameWidth` values, and 0 frames need an empty span.
    if (frames < 0 ||
        static_cast<std::int64_t>(conditioning.size()) != frames * projectedFrameWidth) {
        throw PocketTTSError::processingFailed("Re-projection needs " + std::to_string(frames) +
                                               " frames of " + std::to_string(projectedFrameWidth) +
                                               " values, got " +
                                               std::to_string(conditioning.size()));
    }
    requireMatrix(projection.encoderRecoverPinv, "encoderRecoverPinv");
    requireMatrix(projection.targetProj, "targetProj");
    std::vector<float> result(conditioning.size());
    // Comes after the matrix checks, so a wrongly sized projection is refused even when there is
    // nothing to convert.
    if (frames == 0) {
        return result;
    }
    const int rows = static_cast<int>(frames);
    const int width = static_cast<int>(projectedFrameWidth);
    const int latent = static_cast<int>(latentWidth);
    std::vector<float> latents(static_cast<std::size_t>(frames * latentWidth));
    // Row-major: (rows x width) times (width x latent) gives one latent per row. A beta of zero
    // overwrites the output.
    blas::sgemm(blas::Transpose::none, blas::Transpose::none, rows, latent, width, 1.0F,
                conditioning.data(), width, projection.encoderRecoverPinv.data(), latent, 0.0F,
                latents.data(), latent);
    // `targetProj` is also stored width x latent, hence the transpose: (rows x latent) times
    // (latent x width) restores the input's shape.
    blas::sgemm(blas::Transpose::none, blas::Transpose::transposed, rows, width, latent, 1.0F,
                latents.data(), latent, projection.targetProj.data(), latent, 0.0F, result.data(),
                width);
    return result;
}

}  // namespace sonavex::PocketTtsVoiceCloner
