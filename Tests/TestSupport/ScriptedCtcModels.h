#pragma once

// Programmatic stand-ins for the CTC keyword-spotting model pair, honouring its tensor
// contract: the mel-spectrogram front end ("audio" and "audio_length" to
// "melspectrogram_features" and "mel_length") and the audio encoder with its CTC head
// ("melspectrogram_features", "mel_length" and "input_1" to "ctc_head_raw_output" or
// "ctc_head_output"). Each variation of the contract is an option. What the models saw shows
// in what they return and in their log:
//   - mel frame m holds, in bin 0, the mean absolute sample of its hop of 160 samples, taken
//     over the whole audio array (so samples left in the padding would show) and, in bin 1,
//     the "audio_length" it was given;
//   - the encoder has one frame per 8 mel frames, rounded up; each frame's row of logits comes
//     from the test's script, which is told the frame, the frame count, the frames the
//     "mel_length" makes valid, the loudness of the frame's audio and the window's number.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::ctc {

using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr int windowSamples = 240000;
inline constexpr int samplesPerMelHop = 160;
inline constexpr int melHopsPerEncoderFrame = 8;
inline constexpr int melBins = 80;
// The 110M model's classes: 1,024 pieces and the blank.
inline constexpr int defaultClasses = 1025;

// Mel frames of `samples` samples: one per hop, plus the frame centred on the last sample.
int melFrames(std::int64_t samples);
// Encoder frames of `melFrameCount` mel frames.
int encoderFrames(std::int64_t melFrameCount);
// 188: the encoder frames of one full window.
int windowFrames();

// How the front end declares "audio": [240000], [1, 240000], or not at all (it then reads
// whatever "audio" it is given).
enum class AudioInput { vector, row, undeclared };

// "melspectrogram_features" as [1, 80, M] or as [1, 1, M, 80].
enum class MelLayout { binsThenTime, fourDimensional };

// The CTC output as [1, T, V] or as [1, V, 1, T].
enum class CtcOutputLayout { timeThenClasses, classesThenTime };

// Which CTC outputs the encoder declares and returns. With both, "ctc_head_output" holds zeros.
enum class CtcOutputs { raw, head, both, none };

// What one front-end prediction was given.
struct MelCall {
    MLShape audioShape{};
    MLMultiArrayDataType audioType = MLMultiArrayDataType::float32;
    std::int64_t audioLength = 0;
    // Whether every sample from "audio_length" on is zero.
    bool paddingIsSilent = true;
    // The samples as given (in order, as 32-bit floats).
    std::vector<float> samples{};
};

// What one encoder prediction was given.
struct EncoderCall {
    MLShape melShape{};
    std::int64_t melLength = 0;
    // "input_1" element 0 and its shape; none when it was not given.
    std::optional<double> input1{};
    MLShape input1Shape{};
    MLMultiArrayDataType input1Type = MLMultiArrayDataType::float32;
    // Whether the encoder got the very array the front end returned.
    bool sameArrayAsFrontEnd = false;
};

// What the models saw, for assertions; shared by the models that hold it.
class CtcModelLog {
  public:
    void record(MelCall call, std::shared_ptr<platform::ml::MLMultiArray> features);
    void record(EncoderCall call, const platform::ml::MLMultiArray* features);
    std::vector<MelCall> melCalls() const;
    std::vector<EncoderCall> encoderCalls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<MelCall> melCalls_;
    std::vector<EncoderCall> encoderCalls_;
    std::vector<std::shared_ptr<platform::ml::MLMultiArray>> returnedFeatures_;
};

struct MelModelOptions {
    AudioInput audioInput = AudioInput::vector;
    MLMultiArrayDataType audioType = MLMultiArrayDataType::float32;
    MelLayout layout = MelLayout::binsThenTime;
    // Declares and returns "melspectrogram_features".
    bool features = true;
    // Declares and returns "mel_length"; its value is the mel frames of the valid audio
    // unless `melLengthValue` says otherwise.
    bool melLength = true;
    std::optional<std::int64_t> melLengthValue{};
    // "mel_length" as an array of this shape (an empty one has no element 0).
    MLShape melLengthShape{1};
    std::shared_ptr<CtcModelLog> log{};
};

// What the encoder's script is asked for one frame.
struct EncoderQuery {
    int frame = 0;
    int frames = 0;       // frames of the window's output
    int validFrames = 0;  // frames the given "mel_length" covers
    float level = 0;      // loudness of the frame's audio (the largest hop level of its 8 hops)
    int window = 0;       // encoder predictions before this one
};

// One row of logits, one value per class; missing values are 0.
using EncoderScript = std::function<std::vector<float>(const EncoderQuery&)>;

// A row telling what was seen: class 0 holds the frame, class 1 the valid frame count and
// class 2 the level times 1,000; every other class is 0.
std::vector<float> seenValuesRow(const EncoderQuery& query);

struct EncoderModelOptions {
    int classes = defaultClasses;
    // None: seenValuesRow.
    EncoderScript script{};
    CtcOutputLayout layout = CtcOutputLayout::timeThenClasses;
    CtcOutputs outputs = CtcOutputs::raw;
    MLMultiArrayDataType outputType = MLMultiArrayDataType::float32;
    // Returns a zero-filled output of this shape instead of the script's frames.
    std::optional<MLShape> outputShape{};
    // Declares "input_1" as the float16 [1, 1, 1, 1] it requires.
    bool declaresInput1 = true;
    std::shared_ptr<CtcModelLog> log{};
};

ProgrammaticModel scriptedMelSpectrogramModel(MelModelOptions options = {});
ProgrammaticModel scriptedCtcEncoderModel(EncoderModelOptions options = {});

// Samples whose loudness is `level` everywhere.
std::vector<float> constantAudio(std::size_t samples, float level);

}  // namespace testsupport::ctc
