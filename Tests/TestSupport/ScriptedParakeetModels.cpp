/*
 * Builds scripted models whose outputs carry readable facts, such as frame number, loudness, last
 * token and step count, where a trained model would give learned features. Audio goes through
 * hopLevels and frameLevels into encoder frames. The prediction builders turn a token and a state
 * into a projection and the next state. The joint builders decode those tensors back into a
 * JointQuery, hand it to a JointScript and wrap the answer as tensors. The writing and the
 * decoding side share fixed feature positions, so a change to one needs the same change to the
 * other. The models keep no recurrent state between calls, only a call counter and an optional
 * shared log.
 */
#include "TestSupport/ScriptedParakeetModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "TestSupport/OmittedOutputs.h"

namespace testsupport::parakeet {

// The returned script owns the map and the fallback, so it can outlive the caller's copies. It
// remembers nothing between calls: asking about frame 7 twice gives the same answer twice, which
// matters when a decoder stays on a frame to emit several tokens.
JointScript answersByFrame(std::map<int, JointAnswer> byFrame, JointAnswer otherwise) {
    return [byFrame = std::move(byFrame), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = byFrame.find(q.frame);
        return found == byFrame.end() ? otherwise : found->second;
    };
}

// Keying on the last token as well lets one frame give a run of answers. With {5, blank} mapped to
// token 3 and {5, 3} mapped to blank, frame 5 emits token 3 and then gives blank once the decoder
// has advanced with 3.
JointScript answersByFrameAndLastToken(std::map<std::pair<int, int>, JointAnswer> answers,
                                       JointAnswer otherwise) {
    return [answers = std::move(answers), otherwise = std::move(otherwise)](const JointQuery& q) {
        const auto found = answers.find({q.frame, q.lastToken});
        return found == answers.end() ? otherwise : found->second;
    };
}

JointScript answersInSequence(std::vector<JointAnswer> sequence, JointAnswer otherwise) {
    return [sequence = std::move(sequence), otherwise = std::move(otherwise)](const JointQuery& q) {
        // The position comes from the query, not from a counter in the script, so a script given
        // to two models starts at the first answer in each. With two answers in the list, call
        // indexes 0 and 1 use them and index 2 onwards gets the fallback. An empty list gives the
        // fallback from the first call.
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

// The feature must be present and hold an array, because the optional value is dereferenced
// without a test. Where a name may be absent, check has_value first, as jointQuery does.
std::shared_ptr<MLMultiArray> inputArray(const MLFeatureProvider& input, const std::string& name) {
    return input.featureValue(name)->multiArrayValue();
}

// Only element 0 is written, so the shape should have exactly one element. The joint outputs pass
// {1, 1, 1} to get the rank they declare.
std::shared_ptr<MLMultiArray> scalarInt32(std::int64_t value, MLShape shape) {
    auto array = MLMultiArray::make(std::move(shape), MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

// Adding divisor - 1 before the truncating division rounds up: 9 / 8 becomes 16 / 8 = 2, while 8 /
// 8 becomes 15 / 8 = 1. It holds for a value of zero or more and a positive divisor; zero gives 0.
int ceilDivide(std::int64_t value, std::int64_t divisor) {
    return static_cast<int>((value + divisor - 1) / divisor);
}

// The extra frame means that even 0 samples give 1 mel frame, and so 1 encoder frame. 1600 samples
// give 11 mel frames, and the longest window, 240000 samples, gives 1501.
int melFrames(std::int64_t samples) {
    return static_cast<int>(samples / samplesPerMelHop) + 1;
}

// A last group of fewer than 8 mel frames still gets an encoder frame: 1501 mel frames give 188,
// where plain division would give 187.
int encoderFrames(std::int64_t melFrameCount) {
    return ceilDivide(melFrameCount, melHopsPerEncoderFrame);
}

// Every frame is filled in, including those from validFrames on, so a decoder that reads past the
// valid end shows up in the log as a frame number that is too high. The valid count is repeated in
// each frame because the joint model is given one frame at a time and could not learn it
// otherwise.
std::shared_ptr<MLMultiArray> scriptedEncoderOutput(int hiddenSize, int frames, int validFrames,
                                                    FeatureLayout layout,
                                                    const std::vector<float>& levels, int window) {
    const MLShape shape = layout == FeatureLayout::featuresThenTime
                              ? MLShape{1, hiddenSize, frames}
                              : MLShape{1, frames, hiddenSize};
    auto output = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    for (int t = 0; t < frames; ++t) {
        const float features[4] = {static_cast<float>(t), static_cast<float>(validFrames),
                                   static_cast<std::size_t>(t) < levels.size() ? levels[t] : 0.0f,
                                   static_cast<float>(window)};
        // A hidden size below 4 keeps only the features that fit. The query decoders read elements
        // 0 to 2 unconditionally, so a model feeding them needs a hidden size of at least 3.
        for (int h = 0; h < std::min(hiddenSize, 4); ++h) {
            // The index order follows the layout while the values stay the same, so feature h of
            // frame t can be found in either layout.
            const MLShape index =
                layout == FeatureLayout::featuresThenTime ? MLShape{0, h, t} : MLShape{0, t, h};
            output->setValue(index, features[h]);
        }
    }
    return output;
}

std::vector<float> hopLevels(const MLMultiArray& samples, std::int64_t length, int hopCount) {
    std::vector<float> levels(static_cast<std::size_t>(hopCount), 0.0f);
    // Samples past the stated length count as silence even if the array holds something there, so
    // padding cannot raise a level. A length beyond the array is cut to the array's size.
    const std::int64_t usable = std::min(length, samples.count());
    for (int hop = 0; hop < hopCount; ++hop) {
        const std::int64_t begin = std::int64_t{hop} * samplesPerMelHop;
        const std::int64_t end = std::min(begin + samplesPerMelHop, usable);
        double sum = 0;
        for (std::int64_t i = begin; i < end; ++i) {
            sum += std::fabs(samples.value(i));
        }
        // The sum is divided by the full hop of 160 even when fewer samples remain, so a partial
        // hop reads quieter: 80 samples of 0.5 sum to 40 and give 0.25. A hop that starts at or
        // after the usable end gives 0.
        levels[static_cast<std::size_t>(hop)] =
            end > begin ? static_cast<float>(sum / samplesPerMelHop) : 0.0f;
    }
    return levels;
}

// Takes the loudest hop of each group of 8, so one loud hop marks its frame: hops 0 to 7 go to
// frame 0 and hop 8 to frame 1. The frame count must be at least encoderFrames of the hop count,
// because the index into the result is not checked.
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
    // The batch size is pinned to 1 and the sample count may run from 1 to the window maximum, so
    // callers can pass short audio without padding it to the default shape.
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
                // The mel array is sized by the whole input while mel_length follows audio_length.
                // With 1600 samples and a length of 800, mel has 11 frames, mel_length is 6, and
                // hops 0 to 4 carry the levels of the audio.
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
            // The output length comes from the mel array and the valid count from mel_length, so
            // padding stays visible: 11 mel frames with a mel_length of 6 give 2 encoder frames,
            // of which 1 is valid.
            const int frames = encoderFrames(melCount);
            const int valid = encoderFrames(melLength);
            return MLFeatureDictionary{
                {"encoder", MLFeatureValue::fromMultiArray(scriptedEncoderOutput(
                                hiddenSize, frames, valid, layout, frameLevels(hops, frames)))},
                {"encoder_length", MLFeatureValue::fromMultiArray(scalarInt32(valid))},
            };
        }};
}

// Chains the helpers that the separate preprocessor and encoder use, so the same audio gives the
// same frames, levels and valid count by either route. The layout is fixed to features first.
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

namespace {

MLFeatureDescription arrayOf(const std::string& name, bool float16, MLShape shape) {
    return MLFeatureDescription::multiArray(
        name, float16 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32,
        std::move(shape));
}

// The recurrent state after the prediction network took `token`: "h_out" is "h_in" plus 1
// everywhere, "c_out" holds the token.
std::pair<std::shared_ptr<MLMultiArray>, std::shared_ptr<MLMultiArray>> advancedState(
    int token, const MLMultiArray& hiddenIn, const MLShape& stateShape, bool float16) {
    // Half precision holds whole numbers exactly only up to 2048, so with float16 set a larger
    // token id may read back as a neighbouring value.
    const auto type = float16 ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32;
    auto hiddenOut = MLMultiArray::make(stateShape, type);
    auto cellOut = MLMultiArray::make(stateShape, type);
    // The loop runs over the output's size, so the incoming state needs at least as many elements
    // as stateShape.
    for (std::int64_t i = 0; i < hiddenOut->count(); ++i) {
        hiddenOut->setValue(i, hiddenIn.value(i) + 1);
        cellOut->setValue(i, token);
    }
    return {hiddenOut, cellOut};
}

// What a fused prediction and joint network is asked: the frame's features, the token it is
// given and the steps of the state it is given.
JointQuery fusedQuery(const MLFeatureProvider& input, const std::string& tokenInput,
                      const std::string& encoderInput, int callIndex) {
    // The step count is that of the state before this token, so the first call from a zeroed state
    // reports 0. The split prediction network reports 1 at the same point, because its projection
    // counts the token just taken. A script that tests predictionSteps must allow for this.
    const auto frame = inputArray(input, encoderInput);
    return {
        .frame = static_cast<int>(frame->value(0)),
        .validFrames = static_cast<int>(frame->value(1)),
        .level = static_cast<float>(frame->value(2)),
        .lastToken = static_cast<int>(inputArray(input, tokenInput)->value(0)),
        .predictionSteps = static_cast<int>(inputArray(input, "h_in")->value(0)),
        .callIndex = callIndex,
        .window = frame->count() > 3 ? static_cast<int>(frame->value(3)) : 0,
    };
}

}  // namespace

ProgrammaticModel scriptedPredictionNetworkModel(PredictionNetworkOptions options) {
    const MLShape stateShape = {options.decoderLayers, 1, predictionWidth};
    // A count of zero or less still gives one step, so there is a last step to hold the token.
    // Only the features-first shape has room for more than one.
    const int steps = std::max(options.steps, 1);
    const MLShape projectionShape = options.projectionLayout == FeatureLayout::featuresThenTime
                                        ? MLShape{1, predictionWidth, steps}
                                        : MLShape{1, 1, predictionWidth};
    const bool half = options.float16;
    return {
        MLModelDescription::withFeatures(
            {intArray(options.tokenInput, {1, 1}), intArray(options.tokenLengthInput, {1}),
             floatArray("h_in", stateShape), floatArray("c_in", stateShape)},
            declaredExcept({arrayOf(options.projectionOutput, half, projectionShape),
                            arrayOf("h_out", half, stateShape), arrayOf("c_out", half, stateShape)},
                           options.omittedOutputs)),
        [stateShape, projectionShape, steps, half, options](const MLFeatureProvider& input,
                                                            platform::ml::MLState*) {
            const int token = static_cast<int>(inputArray(input, options.tokenInput)->value(0));
            const auto& log = options.log;
            const auto hiddenIn = inputArray(input, "h_in");
            if (log) {
                log->recordPrediction(token);
            }
            auto projection =
                MLMultiArray::make(projectionShape, half ? MLMultiArrayDataType::float16
                                                         : MLMultiArrayDataType::float32);
            // The axis order is read back from the shape. With 3 steps, token 42 and a zeroed
            // state, steps 0 and 1 hold -1 and 0, and step 2 holds 42 and 1.
            const bool stepsLast = projectionShape[2] == steps;
            for (int step = 0; step < steps; ++step) {
                const bool last = step == steps - 1;
                const auto at = [&](int feature) {
                    return stepsLast ? MLShape{0, feature, step} : MLShape{0, step, feature};
                };
                projection->setValue(at(0), last ? token : -1);
                projection->setValue(at(1), last ? hiddenIn->value(0) + 1 : 0);
            }
            auto [hiddenOut, cellOut] = advancedState(token, *hiddenIn, stateShape, half);
            // The same omitted set trims the description above and the answer here, so the model
            // does not declare an output that it then fails to return.
            return answeredExcept(
                MLFeatureDictionary{
                    {options.projectionOutput, MLFeatureValue::fromMultiArray(projection)},
                    {"h_out", MLFeatureValue::fromMultiArray(hiddenOut)},
                    {"c_out", MLFeatureValue::fromMultiArray(cellOut)},
                },
                options.omittedOutputs);
        }};
}

MLModelDescription jointModelDescription(int hiddenSize, bool topK) {
    std::vector<MLFeatureDescription> outputs = {intArray("token_id", {1, 1, 1}),
                                                 floatArray("token_prob", {1, 1, 1}),
                                                 intArray("duration", {1, 1, 1})};
    // The top-k outputs are declared without a shape because their length is that of the answer's
    // lists and can change from call to call.
    if (topK) {
        outputs.push_back(intArray("top_k_ids"));
        outputs.push_back(floatArray("top_k_logits"));
    }
    return MLModelDescription::withFeatures({floatArray("encoder_step", {1, hiddenSize, 1}),
                                             floatArray("decoder_step", {1, predictionWidth, 1})},
                                            std::move(outputs));
}

JointQuery jointQuery(const MLFeatureProvider& input, int callIndex) {
    // One decoder serves both joint models: the presence of "encoder_step" selects the step names,
    // otherwise the pair "encoder" and "decoder" is read. The two inputs must therefore be renamed
    // together.
    const bool stepNames = input.featureValue("encoder_step").has_value();
    const auto frame = inputArray(input, stepNames ? "encoder_step" : "encoder");
    const auto projection = inputArray(input, stepNames ? "decoder_step" : "decoder");
    return {
        .frame = static_cast<int>(frame->value(0)),
        .validFrames = static_cast<int>(frame->value(1)),
        .level = static_cast<float>(frame->value(2)),
        .lastToken = static_cast<int>(projection->value(0)),
        .predictionSteps = static_cast<int>(projection->value(1)),
        .callIndex = callIndex,
        .window = frame->count() > 3 ? static_cast<int>(frame->value(3)) : 0,
    };
}

namespace {

// "logits" [1, 1, 1, classes]: 1 for the token, 0 elsewhere.
std::shared_ptr<MLMultiArray> logitsFor(int token, int classes) {
    auto logits = MLMultiArray::make({1, 1, 1, classes}, MLMultiArrayDataType::float32);
    // A token outside the row marks no class, which keeps the raw write below within the array.
    if (token >= 0 && token < classes) {
        logits->data<float>()[token] = 1.0f;
    }
    return logits;
}

ProgrammaticModel scriptedLogitsJointModel(JointScript script, JointModelOptions options) {
    // The counter sits behind a shared pointer so that the handler can advance it without being
    // mutable and its copies go on counting together. fetch_add returns the old value, so the
    // first call has index 0. Under concurrent calls the indexes stay distinct, but the log may
    // hold the queries in another order.
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(
            {floatArray("encoder", {1, options.hiddenSize, 1}),
             floatArray("decoder", {1, predictionWidth, 1})},
            declaredExcept({floatArray("logits", {1, 1, 1, options.logitsClasses})},
                           options.omittedOutputs)),
        [script = std::move(script), calls, options](const MLFeatureProvider& input,
                                                     platform::ml::MLState*) {
            const JointQuery query = jointQuery(input, calls->fetch_add(1));
            if (options.log) {
                options.log->recordJoint(query);
            }
            return answeredExcept(
                MLFeatureDictionary{{"logits", MLFeatureValue::fromMultiArray(logitsFor(
                                                   script(query).token, options.logitsClasses))}},
                options.omittedOutputs);
        }};
}

}  // namespace

ProgrammaticModel scriptedJointModel(JointScript script, JointModelOptions options) {
    // A class count takes precedence over topK and tokenOnly, which the logits model does not look
    // at. Of the script's answer it uses the token alone.
    if (options.logitsClasses > 0) {
        return scriptedLogitsJointModel(std::move(script), std::move(options));
    }
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto description =
        jointModelDescription(options.hiddenSize, options.topK && !options.tokenOnly);
    // The description is trimmed by the same two rules the handler follows: omitted names go, and
    // tokenOnly leaves just "token_id". tokenOnly also overrides topK, which is on by default.
    std::erase_if(description.outputDescriptionsByName, [&](const auto& output) {
        return options.omittedOutputs.contains(output.first) ||
               (options.tokenOnly && output.first != "token_id");
    });
    return {
        std::move(description),
        [script = std::move(script), calls, topK = options.topK, tokenOnly = options.tokenOnly,
         omitted = options.omittedOutputs,
         log = options.log](const MLFeatureProvider& input, platform::ml::MLState*) {
            // The query is logged before the script runs, so a script that throws still leaves the
            // question it was asked in the log.
            const JointQuery query = jointQuery(input, calls->fetch_add(1));
            if (log) {
                log->recordJoint(query);
            }
            const JointAnswer answer = script(query);
            MLFeatureDictionary outputs = {
                {"token_id", MLFeatureValue::fromMultiArray(scalarInt32(answer.token, {1, 1, 1}))},
            };
            if (tokenOnly) {
                return answeredExcept(std::move(outputs), omitted);
            }
            auto probability = MLMultiArray::make({1, 1, 1}, MLMultiArrayDataType::float32);
            probability->data<float>()[0] = answer.probability;
            outputs.emplace("token_prob", MLFeatureValue::fromMultiArray(probability));
            outputs.emplace("duration", MLFeatureValue::fromMultiArray(
                                            scalarInt32(answer.duration, {1, 1, 1})));
            if (topK) {
                const auto k = static_cast<std::int64_t>(answer.topKIds.size());
                auto ids = MLMultiArray::make({1, 1, k}, MLMultiArrayDataType::int32);
                // Each array takes its length from its own list, so a script can return ids and
                // logits of different lengths. An answer without lists asks for arrays of shape
                // [1, 1, 0].
                auto logits =
                    MLMultiArray::make({1, 1, static_cast<std::int64_t>(answer.topKLogits.size())},
                                       MLMultiArrayDataType::float32);
                std::copy(answer.topKIds.begin(), answer.topKIds.end(), ids->data<std::int32_t>());
                std::copy(answer.topKLogits.begin(), answer.topKLogits.end(),
                          logits->data<float>());
                outputs.emplace("top_k_ids", MLFeatureValue::fromMultiArray(ids));
                outputs.emplace("top_k_logits", MLFeatureValue::fromMultiArray(logits));
            }
            return answeredExcept(std::move(outputs), omitted);
        }};
}

// The token range is 0 to blankId, with blank last, and the duration bins follow in the same row:
// a blankId of 1024 gives 1025 token scores and a row of 1030. Of the options only hiddenSize and
// log are read. Calls are logged as joint queries alone, so look for the tokens in lastToken, not
// in predictionTokens.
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
            // With blankId 4 and probability 0.9, the other 4 tokens get 0.025 each, so a softmax
            // over the 5 token scores gives 0.9 back. The floor matters at probability 1, where
            // the rest would be 0 and its logarithm minus infinity; it gives about -69 instead.
            const double rest =
                std::max((1.0 - answer.probability) / static_cast<double>(tokens - 1), 1e-30);
            std::fill(row, row + tokens, static_cast<float>(std::log(rest)));
            // The token and the duration index the row directly, so a script must answer a token
            // from 0 to blankId, a duration bin from 0 to 4 and a probability above 0.
            row[answer.token] = static_cast<float>(std::log(answer.probability));
            // The duration scores are not probabilities. Softmax the token part by itself, since
            // including these elements would lower the token's probability.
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

ProgrammaticModel scriptedFusedDecisionModel(JointScript script, JointModelOptions options) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    const MLShape stateShape = {1, 1, predictionWidth};
    return {MLModelDescription::withFeatures(
                {intArray("targets", {1, 1}), floatArray("h_in", stateShape),
                 floatArray("c_in", stateShape),
                 floatArray("encoder_step", {1, options.hiddenSize, 1})},
                declaredExcept({intArray("token_id", {1, 1, 1}), floatArray("h_out", stateShape),
                                floatArray("c_out", stateShape)},
                               options.omittedOutputs)),
            [script = std::move(script), calls, stateShape, omitted = options.omittedOutputs,
             log = options.log](const MLFeatureProvider& input, platform::ml::MLState*) {
                const JointQuery query =
                    fusedQuery(input, "targets", "encoder_step", calls->fetch_add(1));
                const int token = query.lastToken;
                const auto hiddenIn = inputArray(input, "h_in");
                if (log) {
                    // One call does both jobs, so it is logged once as a prediction and once as a
                    // joint query, and the two lists grow together.
                    log->recordPrediction(token);
                    log->recordJoint(query);
                }
                const JointAnswer answer = script(query);
                // The advanced state is returned whatever the script answers, blank included.
                // Whether to keep it or go on with the old state is the caller's decision, and a
                // wrong choice shows in the next query's predictionSteps.
                auto [hiddenOut, cellOut] = advancedState(token, *hiddenIn, stateShape, false);
                return answeredExcept(
                    MLFeatureDictionary{
                        {"token_id",
                         MLFeatureValue::fromMultiArray(scalarInt32(answer.token, {1, 1, 1}))},
                        {"h_out", MLFeatureValue::fromMultiArray(hiddenOut)},
                        {"c_out", MLFeatureValue::fromMultiArray(cellOut)},
                    },
                    omitted);
            }};
}

// The state depth comes from `layers` and the row width from logitsClasses. That option defaults
// to 0, which leaves no room for any token, so callers need to set it.
ProgrammaticModel scriptedFusedLogitsModel(JointScript script, int layers,
                                           JointModelOptions options) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    const MLShape stateShape = {layers, 1, predictionWidth};
    return {MLModelDescription::withFeatures(
                {intArray("token", {1, 1}), intArray("token_length", {1}),
                 floatArray("h_in", stateShape), floatArray("c_in", stateShape),
                 floatArray("encoder", {1, options.hiddenSize, 1})},
                declaredExcept({floatArray("logits", {1, 1, 1, options.logitsClasses}),
                                floatArray("h_out", stateShape), floatArray("c_out", stateShape)},
                               options.omittedOutputs)),
            [script = std::move(script), calls, stateShape, options](const MLFeatureProvider& input,
                                                                     platform::ml::MLState*) {
                const JointQuery query = fusedQuery(input, "token", "encoder", calls->fetch_add(1));
                const int token = query.lastToken;
                const auto hiddenIn = inputArray(input, "h_in");
                if (options.log) {
                    options.log->recordPrediction(token);
                    options.log->recordJoint(query);
                }
                auto [hiddenOut, cellOut] = advancedState(token, *hiddenIn, stateShape, false);
                return answeredExcept(
                    MLFeatureDictionary{
                        {"logits", MLFeatureValue::fromMultiArray(
                                       logitsFor(script(query).token, options.logitsClasses))},
                        {"h_out", MLFeatureValue::fromMultiArray(hiddenOut)},
                        {"c_out", MLFeatureValue::fromMultiArray(cellOut)},
                    },
                    options.omittedOutputs);
            }};
}

std::shared_ptr<platform::ml::MLModel> loadProgrammaticModel(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             ProgrammaticModel model) {
    // The model is registered and its folder written before the load, which is given only the path
    // and has to get from there to the registered handler by name. The name also becomes the
    // folder's file name, so it should be usable as one.
    platform::ml::registerProgrammaticModel(name, std::move(model));
    const auto modelFolder = folder / (name + ".mlmodelc");
    platform::ml::writeProgrammaticModelFolder(modelFolder, name);
    return platform::ml::MLModel::load(modelFolder);
}

}  // namespace testsupport::parakeet
