#pragma once

// Pocket language packs written as the model repository lays them out, for the loopback hub to
// serve or for a cache to hold: model folders naming the programmatic stand-ins of
// TestSupport/ScriptedPocketTtsModels.h for every placement and precision, constants_bin with
// constants, tokenizer, voices and projection files, and the repository root's shared encoder
// and re-projection matrix.

#include <filesystem>
#include <string>
#include <vector>

#include "Sonavex/TTS/PocketTTS/PocketTtsLanguage.h"

namespace testsupport::pocket {

// Registers every stand-in under the names the written folders use. Idempotent.
void registerPocketTtsStandIns();

// What a pack holds beside its models and constants.
struct PackContents {
    bool bosBeforeVoice = true;
    // For the 24-layer packs only.
    bool speakerProjWeight = true;
    bool packMimiEncoder = false;
    bool stateModel = true;
    bool mimiStatesNamedLikeInputs = true;
    std::vector<std::string> voices{"alba"};
    // Files a pack download must leave out: "verify.wav", ".DS_Store", "constants/x.npy", a
    // ".mlpackage", the unfused "flow_decoder.mlmodelc".
    bool strayFiles = true;
};

// The repository root of "Brintel/pocket-tts-coreml" below a folder the hub serves.
std::filesystem::path pocketRepository(const std::filesystem::path& servedRoot);

// Writes the pack of `language` into <repository>/v2.1/<raw value>: every model of the three
// placements and two precisions, with the stand-ins of the pack's layer count.
void writePack(const std::filesystem::path& repository, sonavex::PocketTtsLanguage language,
               const PackContents& contents = {});

// The shared "mimi_encoderv2.mlmodelc" and "encoder_recover_pinv.bin" in the repository root.
void writeRepositoryRootFiles(const std::filesystem::path& repository, bool sharedEncoder = true,
                              bool recoverPinv = true);

// A constants_bin folder the constants loader accepts: bos_emb 0 … 31, three embedding rows of
// 0.5, a tokenizer of the pieces "▁" and "a", and, when asked, bos_before_voice of 1,024 twos.
void writeConstants(const std::filesystem::path& constantsFolder, bool bosBeforeVoice);

// A built-in voice's safetensors bytes with `layers` cache layers of 2 positions.
std::string voiceBytes(int layers);

// 32,768 floats (a projection matrix file) whose value i is `scale` × (i mod 7).
std::string projectionBytes(float scale);

}  // namespace testsupport::pocket
