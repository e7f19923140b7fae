#pragma once

// Programmatic stand-ins for the v3 Kokoro release, written as the three folders the pipeline
// opens ("base", "fast", "decoder") with "native-source.json" beside the fast models:
//   Albert_<b>:   "input_ids", "attention_mask" int32 [1, b] → "bert_dur" float16 [1, b, 768]
//   Albert:       the same over [1, 1...512]
//   PostAlbert:   "bert_dur" float16, "input_ids", "attention_mask" int32, "style_s" float16
//                 [1, 128], "speed" float16 [1] → "duration" float32 [1, n] (the script's frames
//                 per token divided by the speed), "d" float16 [1, n, 8], "t_en" float16 [1, 8, n]
//   Alignment:    "pred_dur" int32 [1, n], "d", "t_en" → "asr", "en" float16 [1, 8, e]
//   Prosody:      "en", "style_s" → "F0" float32 [1, 2e] (120 Hz), "N" float32 [1, 2e]
//   Noise, Vocoder, Tail: as the legacy chain's stand-ins; the vocoder's "x_pre" [1, 1, e] holds
//                 the first timbre value and the tail speaks 600 samples per frame of it
//   Decoder_<D>:  "asr" float16 [1, 8, D], "F0_curve", "N_pred" float16 [1, 2D],
//                 "style_timbre" float16 [1, 128], "mask" float16 [1, 1, D] → "features" float16
//                 [1, 8, 2D], each frame the mask of its decoder frame
//   SourceGenerator in the declared form asked for: "features" (or "x_pre") float16, "har"
//                 float32 [1, 22, 120e + 1] and "style_timbre" (or "ref_s" float32 [1, 256] and
//                 three masks), perhaps "weights_x10"/"weights_x60"; it answers "audio",
//                 "waveform" or only "x_pre": sample i is feature (0, ⌊i / 300⌋) × har (0, ⌊i /
//                 5⌋).
// Base models declare range constraints; the fixed-length ones their fixed shapes. Every model
// records its inputs by "Key.input".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"

namespace testsupport::rovizerud {

enum class GeneratorAnswer { audio, waveform, xPreOnly, nothing };

struct V3Options {
    std::vector<int> albertBuckets{16, 32};
    std::vector<int> decoderBuckets{20, 40};
    // Frames per token at speed 1; none: 2 per token.
    std::function<std::vector<float>(const std::vector<std::int32_t>& ids)> durations{};
    GeneratorAnswer answer = GeneratorAnswer::audio;
    // The generator declares "ref_s" and its masks instead of "style_timbre".
    bool referenceForm = false;
    // The declared shape of "weights_x10"; none: not declared.
    std::optional<platform::ml::MLShape> weightsShape{};
    // Whether the decoder answers "features" in float32 (a broken decoder).
    bool float32Features = false;
    // Samples the tail or generator adds to (+1) or leaves out of (−1) its audio.
    int audioLengthError = 0;
};

// What the stand-ins received: "Key.input" → values, and shapes.
struct V3Log {
    std::map<std::string, std::vector<float>> inputs;
    std::map<std::string, platform::ml::MLShape> shapes;
    std::vector<std::string> modelsRun;
};

class ScriptedRovizeRudV3Models {
  public:
    // Writes the folders under `root` and registers the models.
    ScriptedRovizeRudV3Models(const std::filesystem::path& root, V3Options options = {});
    ~ScriptedRovizeRudV3Models();

    std::filesystem::path base() const { return root_ / "base"; }
    std::filesystem::path fast() const { return root_ / "fast"; }
    std::filesystem::path decoder() const { return root_ / "decoder"; }
    const V3Log& log() const { return *log_; }

  private:
    std::filesystem::path root_;
    std::string prefix_;
    std::vector<std::string> registered_;
    std::shared_ptr<V3Log> log_;
};

// A "native-source.json" whose first harmonic has weight 1 and whose bin 0 sums each frame.
std::string simpleNativeSourceJSON();

}  // namespace testsupport::rovizerud
