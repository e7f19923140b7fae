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

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
    int window = 0;           // the streaming encoder window that made the frame (feature 3)
    int prompt = 0;           // the prompt id a multilingual encoder was given (feature 4)
};

// What it answers. `duration` is the duration-bin index.
struct JointAnswer {
    int token = 0;
    float probability = 1.0f;
    int duration = 1;
    std::vector<int> topKIds{};
    std::vector<float> topKLogits{};
};

// The answer that emits token `id` and moves `duration` frames on.
inline JointAnswer token(int id, int duration = 1, float probability = 1.0f) {
    return {.token = id, .probability = probability, .duration = duration};
}

using JointScript = std::function<JointAnswer(const JointQuery&)>;

// Answers by encoder frame; every other frame gets `otherwise`.
JointScript answersByFrame(std::map<int, JointAnswer> byFrame, JointAnswer otherwise);

// Answers by encoder frame and last token; every other pair gets `otherwise`.
JointScript answersByFrameAndLastToken(std::map<std::pair<int, int>, JointAnswer> answers,
                                       JointAnswer otherwise);

// Answers call after call from the list, then `otherwise` for ever.
JointScript answersInSequence(std::vector<JointAnswer> sequence, JointAnswer otherwise);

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

MLFeatureDescription floatArray(const std::string& name, MLShape shape = {});

MLFeatureDescription intArray(const std::string& name, MLShape shape = {});

std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input, const std::string& name);

std::shared_ptr<MLMultiArray> scalarInt32(std::int64_t value, MLShape shape = {1});

int ceilDivide(std::int64_t value, std::int64_t divisor);

// Mel frames of `samples` samples: one per hop, plus the frame centred on the last sample.
int melFrames(std::int64_t samples);

int encoderFrames(std::int64_t melFrameCount);

// An encoder output in the fixture's frame encoding. `levels` gives feature 2 per frame
// (0 where it is shorter); `window` is feature 3 of every frame.
std::shared_ptr<MLMultiArray> scriptedEncoderOutput(
    int hiddenSize, int frames, int validFrames,
    FeatureLayout layout = FeatureLayout::featuresThenTime, const std::vector<float>& levels = {},
    int window = 0);

// Mean absolute sample of each mel hop of the first `length` samples (0 past them).
std::vector<float> hopLevels(const MLMultiArray& samples, std::int64_t length, int hopCount);

std::vector<float> frameLevels(const std::vector<float>& hops, int frames);

MLFeatureDescription audioSignalInput();

// "audio_signal" [1, n] and "audio_length" [1] to "mel" [1, 128, n / 160 + 1] and
// "mel_length" [1]. Mel bin 0 of each frame holds the hop's mean absolute sample.
ProgrammaticModel scriptedPreprocessorModel();

// "mel" and "mel_length" to "encoder" and "encoder_length": one encoder frame per 8 mel
// frames, rounded up.
ProgrammaticModel scriptedEncoderModel(int hiddenSize,
                                       FeatureLayout layout = FeatureLayout::featuresThenTime);

// The fused front end: "audio_signal" and "audio_length" straight to "encoder" and
// "encoder_length".
ProgrammaticModel scriptedFusedPreprocessorModel(int hiddenSize);

struct PredictionNetworkOptions {
    int decoderLayers = 2;
    // [1, 640, 1] (features then time) or [1, 1, 640].
    FeatureLayout projectionLayout = FeatureLayout::featuresThenTime;
    std::shared_ptr<ScriptedModelLog> log{};
    // Steps U of a [1, 640, U] projection: the last holds the token and the step count, every
    // earlier one -1 and 0, so that reading another step shows.
    int steps = 1;
    // Outputs neither declared nor returned.
    std::set<std::string> omittedOutputs{};
    // The outputs in half precision.
    bool float16 = false;
    // The names of the token inputs and of the projection, which the English streaming
    // transducer calls "token", "token_length" and "decoder_out".
    std::string tokenInput = "targets";
    std::string tokenLengthInput = "target_length";
    std::string projectionOutput = "decoder";
};

// "targets", "target_length", "h_in" and "c_in" to "decoder", "h_out" and "c_out".
ProgrammaticModel scriptedPredictionNetworkModel(PredictionNetworkOptions options = {});

struct JointModelOptions {
    int hiddenSize = 1024;
    // Declares and returns "top_k_ids" and "top_k_logits" (the answers' lists, [1, 1, K]).
    bool topK = true;
    std::shared_ptr<ScriptedModelLog> log{};
    // Declares and returns "token_id" alone, as the end-of-utterance joint does.
    bool tokenOnly = false;
    // Outputs neither declared nor returned.
    std::set<std::string> omittedOutputs{};
    // With a count of classes: declares and returns "logits" [1, 1, 1, classes] alone, 0 for
    // every class but the answer's token, 1, as the English streaming transducer's joint does;
    // its inputs are then "encoder" and "decoder".
    int logitsClasses = 0;
};

MLModelDescription jointModelDescription(int hiddenSize, bool topK);

// What the joint model's inputs say, decoded from the fixture's frame and projection encodings.
JointQuery jointQuery(const MLFeatureProvider& input, int callIndex);

// "encoder_step" and "decoder_step" to the script's decision.
ProgrammaticModel scriptedJointModel(JointScript script, JointModelOptions options = {});

// The prediction network and joint in one model, as the ONNX exports have them:
// "encoder_outputs", "targets", "target_length", "input_states_1" and "input_states_2" to
// "outputs" (the logits of `blankId` + 1 tokens, then of 5 durations), "prednet_lengths",
// "output_states_1" and "output_states_2". It reads the last token and the states as the
// scripted prediction network does, and answers the joint script as logits: the answer's
// token with the softmax probability of the answer, its duration bin the best duration.
ProgrammaticModel scriptedFusedDecoderJointModel(JointScript script, int blankId,
                                                 JointModelOptions options = {});

// The end-of-utterance transducer's fused prediction and joint network: "targets", "h_in",
// "c_in" and "encoder_step" to "token_id" (the script's token), "h_out" and "c_out" (as the
// prediction network advances them with the targets). Its state has one layer.
ProgrammaticModel scriptedFusedDecisionModel(JointScript script, JointModelOptions options = {});

// The English streaming transducer's fused "decoder_joint": "token", "token_length", "h_in",
// "c_in" (`layers` layers) and "encoder" to "logits" (as the logits joint gives them), "h_out"
// and "c_out".
ProgrammaticModel scriptedFusedLogitsModel(JointScript script, int layers,
                                           JointModelOptions options = {});

// Registers the model under `name` and loads it through a compiled-model folder of that name
// inside `folder`, as models are loaded from disk.
std::shared_ptr<platform::ml::MLModel> loadProgrammaticModel(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             ProgrammaticModel model);

}  // namespace testsupport::parakeet
