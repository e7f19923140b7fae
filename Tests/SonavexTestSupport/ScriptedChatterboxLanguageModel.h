#pragma once

// Programmatic stand-ins for the multilingual Chatterbox language model, with its exact tensors:
//   prefill  "inputs_embeds" float32 [2, 256, 1024], "input_len" int32 [1]
//            → "logits" [2, 1, 8194], "align_attn" [3, 2, 1024], "kv_k" and "kv_v"
//              [30, 2, 16, 1024, 64]
//   decode   "inputs_embeds" float32 [2, 1, 1024], "cur_len" int32 [1], states "kv_k_<l>" and
//            "kv_v_<l>" float16 [2, 16, 1024, 64] for l < 30 → "logits" [2, 1, 8194],
//            "align_attn" [3, 1024]
// Call 0 (the prefill) and call k (the k-th decode) answer what the test's script says: logits
// that are 0 except the scripted entries (conditioned row first), and attention 1.0 in every
// slice and row at the scripted key column. The caches are float16 broadcast views (outer
// strides 0) over 64 values, key element e = 1 + (e mod 64) / 64 and value element
// −(1 + (e mod 64) / 64), so their real sizes cost little; the first decode call of a request
// checks that its state holds them. Decode calls are counted from each prefill.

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
#include "Platform/ML/MLMultiArrayDataType.h"

namespace testsupport::chatterbox {

// A logit the script sets in both guidance rows; every other logit is 0.
struct ScriptedLogit {
    std::int32_t index = 0;
    float conditioned = 0;
    float unconditioned = 0;
};

struct ScriptedLanguageStep {
    std::vector<ScriptedLogit> logits;
    // The key column (over the whole input) the attention rows of the call peak at.
    std::int64_t attentionColumn = 0;
};

// Logit 60 for `token` in both rows: the sampler picks it whatever the seed.
ScriptedLanguageStep favouring(std::int32_t token, std::int64_t attentionColumn = 0);

struct ScriptedLanguageModelOptions {
    // Call 0 is the prefill, call k the k-th decode.
    std::function<ScriptedLanguageStep(std::int64_t call)> script;
    // Type of the logits and the attention.
    platform::ml::MLMultiArrayDataType outputType = platform::ml::MLMultiArrayDataType::float32;
    // Outputs left out of the description and the answer.
    std::set<std::string> omittedPrefillOutputs;
    std::set<std::string> omittedDecodeOutputs;
    // Flat outputs of this many values instead of the layouts.
    std::optional<std::int64_t> logitsCount;
    std::optional<std::int64_t> prefillAttentionCount;
    std::optional<std::int64_t> decodeAttentionCount;
    // Layers of the prefill caches.
    std::int64_t cacheLayers = 30;
    // Whether the decode model reads and writes its state as the real one does: each call first
    // finds, in every layer, the positions before "cur_len" holding the prefill's caches (below
    // the prefill length) and this request's earlier writes (from it on), then writes its own
    // position (each layer's first value of it, a mark that differs from one request to the
    // next). A call that finds anything else answers the stop.
    bool readsAndWritesState = false;
    // Whether the decode model also keeps a state tensor the prefill does not seed, "calls"
    // float32 [1], counting its calls within the request; a call that finds another count
    // answers the stop.
    bool countsCallsInState = false;
    // Whether the script's call k of a decode is the k-th call of its own request, counted in
    // that "calls" state tensor (kept without countsCallsInState's check), rather than since the
    // last prefill: requests that overlap each follow the script from the start.
    bool callsOfEachRequest = false;
};

// Options with the script and everything else at its default.
ScriptedLanguageModelOptions scriptedBy(
    std::function<ScriptedLanguageStep(std::int64_t call)> script);

// What the models saw, in call order.
struct LanguageModelLog {
    int prefillCalls = 0;
    int decodeCalls = 0;
    // Decode calls since the last prefill.
    std::int64_t requestDecodeCalls = 0;
    std::vector<float> prefillEmbeds;
    std::int32_t inputLen = 0;
    // Per decode call: both rows of "inputs_embeds" and "cur_len".
    std::vector<std::vector<float>> stepEmbeds;
    std::vector<std::int32_t> curLens;
    // Whether the first decode call of the last request found the prefill's caches in every
    // layer of its state.
    bool stateSeeded = false;
    // With readsAndWritesState or countsCallsInState: whether every decode call of the last
    // request found its state as a fresh state holds once seeded and written by that request.
    bool stateIntact = true;
};

struct ScriptedLanguageModel {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> decode;
    std::shared_ptr<std::mutex> mutex;
    std::shared_ptr<LanguageModelLog> log;

    LanguageModelLog lastLog() const;
};

// Registers the prefill under `prefix` + "-prefill" and the decode under `prefix` + "-decode",
// and loads both from folders of those names in `folder`.
ScriptedLanguageModel loadScriptedLanguageModel(const std::filesystem::path& folder,
                                                const std::string& prefix,
                                                ScriptedLanguageModelOptions options);

}  // namespace testsupport::chatterbox
