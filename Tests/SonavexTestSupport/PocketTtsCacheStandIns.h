#pragma once

// Pocket conditioner stand-ins that show what reached the key-value cache: for every row fed,
// the row's first value lands at the row's cache position (key slab, element 0 of the
// position), and each layer's counter advances by the rows fed ("valid_len", else 1). The
// tensors are those of testsupport::pocket::conditioner (unified, batched or step) and
// aneConditioner (split, step). Every call appends its row count to `calls`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/ProgrammaticModels.h"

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

}  // namespace testsupport::pocket
