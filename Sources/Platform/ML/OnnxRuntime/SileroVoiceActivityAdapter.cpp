/*
 * Wraps a loaded window model in a model that takes a whole chunk at a time. WindowedModel checks
 * the wrapped model's tensors once, when it is made, and publishes its own description; each
 * evaluate then joins the two state arrays into one, feeds it through the windows in turn and
 * splits the last state again. Nothing is remembered between calls, so a caller following a stream
 * must pass the returned states into the next chunk.
 */
#include "Platform/ML/OnnxRuntime/SileroVoiceActivityAdapter.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayCopy.h"

namespace platform::ml {

namespace {

using namespace sileroVoiceActivity;
using Type = MLMultiArrayDataType;

// 64 + 8 * 512 = 4160 samples: the context is stored once, because each later window finds its own
// context at the end of the window before it.
constexpr std::int64_t chunkInputLength = contextLength + windowsPerChunk * windowLength;

// One tensor of the window model: its name and what it must be.
struct WindowTensor {
    const char* name;
    // A multiArray entry also demands float32 elements, which requireTensors checks.
    MLFeatureType type;
};

// Stops at the first tensor that is missing or does not fit, and names it. Shapes are not compared
// here; evaluate checks the ones it relies on as results arrive.
void requireTensors(const MLModel& model, const std::map<std::string, MLFeatureDescription>& side,
                    std::initializer_list<WindowTensor> tensors, const std::string& role) {
    for (const auto& tensor : tensors) {
        const auto found = side.find(tensor.name);
        // The end test has to come first, as the later terms read through the iterator. A scalar
        // entry needs only the matching type, so an "sr" described as a multi-array of one element
        // is turned down.
        const bool fits = found != side.end() && found->second.type == tensor.type &&
                          (tensor.type != MLFeatureType::multiArray ||
                           (found->second.multiArrayConstraint &&
                            found->second.multiArrayConstraint->dataType == Type::float32));
        if (!fits) {
            const std::string expected =
                tensor.type == MLFeatureType::multiArray ? "float32 tensor" : "int64 number";
            throw MLModelError::modelLoadFailed(
                model.location(), "not a Silero voice-activity model: it has no " + role + " '" +
                                      tensor.name + "' (" + expected + ")");
        }
    }
}

// A row of a [2, 1, 128] state as a [1, 128] array over the same storage.
std::shared_ptr<MLMultiArray> stateRow(MLMultiArray& state, std::int64_t row) {
    // The strides are taken from the array, so a state that is not packed works too. For a packed
    // one they are {128, 128, 1}: row 1 starts at element 128 and gets strides {128, 1}.
    const auto& strides = state.strides();
    return MLMultiArray::view(state, row * strides[0], {1, stateLength}, {strides[1], strides[2]});
}

class WindowedModel final : public MLModelImplementation {
  public:
    explicit WindowedModel(std::shared_ptr<MLModel> windowModel)
        : windowModel_(std::move(windowModel)) {
        const auto& window = windowModel_->description();
        requireTensors(*windowModel_, window.inputDescriptionsByName,
                       {{"input", MLFeatureType::multiArray},
                        {"state", MLFeatureType::multiArray},
                        {"sr", MLFeatureType::int64}},
                       "input");
        requireTensors(
            *windowModel_, window.outputDescriptionsByName,
            {{"output", MLFeatureType::multiArray}, {"stateN", MLFeatureType::multiArray}},
            "output");
        description_ = MLModelDescription::withFeatures(
            {
                MLFeatureDescription::multiArray("audio_input", Type::float32,
                                                 {1, chunkInputLength}),
                MLFeatureDescription::multiArray("hidden_state", Type::float32, {1, stateLength}),
                MLFeatureDescription::multiArray("cell_state", Type::float32, {1, stateLength}),
            },
            {
                MLFeatureDescription::multiArray("vad_output", Type::float32, {1, 1}),
                MLFeatureDescription::multiArray("new_hidden_state", Type::float32,
                                                 {1, stateLength}),
                MLFeatureDescription::multiArray("new_cell_state", Type::float32, {1, stateLength}),
            });
    }

    const MLModelDescription& description() const override { return description_; }

    // The MLState argument is ignored, because the recurrent state travels as ordinary input and
    // output features. The inputs are read without a check, so all three must be present as the
    // description gives them.
    MLFeatureDictionary evaluate(const MLFeatureProvider& input, MLState*) const override {
        auto audio = input.featureValue("audio_input")->multiArrayValue();
        // The two rows are written through views, so the copies land directly in the array that
        // the first window receives.
        auto state = MLMultiArray::make({2, 1, stateLength}, Type::float32);
        copyMultiArrayElements(*input.featureValue("hidden_state")->multiArrayValue(),
                               *stateRow(*state, 0));
        copyMultiArrayElements(*input.featureValue("cell_state")->multiArrayValue(),
                               *stateRow(*state, 1));

        const auto sampleStride = audio->strides()[1];
        // Lower than any probability, so the first window's value replaces it.
        float highest = -std::numeric_limits<float>::infinity();
        // Windows start 512 samples apart but span 576. Window 1 covers samples 512 to 1087, and
        // its first 64 are the last 64 of window 0; window 7 covers 3584 to 4159, the exact end of
        // the chunk.
        for (std::int64_t window = 0; window < windowsPerChunk; ++window) {
            // The window's samples and the 64 before them lie side by side in the chunk input.
            // Its first axis has one entry, so a packed chunk makes a packed window.
            const auto samples = MLMultiArray::view(
                *audio, window * windowLength * sampleStride, {1, contextLength + windowLength},
                {(contextLength + windowLength) * sampleStride, sampleStride});
            const auto outputs = windowModel_->prediction(MLDictionaryFeatureProvider({
                {"input", MLFeatureValue::fromMultiArray(samples)},
                {"state", MLFeatureValue::fromMultiArray(state)},
                {"sr", MLFeatureValue::fromInt64(sampleRate)},
            }));
            const auto& output = outputs->featureValue("output")->multiArrayValue();
            // Must precede value(0), which needs at least one element.
            if (output->count() < 1) {
                throw MLModelError::invalidOutput("output", "it holds no probability");
            }
            const auto probability = static_cast<float>(output->value(0));
            // std::max alone would lose a NaN, since comparing with one is false: max(0.2, NaN)
            // gives 0.2. Testing both sides also keeps an earlier NaN, so 0.2, NaN, 0.9 ends as
            // NaN.
            highest = std::isnan(probability) || std::isnan(highest)
                          ? std::numeric_limits<float>::quiet_NaN()
                          : std::max(highest, probability);
            // From here on `state` is the window model's own output array, no longer the one
            // filled above.
            state = outputs->featureValue("stateN")->multiArrayValue();
            // Checked after each window, because the next pass feeds this array back in and
            // stateRow reads three strides and two rows of 128 from it.
            if (state->shape() != MLShape{2, 1, stateLength}) {
                throw MLModelError::invalidOutput("stateN", "it is not of shape [2, 1, 128]");
            }
        }

        auto probability = MLMultiArray::make({1, 1}, Type::float32);
        probability->data<float>()[0] = highest;
        // The rows are copied out so that the results are two packed arrays of their own, not
        // views into one output of the window model.
        return {
            {"vad_output", MLFeatureValue::fromMultiArray(std::move(probability))},
            {"new_hidden_state",
             MLFeatureValue::fromMultiArray(contiguousCopy(*stateRow(*state, 0)))},
            {"new_cell_state",
             MLFeatureValue::fromMultiArray(contiguousCopy(*stateRow(*state, 1)))},
        };
    }

  private:
    // Shared ownership keeps the window model alive as long as the adapter needs it.
    std::shared_ptr<MLModel> windowModel_;
    MLModelDescription description_;
};

}  // namespace

std::shared_ptr<MLModel> adaptSileroVoiceActivityModel(std::shared_ptr<MLModel> windowModel) {
    // Both are copied out before windowModel is moved into the adapter, after which the pointer is
    // empty.
    auto configuration = windowModel->configuration();
    auto location = windowModel->location();
    return std::make_shared<MLModel>(std::make_shared<WindowedModel>(std::move(windowModel)),
                                     std::move(configuration), std::move(location));
}

std::shared_ptr<MLModel> loadSileroVoiceActivityAdapter(const std::filesystem::path& path,
                                                        const MLModelConfiguration& configuration) {
    // The path goes through the general loader, so an unsuitable model is loaded in full before
    // its tensors are checked.
    return adaptSileroVoiceActivityModel(MLModel::load(path, configuration));
}

}  // namespace platform::ml
