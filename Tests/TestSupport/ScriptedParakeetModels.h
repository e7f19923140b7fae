#pragma once

// Programmatic stand-ins for the Parakeet transducer's Core ML models, honouring their tensor
// contract: the preprocessor, the split encoder, the fused preprocessor-encoder, the
// prediction network ("decoder" model) and the joint decision model. Their outputs make what
// happened visible:
//   - encoder frame t holds t in feature 0, the encoder's valid frame count in feature 1 and
//     the loudness of the frame's audio (the largest mean absolute sample of its 8 hops) in
//     feature 2; every other feature is 0;
//   - the prediction network's projection holds the token it was advanced with in element 0
//     and, in element 1, how many steps its recurrent state has taken since it was zeroed
//     ("h_out" is "h_in" plus 1 everywhere; "c_out" holds the token);
//   - the joint model answers from a script that sees the frame, the last token and more.
// Header-only, so that only programs that use it link the engine.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"

namespace testsupport::parakeet {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using platform::ml::ProgrammaticModel;

inline constexpr int predictionWidth = 640;
inline constexpr int samplesPerMelHop = 160;
inline constexpr int melHopsPerEncoderFrame = 8;
inline constexpr int melBins = 128;
inline constexpr int maxWindowSamples = 240000;

// Which axis of a rank-3 output holds the features.
enum class FeatureLayout { featuresThenTime, timeThenFeatures };

// What the joint model is asked at one call.
struct JointQuery {
    int frame = 0;            // encoder frame read (feature 0 of the frame)
    int validFrames = 0;      // the encoder's valid frame count (feature 1)
    float level = 0;          // loudness of the frame's audio (feature 2)
    int lastToken = 0;        // token the prediction network was last advanced with
    int predictionSteps = 0;  // steps of the recurrent state since it was zeroed
    int callIndex = 0;        // joint calls of this model so far
};

// What it answers. `duration` is the duration-bin index.
struct JointAnswer {
    int token = 0;
    float probability = 1.0f;
    int duration = 1;
    std::vector<int> topKIds{};
    std::vector<float> topKLogits{};
};

using JointScript = std::function<JointAnswer(const JointQuery&)>;

// Answers by encoder frame; every other frame gets `otherwise`.
inline JointScript answersByFrame(std::map<int, JointAnswer> byFrame, JointAnswer otherwise) {
    return [byFrame = std::move(byFrame), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = byFrame.find(q.frame);
        return found == byFrame.end() ? otherwise : found->second;
    };
}

// Answers by encoder frame and last token; every other pair gets `otherwise`.
inline JointScript answersByFrameAndLastToken(std::map<std::pair<int, int>, JointAnswer> answers,
                                              JointAnswer otherwise) {
    return [answers = std::move(answers), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = answers.find({q.frame, q.lastToken});
        return found == answers.end() ? otherwise : found->second;
    };
}

// Answers call after call from the list, then `otherwise` for ever.
inline JointScript answersInSequence(std::vector<JointAnswer> sequence, JointAnswer otherwise) {
    return [sequence = std::move(sequence), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto index = static_cast<std::size_t>(q.callIndex);
        return index < sequence.size() ? sequence[index] : otherwise;
    };
}

// What the scripted models saw, for assertions; shared by the models that hold it.
class ScriptedModelLog {
  public:
    void recordJoint(const JointQuery& query) {
        std::lock_guard lock(mutex_);
        jointQueries_.push_back(query);
    }
    void recordPrediction(int token) {
        std::lock_guard lock(mutex_);
        predictionTokens_.push_back(token);
    }
    std::vector<JointQuery> jointQueries() const {
        std::lock_guard lock(mutex_);
        return jointQueries_;
    }
    // The tokens the prediction network was advanced with, in order.
    std::vector<int> predictionTokens() const {
        std::lock_guard lock(mutex_);
        return predictionTokens_;
    }
    std::vector<int> jointFrames() const {
        std::vector<int> frames;
        for (const auto& query : jointQueries()) {
            frames.push_back(query.frame);
        }
        return frames;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<JointQuery> jointQueries_;
    std::vector<int> predictionTokens_;
};

inline MLFeatureDescription floatArray(const std::string& name, MLShape shape = {}) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
}

inline MLFeatureDescription intArray(const std::string& name, MLShape shape = {}) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::int32, std::move(shape));
}

inline std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input,
                                                const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

inline std::shared_ptr<MLMultiArray> scalarInt32(std::int64_t value, MLShape shape = {1}) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

inline int ceilDivide(std::int64_t value, std::int64_t divisor) {
    return static_cast<int>((value + divisor - 1) / divisor);
}

// Mel frames of `samples` samples: one per hop, plus the frame centred on the last sample.
inline int melFrames(std::int64_t samples) {
    return static_cast<int>(samples / samplesPerMelHop) + 1;
}

inline int encoderFrames(std::int64_t melFrameCount) {
    return ceilDivide(melFrameCount, melHopsPerEncoderFrame);
}

// An encoder output in the fixture's frame encoding. `levels` gives feature 2 per frame
// (0 where it is shorter).
inline std::shared_ptr<MLMultiArray> scriptedEncoderOutput(
    int hiddenSize, int frames, int validFrames,
    FeatureLayout layout = FeatureLayout::featuresThenTime, const std::vector<float>& levels = {}) {
    const MLShape shape = layout == FeatureLayout::featuresThenTime
                              ? MLShape{1, hiddenSize, frames}
                              : MLShape{1, frames, hiddenSize};
    auto output = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    for (int t = 0; t < frames; ++t) {
        const float features[3] = {static_cast<float>(t), static_cast<float>(validFrames),
                                   static_cast<std::size_t>(t) < levels.size() ? levels[t] : 0.0f};
        for (int h = 0; h < std::min(hiddenSize, 3); ++h) {
            const MLShape index =
                layout == FeatureLayout::featuresThenTime ? MLShape{0, h, t} : MLShape{0, t, h};
            output->setValue(index, features[h]);
        }
    }
    return output;
}

// Mean absolute sample of each mel hop of the first `length` samples (0 past them).
inline std::vector<float> hopLevels(const MLMultiArray& samples, std::int64_t length,
                                    int hopCount) {
    std::vector<float> levels(static_cast<std::size_t>(hopCount), 0.0f);
    const std::int64_t usable = std::min(length, samples.count());
    for (int hop = 0; hop < hopCount; ++hop) {
        const std::int64_t begin = std::int64_t{hop} * samplesPerMelHop;
        const std::int64_t end = std::min(begin + samplesPerMelHop, usable);
        double sum = 0;
        for (std::int64_t i = begin; i < end; ++i) {
            sum += std::fabs(samples.value(i));
        }
        levels[static_cast<std::size_t>(hop)] =
            end > begin ? static_cast<float>(sum / samplesPerMelHop) : 0.0f;
    }
    return levels;
}

inline std::vector<float> frameLevels(const std::vector<float>& hops, int frames) {
    std::vector<float> levels(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t hop = 0; hop < hops.size(); ++hop) {
        auto& level = levels[hop / melHopsPerEncoderFrame];
        level = std::max(level, hops[hop]);
    }
    return levels;
}

inline MLFeatureDescription audioSignalInput() {
    MLFeatureDescription description = floatArray("audio_signal", {1, maxWindowSamples});
    description.multiArrayConstraint->shapeConstraint = {
        .type = platform::ml::MLShapeConstraintType::range,
        .enumeratedShapes = {},
        .sizeRangeForDimension = {{1, 1}, {1, maxWindowSamples}},
    };
    return description;
}

// "audio_signal" [1, n] and "audio_length" [1] to "mel" [1, 128, n / 160 + 1] and
// "mel_length" [1]. Mel bin 0 of each frame holds the hop's mean absolute sample.
inline ProgrammaticModel scriptedPreprocessorModel() {
    return {MLModelDescription::withFeatures({audioSignalInput(), intArray("audio_length", {1})},
                                             {floatArray("mel"), intArray("mel_length", {1})}),
            [](const MLFeatureProvider& input, platform::ml::MLState*) {
                const auto samples = inputArray(input, "audio_signal");
                const auto length =
                    static_cast<std::int64_t>(inputArray(input, "audio_length")->value(0));
                const int frames = melFrames(samples->count());
                auto mel = MLMultiArray::make({1, melBins, frames}, MLMultiArrayDataType::float32);
                const auto levels = hopLevels(*samples, length, frames);
                for (int m = 0; m < frames; ++m) {
                    mel->setValue(MLShape{0, 0, m}, levels[static_cast<std::size_t>(m)]);
                }
                return MLFeatureDictionary{
                    {"mel", MLFeatureValue::fromMultiArray(mel)},
                    {"mel_length", MLFeatureValue::fromMultiArray(scalarInt32(melFrames(length)))},
                };
            }};
}

// "mel" and "mel_length" to "encoder" and "encoder_length": one encoder frame per 8 mel
// frames, rounded up.
inline ProgrammaticModel scriptedEncoderModel(
    int hiddenSize, FeatureLayout layout = FeatureLayout::featuresThenTime) {
    return {
        MLModelDescription::withFeatures({floatArray("mel"), intArray("mel_length", {1})},
                                         {floatArray("encoder"), intArray("encoder_length", {1})}),
        [hiddenSize, layout](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto mel = inputArray(input, "mel");
            const auto melLength =
                static_cast<std::int64_t>(inputArray(input, "mel_length")->value(0));
            const int melCount = static_cast<int>(mel->shape()[2]);
            std::vector<float> hops(static_cast<std::size_t>(melCount));
            for (int m = 0; m < melCount; ++m) {
                hops[static_cast<std::size_t>(m)] =
                    static_cast<float>(mel->value(MLShape{0, 0, m}));
            }
            const int frames = encoderFrames(melCount);
            const int valid = encoderFrames(melLength);
            return MLFeatureDictionary{
                {"encoder", MLFeatureValue::fromMultiArray(scriptedEncoderOutput(
                                hiddenSize, frames, valid, layout, frameLevels(hops, frames)))},
                {"encoder_length", MLFeatureValue::fromMultiArray(scalarInt32(valid))},
            };
        }};
}

// The fused front end: "audio_signal" and "audio_length" straight to "encoder" and
// "encoder_length".
inline ProgrammaticModel scriptedFusedPreprocessorModel(int hiddenSize) {
    return {
        MLModelDescription::withFeatures({audioSignalInput(), intArray("audio_length", {1})},
                                         {floatArray("encoder"), intArray("encoder_length", {1})}),
        [hiddenSize](const MLFeatureProvider& input, platform::ml::MLState*) {
            const auto samples = inputArray(input, "audio_signal");
            const auto length =
                static_cast<std::int64_t>(inputArray(input, "audio_length")->value(0));
            const int melCount = melFrames(samples->count());
            const int frames = encoderFrames(melCount);
            const int valid = encoderFrames(melFrames(length));
            return MLFeatureDictionary{
                {"encoder", MLFeatureValue::fromMultiArray(scriptedEncoderOutput(
                                hiddenSize, frames, valid, FeatureLayout::featuresThenTime,
                                frameLevels(hopLevels(*samples, length, melCount), frames)))},
                {"encoder_length", MLFeatureValue::fromMultiArray(scalarInt32(valid))},
            };
        }};
}

struct PredictionNetworkOptions {
    int decoderLayers = 2;
    // [1, 640, 1] (features then time) or [1, 1, 640].
    FeatureLayout projectionLayout = FeatureLayout::featuresThenTime;
    std::shared_ptr<ScriptedModelLog> log{};
};

// "targets", "target_length", "h_in" and "c_in" to "decoder", "h_out" and "c_out".
inline ProgrammaticModel scriptedPredictionNetworkModel(PredictionNetworkOptions options = {}) {
    const MLShape stateShape = {options.decoderLayers, 1, predictionWidth};
    const MLShape projectionShape = options.projectionLayout == FeatureLayout::featuresThenTime
                                        ? MLShape{1, predictionWidth, 1}
                                        : MLShape{1, 1, predictionWidth};
    return {MLModelDescription::withFeatures(
                {intArray("targets", {1, 1}), intArray("target_length", {1}),
                 floatArray("h_in", stateShape), floatArray("c_in", stateShape)},
                {floatArray("decoder", projectionShape), floatArray("h_out", stateShape),
                 floatArray("c_out", stateShape)}),
            [stateShape, projectionShape, log = options.log](const MLFeatureProvider& input,
                                                             platform::ml::MLState*) {
                const int token = static_cast<int>(inputArray(input, "targets")->value(0));
                const auto hiddenIn = inputArray(input, "h_in");
                const double steps = hiddenIn->value(0) + 1;
                if (log) {
                    log->recordPrediction(token);
                }
                auto projection =
                    MLMultiArray::make(projectionShape, MLMultiArrayDataType::float32);
                projection->setValue(0, token);
                projection->setValue(1, steps);
                auto hiddenOut = MLMultiArray::make(stateShape, MLMultiArrayDataType::float32);
                auto cellOut = MLMultiArray::make(stateShape, MLMultiArrayDataType::float32);
                float* hidden = hiddenOut->data<float>();
                float* cell = cellOut->data<float>();
                for (std::int64_t i = 0; i < hiddenOut->count(); ++i) {
                    hidden[i] = static_cast<float>(hiddenIn->value(i) + 1);
                    cell[i] = static_cast<float>(token);
                }
                return MLFeatureDictionary{
                    {"decoder", MLFeatureValue::fromMultiArray(projection)},
                    {"h_out", MLFeatureValue::fromMultiArray(hiddenOut)},
                    {"c_out", MLFeatureValue::fromMultiArray(cellOut)},
                };
            }};
}

struct JointModelOptions {
    int hiddenSize = 1024;
    // Declares and returns "top_k_ids" and "top_k_logits" (the answers' lists, [1, 1, K]).
    bool topK = true;
    std::shared_ptr<ScriptedModelLog> log{};
};

inline MLModelDescription jointModelDescription(int hiddenSize, bool topK) {
    std::vector<MLFeatureDescription> outputs = {intArray("token_id", {1, 1, 1}),
                                                 floatArray("token_prob", {1, 1, 1}),
                                                 intArray("duration", {1, 1, 1})};
    if (topK) {
        outputs.push_back(intArray("top_k_ids"));
        outputs.push_back(floatArray("top_k_logits"));
    }
    return MLModelDescription::withFeatures({floatArray("encoder_step", {1, hiddenSize, 1}),
                                             floatArray("decoder_step", {1, predictionWidth, 1})},
                                            std::move(outputs));
}

// What the joint model's inputs say, decoded from the fixture's frame and projection encodings.
inline JointQuery jointQuery(const MLFeatureProvider& input, int callIndex) {
    const auto frame = inputArray(input, "encoder_step");
    const auto projection = inputArray(input, "decoder_step");
    return {
        .frame = static_cast<int>(frame->value(0)),
        .validFrames = static_cast<int>(frame->value(1)),
        .level = static_cast<float>(frame->value(2)),
        .lastToken = static_cast<int>(projection->value(0)),
        .predictionSteps = static_cast<int>(projection->value(1)),
        .callIndex = callIndex,
    };
}

// "encoder_step" and "decoder_step" to the script's decision.
inline ProgrammaticModel scriptedJointModel(JointScript script, JointModelOptions options = {}) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        jointModelDescription(options.hiddenSize, options.topK),
        [script = std::move(script), calls, topK = options.topK, log = options.log](
            const MLFeatureProvider& input, platform::ml::MLState*) {
            const JointQuery query = jointQuery(input, calls->fetch_add(1));
            if (log) {
                log->recordJoint(query);
            }
            const JointAnswer answer = script(query);
            auto probability = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::float32);
            probability->data<float>()[0] = answer.probability;
            MLFeatureDictionary outputs = {
                {"token_id", MLFeatureValue::fromMultiArray(scalarInt32(answer.token, {1, 1, 1}))},
                {"token_prob", MLFeatureValue::fromMultiArray(probability)},
                {"duration",
                 MLFeatureValue::fromMultiArray(scalarInt32(answer.duration, {1, 1, 1}))},
            };
            if (topK) {
                const auto k = static_cast<std::int64_t>(answer.topKIds.size());
                auto ids = MLMultiArray::make({1, 1, k}, MLMultiArrayDataType::int32);
                auto logits =
                    MLMultiArray::make({1, 1, static_cast<std::int64_t>(answer.topKLogits.size())},
                                       MLMultiArrayDataType::float32);
                std::copy(answer.topKIds.begin(), answer.topKIds.end(), ids->data<std::int32_t>());
                std::copy(answer.topKLogits.begin(), answer.topKLogits.end(),
                          logits->data<float>());
                outputs.emplace("top_k_ids", MLFeatureValue::fromMultiArray(ids));
                outputs.emplace("top_k_logits", MLFeatureValue::fromMultiArray(logits));
            }
            return outputs;
        }};
}

// Registers the model under `name` and loads it through a compiled-model folder of that name
// inside `folder`, as models are loaded from disk.
inline std::shared_ptr<platform::ml::MLModel> loadProgrammaticModel(
    const std::filesystem::path& folder, const std::string& name, ProgrammaticModel model) {
    platform::ml::registerProgrammaticModel(name, std::move(model));
    const auto modelFolder = folder / (name + ".mlmodelc");
    platform::ml::writeProgrammaticModelFolder(modelFolder, name);
    return platform::ml::MLModel::load(modelFolder);
}

}  // namespace testsupport::parakeet
