#pragma once

// Pocket conditioner stand-ins that show what reached the key-value cache: for every row fed,
// the row's first value lands at the row's cache position (key slab, element 0 of the
// position), and each layer's counter advances by the rows fed ("valid_len", else 1). The
// tensors are those of testsupport::pocket::conditioner (unified, batched or step) and
// aneConditioner (split, step). Every call appends its row count to `calls`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"

namespace testsupport::pocket {

struct RecordingConditioner {
    std::shared_ptr<platform::ml::MLModel> model;
    std::shared_ptr<std::vector<std::int64_t>> calls;
};

// Registers the stand-in under `name` and loads it from a model folder inside `folder`.
RecordingConditioner recordingConditioner(const std::filesystem::path& folder,
                                          const std::string& name, std::int64_t layers,
                                          bool splitKV);

// A flow-LM step stand-in over the tensors of flowLMStep (unified) or aneFlowLMStep (split):
// the transformer output holds the 32 sequence values, then the layer-0 position it was
// called at, then 1 when "bos_emb" came and 0 otherwise; the end-of-speech logit of call n is
// `eosScript[n]` (the last entry once the script runs out); counters advance by one.
struct ScriptedFlowLMStep {
    std::shared_ptr<platform::ml::MLModel> model;
    std::shared_ptr<std::int64_t> calls;
};
ScriptedFlowLMStep scriptedFlowLMStep(const std::filesystem::path& folder, const std::string& name,
                                      std::int64_t layers, bool splitKV,
                                      std::vector<float> eosScript);

// A fused flow-decoder stand-in over the tensors of flowDecoder(): its latent is "latent_init"
// plus the first 32 values of "transformer_out", so the noise shows in it. `outputName` renames
// the output (empty: no output at all); `latentValues` shortens it.
struct FlowDecoderStandInOptions {
    std::string outputName = "latent_final";
    std::int64_t latentValues = 32;
};
std::shared_ptr<platform::ml::MLModel> addingFlowDecoder(const std::filesystem::path& folder,
                                                         const std::string& name,
                                                         FlowDecoderStandInOptions options = {});
platform::ml::ProgrammaticModel addingFlowDecoderModel(FlowDecoderStandInOptions options);

// A Mimi decoder stand-in over the tensors of mimiDecoder(): the first 32 samples of a frame are
// the latent and the other 1,888 the number of steps its state had seen (the "attn0_offset"
// state, which each call advances by one), so a frame shows both the noise and the state's
// continuity; every other state comes back as it went in. `keys` are those discovered from the
// full tensors, whatever the options leave out. Every call counts in `calls`.
struct MimiDecoderStandInOptions {
    bool statesNamedLikeInputs = true;
    bool audioOutput = true;
    platform::ml::MLMultiArrayDataType audioType = platform::ml::MLMultiArrayDataType::float32;
    std::int64_t audioValues = 1920;
    // A state input whose output the model does not declare or return.
    std::string droppedStateOutput{};
};
struct CountingMimiDecoder {
    std::shared_ptr<platform::ml::MLModel> model;
    sonavex::PocketTtsMimiKeys keys;
    std::shared_ptr<std::int64_t> calls;
};
CountingMimiDecoder countingMimiDecoder(const std::filesystem::path& folder,
                                        const std::string& name,
                                        MimiDecoderStandInOptions options = {});
// The programmatic model of countingMimiDecoder, for a pack's model folder to name.
platform::ml::ProgrammaticModel countingMimiDecoderModel(MimiDecoderStandInOptions options,
                                                         std::shared_ptr<std::int64_t> calls);

// Scripted stand-ins in place of the models of a written pack's language folder, for a store to
// load and a synthesis to run: the recording conditioners and scripted flow-LM steps of both
// cache forms (GPU and Neural Engine placements; the steps hand the caches back uncopied), the
// adding flow decoder and the counting Mimi decoder. The flow-LM step's end-of-speech script runs
// by step within the chunk (every conditioner call starts it again): -10 without a script, its last
// entry once it runs out.
struct SynthesisStandInOptions {
    std::vector<float> eosScript{};
    MimiDecoderStandInOptions mimi{};
    // Called before every flow-LM step with the number of steps so far, this one included.
    std::function<void(std::int64_t)> onStep{};
    // Predictions of all the stand-ins run one at a time, so that overlapping syntheses may
    // share them (onStep runs inside them: it must not wait for another prediction).
    bool serialized = false;
};
struct SynthesisStandIns {
    // The script the step stand-ins read; a test may rewrite it between syntheses.
    std::shared_ptr<std::vector<float>> eosScript;
    // The rows of every conditioner call.
    std::shared_ptr<std::vector<std::int64_t>> conditionerCalls;
    std::shared_ptr<std::int64_t> steps;
    std::shared_ptr<std::int64_t> mimiCalls;
};
SynthesisStandIns installSynthesisStandIns(const std::filesystem::path& languageFolder,
                                           std::int64_t layers,
                                           SynthesisStandInOptions options = {});

}  // namespace testsupport::pocket
