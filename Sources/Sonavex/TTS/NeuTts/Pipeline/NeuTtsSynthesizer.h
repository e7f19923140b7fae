#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/Concurrency/ActorExecutor.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/NeuTts/Assets/NeuTtsModels.h"
#include "Sonavex/TTS/NeuTts/NeuTtsSynthesisError.h"

namespace sonavex {

// One text to 24 kHz audio: the prompt (NeuTtsPrompt) from the text, a preset speaker's
// reference and an emotion; one prefill over the whole prompt, whose key/value caches seed a
// fresh state of the stateful decode model; speech tokens drawn one at a time with top-k
// sampling until the end-of-speech token or the cache's last position; their codes decoded by
// the codec. Holds nothing between calls but the loaded models, which it only reads.
//
// Model contract (integers are int32 arrays; logits and audio may be float16 or float32):
//   prefill  "input_ids" [1, 768] (the prompt, zeros after it), "input_len" [1] (its length) ->
//            "logits_last" (one logit per vocabulary entry), "kv_k" and "kv_v" (float32, 28
//            layers of 4 heads × 2048 positions × 128 values, layer after layer)
//   decode   "input_ids" [1, 1] (one token), "cur_len" [1] (its position), state tensors
//            "kv_k_0" … "kv_k_27" and "kv_v_0" … "kv_v_27" (float16, 1,048,576 values each,
//            a prefill layer's element order) -> "logits"
//   codec    "codes" [1, n], n ≤ 2000 -> "audio" (one sample per element)
class NeuTtsSynthesizer {
  public:
    using SynthesisError = NeuTtsSynthesisError;

    struct Result {
        // The codec's audio as it came, 24 kHz mono.
        std::vector<float> samples;
        // Codes taken from the generated tokens, counted before the codec's 2000-code cap.
        int codeCount = 0;
        double prefillSeconds = 0;
        double decodeSeconds = 0;
        // Tokens drawn, the end-of-speech token included when drawn.
        int generatedTokenCount = 0;
        double codecSeconds = 0;
    };

    explicit NeuTtsSynthesizer(NeuTtsModels models);

    // The whole pipeline, in order: the speaker (PromptError::unknownSpeaker unless a preset),
    // its reference file read whole and decoded (the file system's error, or
    // NeuTtsPrompt::SpeakerReferenceError naming the file), the prompt ids (PromptError), the
    // stop token "<|SPEECH_GENERATION_END|>" (missingSpecialToken), the prefill (missingOutput
    // "logits_last/kv_k/kv_v" when an output is absent), the decode state seeded
    // (NeuTtsStateSeeding), the generator seeded with `seed` as it is; then the token loop: a
    // token drawn (the stop token excluded while fewer than 50 were drawn) and counted, the
    // loop left at the stop token, else the token fed at the next position (P, P + 1, …) and
    // its "logits" read (missingOutput "logits"), the loop left after position 2046, so at
    // most 2047 − P tokens. The speech tokens' codes (noSpeechGenerated when none) go to the
    // codec. The calling task's cancellation is checked before the prefill and between two
    // decode steps (the platform's CancellationError). The three times come from the uptime
    // clock. Every prediction runs with
    // `isolation` given up, so the actor may serve other calls meanwhile; the model runtime's
    // errors pass on unchanged.
    Result synthesize(std::string_view text, std::string_view speaker, std::string_view emotion,
                      float temperature, int topK, std::uint64_t seed,
                      platform::concurrency::ActorExecutor& isolation) const;

    // The array's values as floats into `values` (its capacity kept): float16 widened, float32
    // copied. missingOutput with "unexpected dataType " + the raw value for any other type,
    // and with `outputName` for rows that are not runs of consecutive elements.
    static void readFloats(const platform::ml::MLMultiArray& array, std::string_view outputName,
                           std::vector<float>& values);
    static std::vector<float> floatBuffer(const platform::ml::MLMultiArray& array,
                                          std::string_view outputName);

    // The codec's audio for the first min(count, 2000) codes (missingOutput "audio").
    std::vector<float> decodeCodes(std::span<const std::int32_t> codes,
                                   platform::concurrency::ActorExecutor& isolation) const;

  private:
    NeuTtsModels models_;
};

}  // namespace sonavex
