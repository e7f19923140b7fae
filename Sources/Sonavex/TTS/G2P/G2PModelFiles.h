#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/ModelBundle.h"

// The files of both grapheme-to-phoneme models in the "kokoro" folder of a models folder (the
// synthesis cache root's "Models" for the models themselves), as model bundles of the Kokoro
// repository the synthesizers fetch them from. Each caller words its fetch's lines and failures.
// Stateless; safe on any thread.
namespace sonavex::G2PModelFiles {

// The files whose presence makes a compiled multilingual bundle complete, in this order.
inline constexpr std::array<std::string_view, 5> compiledBundleFiles{
    "coremldata.bin", "model.mil", "metadata.json", "weights/weight.bin",
    "analytics/coremldata.bin"};

// The English model: "g2p_vocab.json", "G2PEncoder.mlmodelc" and "G2PDecoder.mlmodelc",
// present when each exists, fetched as the repository's "g2p-only" variant.
ModelBundle english(const std::filesystem::path& modelsFolder, BundleNotes notes,
                    BundleErrors errors, const AppLogger& logger);

// The multilingual model: both bundles, present when each holds every compiledBundleFiles
// entry (the bundles are required names too). Fetched bundle by bundle, the decoder first: each one
// lacking a file is logged as "Downloading <bundle> from HuggingFace..." and downloaded whole as a
// sub-folder of the repository. The hub's errors pass on.
ModelBundle multilingual(const std::filesystem::path& modelsFolder, const AppLogger& logger);

}  // namespace sonavex::G2PModelFiles
