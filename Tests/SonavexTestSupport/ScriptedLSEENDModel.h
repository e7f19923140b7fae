#pragma once

// A programmatic stand-in for an LS-EEND model with the model's exact tensors, shaped by the
// geometry in its own "config" metadata: "features" [1, melFrames, nMels], the six state inputs
// ("enc_kv", "enc_scale", "enc_conv_cache", "cnn_window", "dec_kv", "dec_scale") and
// "valid_mask" [chunkSize] in; "probs" [1, chunkSize, maxSpeakers] and the six "_new" state
// outputs out. Every input is read through its strides.
//
// - Each state output is its input plus one, so a state output that is not bound back to its
//   input shows: "enc_scale" element 0 counts the calls since the state was last zero.
// - "probs" lags the features by `convDelay` rows, as the real network does: row j of call n
//   (output frame g = n × chunkSize + j of the stream) answers output frame g − convDelay, whose
//   mel frame sits (j − convDelay) × subsampling + contextSize frames into the window (the
//   geometry must give contextSize ≥ convDelay × subsampling). Rows before the stream's first
//   frame read `warmupProbability` in every slot. Otherwise the slot whose group of
//   nMels ÷ maxSpeakers bands holds the frame's largest value above 0.5 reads
//   `speakingProbability`, every other slot `quietProbability`.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"

namespace testsupport::lseend {

inline constexpr float warmupProbability = 0.75f;
inline constexpr float speakingProbability = 0.9f;
inline constexpr float quietProbability = 0.05f;

// What each call saw.
class LSEENDCallLog {
  public:
    void record(std::vector<float> mask);
    std::vector<std::vector<float>> masks() const;
    std::size_t calls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<float>> masks_;
};

struct ScriptedLSEENDOptions {
    // The "config" entry's text; none leaves the entry out. Empty: the geometry encoded.
    std::optional<std::string> config = std::string();
    // Declares and gives "probs" of this shape instead.
    std::optional<platform::ml::MLShape> probsShape{};
    // false: "probs" and the six state tensors, in and out, are declared without a shape, as a
    // model that leaves its shapes to the runtime is.
    bool declaresShapes = true;
    // Throws at this call (counted from 1 in the model's life), once.
    std::optional<std::size_t> failAtCall{};
    // Gives NaN probabilities at this call.
    std::optional<std::size_t> nanAtCall{};
    std::shared_ptr<LSEENDCallLog> log = std::make_shared<LSEENDCallLog>();
};

// 16 kHz, hop 160, window 400, 16 bands, 4 slots, a small network; 10 ms per mel frame.
sonavex::LSEENDMetadata lseendGeometry(std::int64_t chunkSize, std::int64_t subsampling,
                                       std::int64_t contextSize, std::int64_t convDelay);

platform::ml::ProgrammaticModel scriptedLSEENDModel(const sonavex::LSEENDMetadata& metadata,
                                                    ScriptedLSEENDOptions options = {});

// Writes a compiled model folder at `path` naming the scripted model, registered under a name
// of its own.
void writeLSEENDModel(const std::filesystem::path& path, const sonavex::LSEENDMetadata& metadata,
                      ScriptedLSEENDOptions options = {});

// A tone the scripted model hears as `slot`: the strongest bin of the middle band of the slot's
// group.
double slotToneHz(const sonavex::LSEENDMetadata& metadata, std::int64_t slot);

// Audio made of parts in order: silence, or a slot's tone at amplitude 0.5 that fades in and
// out over 50 ms, so that its edges do not spill into other slots.
struct AudioPart {
    std::optional<std::int64_t> slot;
    double seconds = 0;
};
std::vector<float> scriptedAudio(const sonavex::LSEENDMetadata& metadata,
                                 const std::vector<AudioPart>& parts, double sampleRate = 0);

}  // namespace testsupport::lseend
