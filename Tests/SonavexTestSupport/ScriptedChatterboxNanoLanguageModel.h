#pragma once

// Programmatic stand-ins for the Chatterbox Nano language model, with its exact tensors:
//   prefill  "inputs_embeds" float32 [1, 512, 768], "input_len" int32 [1]
//            → "logits" [1, 1, 6563], "kv_k" and "kv_v" float16 [12, 1, 12, 1536, 64]
//   decode   "inputs_embeds" float32 [1, 1, 768], "cur_len" int32 [1], states "kv_k_<l>" and
//            "kv_v_<l>" float16 [1, 12, 1536, 64] for l < 12 → "logits" [1, 1, 6563]
// Call 0 (the prefill) and call k (the k-th decode of the request) answer logits that are 0
// except 60 at the token the script favours. The caches are broadcast views over 64 values
// (key element e = 1 + (e mod 64) / 64, values negated); the first decode call checks that its
// state holds them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace testsupport::chatterboxnano {

struct ScriptedNanoLanguageOptions {
    // The token call k favours.
    std::function<std::int32_t(std::int64_t call)> favoured;
    // Flat logits of this many values instead of [1, 1, 6563].
    std::optional<std::int64_t> logitsCount;
    std::set<std::string> omittedPrefillOutputs;
    std::set<std::string> omittedDecodeOutputs;
    // Whether call k of a decode is the k-th call of its own request, counted in a state tensor
    // the prefill does not seed, "calls" float32 [1], rather than of the model's life: requests
    // that overlap, or follow each other, each follow `favoured` from the start.
    bool callsOfEachRequest = false;
};

struct NanoLanguageLog {
    int prefillCalls = 0;
    std::int64_t decodeCalls = 0;
    std::vector<float> prefillEmbeds;
    std::int32_t inputLen = 0;
    std::vector<std::vector<float>> stepEmbeds;
    std::vector<std::int32_t> curLens;
    bool stateSeeded = false;
};

struct ScriptedNanoLanguageModel {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> decode;
    std::shared_ptr<std::mutex> mutex;
    std::shared_ptr<NanoLanguageLog> log;

    NanoLanguageLog lastLog() const;
};

ScriptedNanoLanguageModel loadScriptedNanoLanguageModel(const std::filesystem::path& folder,
                                                        const std::string& prefix,
                                                        ScriptedNanoLanguageOptions options);

}  // namespace testsupport::chatterboxnano
