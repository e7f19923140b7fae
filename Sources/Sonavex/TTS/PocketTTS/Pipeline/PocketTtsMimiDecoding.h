#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiKeys.h"

// The streaming Mimi decoder: one 32-value latent and the decoder's recurrent state in, one
// frame of 1,920 samples (80 ms at 24 kHz) and the next state out. The state lives as long as
// one stream of speech and runs on across its text chunks, so chunks join without a seam.
namespace sonavex::PocketTtsSynthesizer {

// The decoder's recurrent state: one tensor per state input the keys name. Steps replace the
// tensors with the model's outputs as they came (no copy), so copying the value shares them.
struct MimiState {
    std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>> tensors;
};

// One float32 tensor per state shape of the keys, read from
// <languageRoot>/constants_bin/mimi_init_state/<name>.bin (raw little-endian float32,
// row-major) when that file holds exactly the tensor's bytes, and zero otherwise. A shape with
// a zero dimension gives an empty tensor and no file is read. Array creation and file-read
// errors pass through.
MimiState loadMimiInitialState(const std::filesystem::path& languageRoot,
                               const PocketTtsMimiKeys& mimiKeys);

// One decoder step on "latent" [1, 32] and the state inputs of the keys' mapping. Returns the
// first 1,920 values of the audio output. On success the state holds the step's state
// outputs; on any failure it is left as it was. Throws processingFailed with
// "Mimi state missing tensor '{input}'" before the model runs, and after it with
// "Missing Mimi audio output", "Missing Mimi state output: {output} (for {input})" or a short
// audio output's count; prediction errors pass through.
std::vector<float> runMimiDecoder(const Latent& latent, MimiState& state,
                                  const platform::ml::MLModel& model,
                                  const PocketTtsMimiKeys& mimiKeys);

// The first `count` values of the array as 32-bit floats, read through its strides whatever
// its element type (a packed float32 array in one block copy). Throws processingFailed naming
// `what` when it holds fewer.
std::vector<float> readFloatArray(const platform::ml::MLMultiArray& array, std::int64_t count,
                                  const char* what);

}  // namespace sonavex::PocketTtsSynthesizer
