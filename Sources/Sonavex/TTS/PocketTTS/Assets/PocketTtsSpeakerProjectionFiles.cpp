/*
 * Loads the pair of float matrices that make up a speaker projection, one from the repository root
 * and one from the language pack. loadSpeakerProjection reads both through loadFloatBin and
 * returns them only as a pair; when either is unusable it logs a hint suited to the language and
 * returns nothing.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSpeakerProjectionFiles.h"

#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Sonavex/ModelNames/ModelNamesPocketTTS.h"

namespace sonavex::PocketTtsSpeakerProjectionFiles {

namespace {

static_assert(std::endian::native == std::endian::little,
              "projection files are copied as little-endian values");

namespace names = ModelNames::PocketTTS;

// Both files must hold exactly this many floats, which is 32768 × 4 = 131072 bytes.
constexpr std::int64_t projectionCount = 32768;

// The order of the checks matters: English leaves silently before the layer count is looked at, so
// it never gets the 6-layer advice.
void warnMissingProjection(PocketTtsLanguage language, const AppLogger& logger) {
    const std::string raw(toString(language));
    if (language == PocketTtsLanguage::english) {
        return;
    }
    if (transformerLayers(language) == 6) {
        logger.warning("PocketTTS live voice cloning for the " + raw +
                       " (6-layer) pack requires the pack-local mimi_encoderv3.mlmodelc, which "
                       "is unavailable — the shared-encoder fallback produces garbled/truncated "
                       "output for this pack. Retry once the encoder can be downloaded, or use "
                       "the 24-layer variant (" +
                       raw + "_24l) (#793).");
        return;
    }
    logger.warning("PocketTTS speaker projection assets missing for " + raw +
                   " (need encoder_recover_pinv.bin at repo root and speaker_proj_weight.bin in "
                   "constants_bin). Live voice cloning will not place the voice correctly until "
                   "they are available (#793).");
}

}  // namespace

std::optional<std::vector<float>> loadFloatBin(const std::filesystem::path& file,
                                               std::int64_t expectedCount,
                                               const AppLogger& logger) {
    std::string bytes;
    try {
        // A failed read ends here without a log line; the caller's own warning covers it.
        bytes = platform::files::readContents(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::int64_t expectedBytes = expectedCount * 4;
    // The exact match also guards the memcpy below, which copies the file's byte count into a
    // buffer sized from expectedCount.
    if (static_cast<std::int64_t>(bytes.size()) != expectedBytes) {
        logger.warning("PocketTTS projection file " + file.filename().string() + " has " +
                       std::to_string(bytes.size()) + " bytes, expected " +
                       std::to_string(expectedBytes) + "; ignoring.");
        return std::nullopt;
    }
    std::vector<float> values(static_cast<std::size_t>(expectedCount));
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

std::optional<PocketTtsVoiceCloner::SpeakerProjection> loadSpeakerProjection(
    PocketTtsLanguage language, const std::filesystem::path& languageRoot,
    const AppLogger& logger) {
    // Going up twice turns root/v2.1/name into root. The path must not end in a separator, since
    // the first step would then remove only that.
    const std::filesystem::path repositoryRoot = languageRoot.parent_path().parent_path();
    auto pinv =
        loadFloatBin(repositoryRoot / names::encoderRecoverPinvFile, projectionCount, logger);
    if (pinv) {
        auto target =
            loadFloatBin(languageRoot / names::constantsBinDir / names::speakerProjWeightFile,
                         projectionCount, logger);
        if (target) {
            return PocketTtsVoiceCloner::SpeakerProjection{std::move(*pinv), std::move(*target)};
        }
    }
    // Reached when either file fails, so outside English a file of the wrong size logs two
    // warnings: its size, then this one.
    warnMissingProjection(language, logger);
    return std::nullopt;
}

}  // namespace sonavex::PocketTtsSpeakerProjectionFiles
