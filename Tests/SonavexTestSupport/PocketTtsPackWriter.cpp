#include "SonavexTestSupport/PocketTtsPackWriter.h"

#include <mutex>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/Ramps.h"
#include "TestSupport/SafetensorsBytes.h"
#include "TestSupport/ScriptedPocketTtsModels.h"
#include "TestSupport/TokenizerModelFile.h"

namespace testsupport::pocket {

namespace {

namespace fs = std::filesystem;
namespace ml = platform::ml;
using sonavex::PocketTtsLanguage;

// Makes the parent folder first, because callers pass paths into folders that nothing else here
// creates, such as constants_bin or a model's weights folder.
void writeFile(const fs::path& file, const std::string& bytes) {
    platform::files::createDirectory(file.parent_path(), true);
    platform::files::writeAtomically(file, bytes);
}

std::string layered(const char* stem, int layers) {
    return std::string(stem) + "-" + std::to_string(layers);
}

}  // namespace

void registerPocketTtsStandIns() {
    static std::once_flag once;
    // Runs the body once per process even when tests call in from several threads; the others wait
    // until it has finished. If the body throws, the flag stays unset and the next call tries
    // again.
    std::call_once(once, [] {
        // A language whose layer count is neither 6 nor 24 needs its count added here, or its
        // folders will name models that were not registered.
        for (const int layers : {6, 24}) {
            ml::registerProgrammaticModel(layered("pocket-cond", layers),
                                          conditioner({.layers = layers}));
            ml::registerProgrammaticModel(layered("pocket-flowlm", layers),
                                          flowLMStep({.layers = layers}));
            ml::registerProgrammaticModel(layered("pocket-cond-ane", layers),
                                          aneConditioner(layers));
            ml::registerProgrammaticModel(layered("pocket-flowlm-ane", layers),
                                          aneFlowLMStep(layers));
            // One name is registered twice, told apart by function name, so the single
            // pocket_state.mlmodelc folder offers both "prefill" and "generate".
            ml::registerProgrammaticModel(layered("pocket-state", layers), statePrefill(layers),
                                          "prefill");
            ml::registerProgrammaticModel(layered("pocket-state", layers), stateGenerate(layers),
                                          "generate");
        }
        ml::registerProgrammaticModel("pocket-flow-decoder", flowDecoder());
        ml::registerProgrammaticModel("pocket-mimi-decoder", mimiDecoder());
        ml::registerProgrammaticModel("pocket-mimi-decoder-renamed",
                                      mimiDecoder({.statesNamedLikeInputs = false}));
        ml::registerProgrammaticModel("pocket-mimi-encoder", mimiEncoder());
    });
}

fs::path pocketRepository(const fs::path& servedRoot) {
    return servedRoot / "Brintel" / "pocket-tts-coreml";
}

void writeConstants(const fs::path& constantsFolder, bool bosBeforeVoice) {
    writeFile(constantsFolder / "bos_emb.bin", float32Bytes(ramp(32)));
    writeFile(constantsFolder / "text_embed_table.bin",
              float32Bytes(std::vector<float>(3 * 1024, 0.5F)));
    const auto tokenizer = sentencePieceModel({{"\u2581", -1.0F}, {"a", -2.0F}});
    writeFile(constantsFolder / "tokenizer.model", std::string(tokenizer.begin(), tokenizer.end()));
    // Without the flag no file is written, not an empty one. A file left by an earlier call in the
    // same folder stays.
    if (bosBeforeVoice) {
        writeFile(constantsFolder / "bos_before_voice.bin",
                  float32Bytes(std::vector<float>(1024, 2.0F)));
    }
}

std::string voiceBytes(int layers) {
    std::vector<SafetensorsTensor> tensors;
    for (int i = 0; i < layers; ++i) {
        const std::string layer = "transformer.layers." + std::to_string(i);
        // The shape multiplies out to 2 × 1 × 2 × 16 × 64 = 4,096 values, which is the 2 × 2048
        // floats below; change both together. Every value equals the layer's index, so a layer
        // loaded into the wrong place shows.
        tensors.push_back({layer + ".self_attn/cache",
                           "F32",
                           {2, 1, 2, 16, 64},
                           float32Bytes(std::vector<float>(2 * 2048, static_cast<float>(i)))});
        // Agrees with the two positions the cache holds, so it has to change along with the cache
        // shape.
        tensors.push_back({layer + ".self_attn/offset", "I64", {1}, int64Bytes(2)});
    }
    return safetensorsBytes(tensors);
}

std::string projectionBytes(float scale) {
    std::vector<float> values(32768);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // With scale 0.5, value 10 is 0.5 × (10 mod 7) = 1.5. As 7 divides no power of two, rows
        // of a power-of-two width do not all start alike.
        values[i] = scale * static_cast<float>(i % 7);
    }
    return float32Bytes(values);
}

void writePack(const fs::path& repository, PocketTtsLanguage language,
               const PackContents& contents) {
    registerPocketTtsStandIns();
    const int layers = sonavex::transformerLayers(language);
    const fs::path pack = repository / sonavex::repoSubdirectory(language);
    // Adds a 64-byte weight file in a nested folder to each model folder, so that a model is more
    // than one file at one level.
    const auto model = [&](const char* folder, const std::string& name) {
        ml::writeProgrammaticModelFolder(pack / folder, name);
        writeFile(pack / folder / "weights" / "weight.bin", std::string(64, 'w'));
    };
    model("cond_prefill.mlmodelc", layered("pocket-cond", layers));
    model("flowlm_step.mlmodelc", layered("pocket-flowlm", layers));
    model("flowlm_stepv2.mlmodelc", layered("pocket-flowlm", layers));
    model("cond_prefill_ane.mlmodelc", layered("pocket-cond-ane", layers));
    model("flowlm_step_ane.mlmodelc", layered("pocket-flowlm-ane", layers));
    model("flow_decoder_fused.mlmodelc", "pocket-flow-decoder");
    model("mimi_decoder.mlmodelc", contents.mimiStatesNamedLikeInputs
                                       ? "pocket-mimi-decoder"
                                       : "pocket-mimi-decoder-renamed");
    if (contents.stateModel) {
        model("pocket_state.mlmodelc", layered("pocket-state", layers));
    }
    if (contents.packMimiEncoder) {
        model("mimi_encoderv3.mlmodelc", "pocket-mimi-encoder");
    }
    const fs::path constants = pack / "constants_bin";
    writeConstants(constants, contents.bosBeforeVoice);
    for (const auto& voice : contents.voices) {
        writeFile(constants / (voice + ".safetensors"), voiceBytes(layers));
    }
    // A 6-layer pack gets no such file whatever the flag says. The scale of 0.5 keeps this matrix
    // distinct from the root's re-projection matrix, which uses 0.25: value 1 is 0.5 here and 0.25
    // there.
    if (layers == 24 && contents.speakerProjWeight) {
        writeFile(constants / "speaker_proj_weight.bin", projectionBytes(0.5F));
    }
    if (contents.strayFiles) {
        writeFile(pack / "verify.wav", "RIFF");
        // Sits among the real constants, while the next file goes to a sibling folder named
        // "constants" without the suffix.
        writeFile(pack / "constants_bin" / ".DS_Store", "finder");
        writeFile(pack / "constants" / "x.npy", "npy");
        writeFile(pack / "flowlm_step.mlpackage" / "Manifest.json", "{}");
        model("flow_decoder.mlmodelc", "pocket-flow-decoder");
    }
}

void writeRepositoryRootFiles(const fs::path& repository, bool sharedEncoder, bool recoverPinv) {
    // Registers here too, so root files can be written without a pack having been written before.
    registerPocketTtsStandIns();
    if (sharedEncoder) {
        ml::writeProgrammaticModelFolder(repository / "mimi_encoderv2.mlmodelc",
                                         "pocket-mimi-encoder");
    }
    if (recoverPinv) {
        writeFile(repository / "encoder_recover_pinv.bin", projectionBytes(0.25F));
    }
}

}  // namespace testsupport::pocket
