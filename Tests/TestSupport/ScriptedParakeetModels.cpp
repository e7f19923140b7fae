#include "TestSupport/ScriptedParakeetModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace testsupport::parakeet {

JointScript answersByFrame(std::map<int, JointAnswer> byFrame, JointAnswer otherwise) {
    return [byFrame = std::move(byFrame), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = byFrame.find(q.frame);
        return found == byFrame.end() ? otherwise : found->second;
    };
}

JointScript answersByFrameAndLastToken(std::map<std::pair<int, int>, JointAnswer> answers,
                                       JointAnswer otherwise) {
    return [answers = std::move(answers), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = answers.find({q.frame, q.lastToken});
        return found == answers.end() ? otherwise : found->second;
    };
}

JointScript answersInSequence(std::vector<JointAnswer> sequence, JointAnswer otherwise) {
    return [sequence = std::move(sequence), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto index = static_cast<std::size_t>(q.callIndex);
        return index < sequence.size() ? sequence[index] : otherwise;
    };
}

MLFeatureDescription floatArray(const std::string& name, MLShape shape) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
}

MLFeatureDescription intArray(const std::string& name, MLShape shape) {
    return MLFeatureDescription::multiArray(name, MLMultiArrayDataType::int32, std::move(shape));
}

std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input, const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

std::shared_ptr<MLMultiArray> scalarInt32(std::int64_t value, MLShape shape) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

int ceilDivide(std::int64_t value, std::int64_t divisor) {
    return static_cast<int>((value + divisor - 1) / divisor);
}

int melFrames(std::int64_t samples) {
    return static_cast<int>(samples / samplesPerMelHop) + 1;
}

int encoderFrames(std::int64_t melFrameCount) {
    return ceilDivide(melFrameCount, melHopsPerEncoderFrame);
}

std::shared_ptr<MLMultiArray> scriptedEncoderOutput(int hiddenSize, int frames, int validFrames,
                                                    FeatureLayout layout,
                                                    const std::vector<float>& levels) {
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

std::vector<float> hopLevels(const MLMultiArray& samples, std::int64_t length, int hopCount) {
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

std::vector<float> frameLevels(const std::vector<float>& hops, int frames) {
    std::vector<float> levels(static_cast<std::size_t>(frames), 0.0f);
    for (std::size_t hop = 0; hop < hops.size(); ++hop) {
        auto& level = levels[hop / melHopsPerEncoderFrame];
        level = std::max(level, hops[hop]);
    }
    return levels;
}

MLFeatureDescription audioSignalInput() {
    MLFeatureDescription description = floatArray("audio_signal", {1, maxWindowSamples});
    description.multiArrayConstraint->shapeConstraint = {
        .type = platform::ml::MLShapeConstraintType::range,
        .enumeratedShapes = {},
        .sizeRangeForDimension = {{1, 1}, {1, maxWindowSamples}},
    };
    return description;
}

ProgrammaticModel scriptedPreprocessorModel() {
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

ProgrammaticModel scriptedEncoderModel(int hiddenSize, FeatureLayout layout) {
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

ProgrammaticModel scriptedFusedPreprocessorModel(int hiddenSize) {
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

ProgrammaticModel scriptedPredictionNetworkModel(PredictionNetworkOptions options) {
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

MLModelDescription jointModelDescription(int hiddenSize, bool topK) {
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

JointQuery jointQuery(const MLFeatureProvider& input, int callIndex) {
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

ProgrammaticModel scriptedJointModel(JointScript script, JointModelOptions options) {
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

ProgrammaticModel scriptedFusedDecoderJointModel(JointScript script, int blankId,
                                                 JointModelOptions options) {
    const MLShape stateShape = {2, 1, predictionWidth};
    const std::int64_t tokens = blankId + 1;
    constexpr std::int64_t durations = 5;
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(
            {floatArray("encoder_outputs", {1, options.hiddenSize, 1}), intArray("targets", {1, 1}),
             intArray("target_length", {1}), floatArray("input_states_1", stateShape),
             floatArray("input_states_2", stateShape)},
            {floatArray("outputs", {1, 1, 1, tokens + durations}), intArray("prednet_lengths", {1}),
             floatArray("output_states_1", stateShape), floatArray("output_states_2", stateShape)}),
        [script = std::move(script), calls, stateShape, tokens, log = options.log](
            const MLFeatureProvider& input, platform::ml::MLState*) {
            const int token = static_cast<int>(inputArray(input, "targets")->value(0));
            const auto hiddenIn = inputArray(input, "input_states_1");
            const auto frame = inputArray(input, "encoder_outputs");
            const JointQuery query{
                .frame = static_cast<int>(frame->value(0)),
                .validFrames = static_cast<int>(frame->value(1)),
                .level = static_cast<float>(frame->value(2)),
                .lastToken = token,
                .predictionSteps = static_cast<int>(hiddenIn->value(0) + 1),
                .callIndex = calls->fetch_add(1),
            };
            if (log) {
                log->recordJoint(query);
            }
            const JointAnswer answer = script(query);

            // Every other token shares what the answer's probability leaves.
            auto logits =
                MLMultiArray::make({1, 1, 1, tokens + durations}, MLMultiArrayDataType::float32);
            float* row = logits->data<float>();
            const double rest =
                std::max((1.0 - answer.probability) / static_cast<double>(tokens - 1), 1e-30);
            std::fill(row, row + tokens, static_cast<float>(std::log(rest)));
            row[answer.token] = static_cast<float>(std::log(answer.probability));
            row[tokens + answer.duration] = 1.0f;

            auto hiddenOut = MLMultiArray::make(stateShape, MLMultiArrayDataType::float32);
            auto cellOut = MLMultiArray::make(stateShape, MLMultiArrayDataType::float32);
            for (std::int64_t i = 0; i < hiddenOut->count(); ++i) {
                hiddenOut->data<float>()[i] = static_cast<float>(hiddenIn->value(i) + 1);
                cellOut->data<float>()[i] = static_cast<float>(token);
            }
            return MLFeatureDictionary{
                {"outputs", MLFeatureValue::fromMultiArray(logits)},
                {"prednet_lengths", MLFeatureValue::fromMultiArray(scalarInt32(1))},
                {"output_states_1", MLFeatureValue::fromMultiArray(hiddenOut)},
                {"output_states_2", MLFeatureValue::fromMultiArray(cellOut)},
            };
        }};
}

std::shared_ptr<platform::ml::MLModel> loadProgrammaticModel(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             ProgrammaticModel model) {
    platform::ml::registerProgrammaticModel(name, std::move(model));
    const auto modelFolder = folder / (name + ".mlmodelc");
    platform::ml::writeProgrammaticModelFolder(modelFolder, name);
    return platform::ml::MLModel::load(modelFolder);
}

}  // namespace testsupport::parakeet
