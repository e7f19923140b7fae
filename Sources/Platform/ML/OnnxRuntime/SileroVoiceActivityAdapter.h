#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace platform::ml {

// The public Silero voice-activity model v5, which hears one 32 ms window of 16 kHz audio per
// call, seen as the voice-activity detector's model of 256 ms chunks.
//
// The window model's tensors: "input" float32 [1, 576] (the 64 samples before the window,
// then its 512 samples), "state" float32 [2, 1, 128] (the hidden state in row 0, the cell
// state in row 1), "sr" int64 (the sample rate, always 16000) in; "output" float32 [1, 1]
// (the window's speech probability) and "stateN" (the next state, shaped as "state") out.
//
// The adapter's tensors: "audio_input" float32 [1, 4160] (64 samples of context, then the
// chunk's 4096), "hidden_state" and "cell_state" float32 [1, 128] in; "vad_output" float32
// [1, 1], "new_hidden_state" and "new_cell_state" float32 [1, 128] out. One prediction runs
// the window model over the chunk's eight windows in order, each with the 64 samples before it
// in "audio_input" as its context, the state carried from window to window starting from the
// given one. "vad_output" is the highest of the eight window probabilities (a NaN among them
// makes it NaN); the new states are the state after the last window.
namespace sileroVoiceActivity {
inline constexpr std::int64_t windowLength = 512;
inline constexpr std::int64_t contextLength = 64;
inline constexpr std::int64_t windowsPerChunk = 8;
inline constexpr std::int64_t stateLength = 128;
inline constexpr std::int64_t sampleRate = 16'000;
}  // namespace sileroVoiceActivity

// The adapter over a loaded window model; it loads from the same location and shares its
// configuration. Throws MLModelError (modelLoadFailed naming the location) when the window
// model lacks one of its tensors or has it of another kind or element type. A failing window
// prediction fails the adapter's with the window model's error.
std::shared_ptr<MLModel> adaptSileroVoiceActivityModel(std::shared_ptr<MLModel> windowModel);

// Loads the window model file at `path` and adapts it; the load's errors pass through.
std::shared_ptr<MLModel> loadSileroVoiceActivityAdapter(
    const std::filesystem::path& path, const MLModelConfiguration& configuration = {});

}  // namespace platform::ml
