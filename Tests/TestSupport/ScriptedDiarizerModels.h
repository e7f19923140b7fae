#pragma once

// Programmatic stand-ins for the streaming diarizer's two models, honouring their contract:
// segmentation "audio" float32 [1, 1, 160000] to "segments" [1, 589, 7], and embedding
// "waveform" float32 [3, 160000] with "mask" float32 [3, 589] to "embedding" [3, 256].
//
// A test writes what the models are to find into the audio itself: the first sample of
// segmentation frame f (sample f × 270 of the window) holds the frame's powerset class and the
// next one the voice heard in it (see setFrame). The segmentation model scores the written
// class 1 and every other 0, so the classes follow the audio however it is cut, padded or
// looped; the embedding model sums, over the frames of row 0, the mask weight times the unit
// vector of the frame's voice (voiceVector), so an embedding is the voice of the frames its
// mask kept, weighted by the mask the model got. Every model records what each call saw.
// Each variation of the contract is an option.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/CallLog.h"

namespace testsupport::diarizer {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr std::int64_t windowSamples = 160000;
inline constexpr std::int64_t frameCount = 589;
inline constexpr std::int64_t samplesPerFrame = 270;
inline constexpr std::int64_t embeddingSize = 256;

// What a frame holds: its powerset class (0 silence, 1 to 3 one local speaker, 4 to 6 two)
// and its voice (0 none, 1 to 15 a voice).
struct FrameContent {
    int powersetClass = 0;
    int voice = 0;

    bool operator==(const FrameContent&) const = default;
};

// Writes the frame into the audio of the window that starts at `windowStart`.
void setFrame(std::span<float> audio, std::int64_t windowStart, std::int64_t frame,
              FrameContent content);
// Writes frames [from, to) of the window alike.
void setFrames(std::span<float> audio, std::int64_t windowStart, std::int64_t from, std::int64_t to,
               FrameContent content);
// What frame f of a window holds.
FrameContent frameAt(std::span<const float> window, std::int64_t frame);

// The unit vector of a voice: 1 at position `voice`, 0 elsewhere (256 values).
std::vector<float> voiceVector(int voice);

// What the segmentation model was given, call by call.
using SegmentationLog = CallLog<std::vector<float>>;

// What one embedding prediction was given: the waveform's three rows and the mask's, each
// flattened row by row.
struct EmbeddingCall {
    std::vector<float> waveform;
    std::vector<float> mask;

    std::span<const float> waveformRow(std::int64_t row) const;
    std::span<const float> maskRow(std::int64_t row) const;
};

using EmbeddingLog = CallLog<EmbeddingCall>;

struct SegmentationOptions {
    // Classes scored per frame; a written class at or beyond it scores nothing.
    std::int64_t classes = 7;
    MLMultiArrayDataType scoreType = MLMultiArrayDataType::float32;
    // Declares and returns "segments".
    bool segments = true;
    // Declares this shape and returns zeros of it instead.
    std::optional<MLShape> shape{};
    // Predictions counted from 0 that throw.
    std::function<bool(int call)> throwsAt{};
    std::shared_ptr<SegmentationLog> log{};
    // Runs in every prediction, before the answer (to advance a test's clock, say).
    std::function<void()> onPrediction{};
};

struct EmbeddingOptions {
    // The mask's frames.
    std::int64_t frames = frameCount;
    // Values per embedding row.
    std::int64_t rowLength = embeddingSize;
    MLMultiArrayDataType embeddingType = MLMultiArrayDataType::float32;
    // Declares and returns "embedding".
    bool embedding = true;
    // Returns zeros of this shape instead.
    std::optional<MLShape> shape{};
    std::function<bool(int call)> throwsAt{};
    std::shared_ptr<EmbeddingLog> log{};
    std::function<void()> onPrediction{};
};

ProgrammaticModel scriptedSegmentationModel(SegmentationOptions options = {});
ProgrammaticModel scriptedEmbeddingModel(EmbeddingOptions options = {});

// Writes both models into `folder` as "pyannote_segmentation.mlmodelc" and
// "wespeaker_v2.mlmodelc", each naming a scripted model registered under a name unique to the
// folder.
void writeDiarizerModelFolder(const std::filesystem::path& folder,
                              SegmentationOptions segmentation = {},
                              EmbeddingOptions embedding = {});

}  // namespace testsupport::diarizer
