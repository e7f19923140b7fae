#pragma once

// Programmatic stand-ins for the three NeuTTS models with their exact tensors, a small
// "tokenizer.json" and the speaker files, so that a NeuTTS folder can be written, served by the
// loopback hub and loaded like the real one:
//   prefill  "input_ids" int32 [1, 768], "input_len" int32 [1] -> "logits_last" [1, V] whose
//            largest logit (30) is at `firstToken` and runner-up (20) at the speech token of
//            code 65535; "kv_k", "kv_v" float32 [28, 8192, 128], layer l holding l + 1 in the
//            keys and −(l + 1) in the values (views that repeat one row of 128 values per
//            layer over small storage, so the real sizes cost little)
//   decode   "input_ids" int32 [1, 1], "cur_len" int32 [1], float16 states "kv_k_<l>",
//            "kv_v_<l>" [4, 2048, 128] -> "logits" [1, V]: 30 at nextToken(token, position,
//            seeded), 20 at the speech token of code 65535, where `seeded` says that the first
//            and last value of every layer's state hold the prefill's layer values
//   codec    "codes" int32 [1, n] -> "audio" [1, 480 n], sample j of code c being
//            codecSample(c, j)
// V is vocabularySize. Each records what it was given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/MLMultiArrayLayout.h"

namespace testsupport::neutts {

// Ids of the tokenizer fixture: every byte's character has the byte's value as id; the merges
// add "he" 256, "ll" 257, "Ġw" 258, "hell" 259; the added tokens are below.
inline constexpr std::int32_t textPromptStart = 300;
inline constexpr std::int32_t textPromptEnd = 301;
inline constexpr std::int32_t speechGenerationStart = 302;
inline constexpr std::int32_t speechGenerationEnd = 303;
// <|ANGRY|>, <|DISGUSTED|>, <|FEARFUL|>, <|HAPPY|>, <|SAD|>, <|SURPRISED|> in that order.
inline constexpr std::int32_t angryTag = 304;
inline constexpr std::int32_t speechZero = 400;
inline constexpr std::int64_t vocabularySize = speechZero + 65536;

inline constexpr std::int32_t speechToken(std::int32_t code) {
    return speechZero + code;
}

// The fixture's "tokenizer.json": merges as a two-string array, strings and one skipped
// element; the added tokens above; a sequence pre-tokenizer whose Split step carries
// `splitRegex` (the default pattern when empty).
std::string tokenizerJson(const std::string& splitRegex = {});

// A speaker file: {"codes": codes, "text": text}.
std::string speakerReferenceJson(const std::vector<std::int64_t>& codes, const std::string& text);

inline float codecSample(std::int32_t code, int index) {
    return static_cast<float>(code) * 0.5F + static_cast<float>(index);
}

struct StandInOptions {
    using NextToken =
        std::function<std::int32_t(std::int32_t token, std::int32_t position, bool seeded)>;

    std::int32_t firstToken = speechToken(0);
    // Every token's next one: by default the speech token of the next code while seeded, the
    // text token of "a" otherwise.
    NextToken nextToken;
    platform::ml::MLMultiArrayDataType logitsType = platform::ml::MLMultiArrayDataType::float32;
    platform::ml::MLMultiArrayDataType cacheType = platform::ml::MLMultiArrayDataType::float32;
    platform::ml::MLMultiArrayDataType audioType = platform::ml::MLMultiArrayDataType::float32;
    // Rows of 128 values per layer in the prefill caches (8192 for the real size).
    std::int64_t cacheRows = 8192;
    // Caches in storage of their own, every value written (float32 only), as a model's are.
    bool denseCaches = false;
    // Outputs the models leave out (and do not declare): "logits_last", "kv_k", "kv_v",
    // "logits", "audio".
    std::vector<std::string> missingOutputs;
    // The decode model's state tensors.
    platform::ml::MLMultiArrayDataType stateType = platform::ml::MLMultiArrayDataType::float16;
    platform::ml::MLShape stateShape{4, 2048, 128};
    int stateLayers = 28;
};

// What the stand-ins were given, in order.
struct StandInLog {
    std::mutex mutex;
    std::vector<std::int32_t> prefillIds;
    std::int32_t prefillLength = -1;
    // (token, position) of every decode call.
    std::vector<std::pair<std::int32_t, std::int32_t>> decodeSteps;
    std::vector<std::int32_t> codecCodes;
};

// Registers the three stand-ins (under fixed names, replacing any before) for its lifetime.
class NeuTtsStandIns {
  public:
    explicit NeuTtsStandIns(StandInOptions options = {});
    ~NeuTtsStandIns();
    NeuTtsStandIns(const NeuTtsStandIns&) = delete;
    NeuTtsStandIns& operator=(const NeuTtsStandIns&) = delete;

    // The three model folders, "tokenizer.json" and the four speaker files (each `codes` with
    // the transcript "Hi"), in `folder` (a root's "neutts-2e", or a hub repository).
    static void writeRepository(const std::filesystem::path& folder,
                                const std::vector<std::int64_t>& codes = {1, 2, 3});

    const std::shared_ptr<StandInLog>& log() const { return log_; }

  private:
    std::shared_ptr<StandInLog> log_ = std::make_shared<StandInLog>();
};

}  // namespace testsupport::neutts
