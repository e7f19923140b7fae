/*
 * Simulates a stateful model by keeping one readable number per cache position, so a test can tell
 * from a "generate" answer which rows came before it. Row starts go from "prefill" into k_cache0,
 * are summed by "generate" and come out in its latent. The cache belongs to the state the caller
 * passes in, whereas the options, logs and script position live in one block that both functions
 * hold. Both entry points register the functions before writing the folder that names them; one
 * also loads the models, the other leaves that to a store.
 */
#include "SonavexTestSupport/PocketTtsStateStandIns.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace testsupport::pocket {

namespace {

namespace ml = platform::ml;
using ml::MLFeatureDescription;
using ml::MLMultiArrayDataType;

// The values of one position, 16 × 64 in the default state shape, and also the width of a
// conditioning row. With a stateShape whose last two dimensions multiply to something else, a slot
// no longer falls on the start of a position.
constexpr std::int64_t standInRowValues = 1024;

MLFeatureDescription standInArray(std::string name, ml::MLShape shape,
                                  MLMultiArrayDataType type = MLMultiArrayDataType::float32) {
    return MLFeatureDescription::multiArray(std::move(name), type, std::move(shape));
}

// Orders the states k_cache0, v_cache0, k_cache1 and so on. Both functions look up k_cache0, so
// the options need at least one layer.
std::vector<MLFeatureDescription> standInStates(const StateStandInOptions& options) {
    std::vector<MLFeatureDescription> states;
    for (std::int64_t i = 0; i < options.layers; ++i) {
        for (const char* stem : {"k_cache", "v_cache"}) {
            states.push_back(MLFeatureDescription::state(stem + std::to_string(i),
                                                         options.stateType, options.stateShape));
        }
    }
    return states;
}

// Reads element 0 only. The name must be a declared array input that the caller has supplied,
// since the lookup is dereferenced unchecked.
float standInInput(const ml::MLFeatureProvider& input, const std::string& name) {
    return static_cast<float>(input.featureValue(name)->multiArrayValue()->value(0));
}

// The storage of one position's first value in "k_cache0", or none past the cache.
std::optional<std::int64_t> standInSlot(const ml::MLMultiArray& keys, std::int64_t position) {
    // Position 3 starts at 3 × 1024 = 3072. The default cache has 512 × 1024 = 524,288 values, so
    // position 511 (523,264) is the last with a slot and 512 has none.
    const std::int64_t at = position * standInRowValues;
    if (position < 0 || at >= keys.count()) {
        return std::nullopt;
    }
    return at;
}

// The callback gets the flat element index and returns a double, which is stored in the array's
// own type.
ml::MLFeatureValue standInFilled(ml::MLShape shape, MLMultiArrayDataType type,
                                 const std::function<double(std::int64_t)>& valueAt) {
    auto array = ml::MLMultiArray::make(std::move(shape), type);
    for (std::int64_t i = 0; i < array->count(); ++i) {
        array->setValue(i, valueAt(i));
    }
    return ml::MLFeatureValue::fromMultiArray(array);
}

// What both functions share: the log, the script and the step within the chunk.
struct StandInShared {
    // Set before either function is built and only read afterwards, which is why it is read
    // without the mutex.
    StateStandInOptions options;
    // The logs are shared pointers of their own, so a test can hold them without holding this
    // block.
    std::shared_ptr<CallLog<StatePrefillCall>> prefillCalls =
        std::make_shared<CallLog<StatePrefillCall>>();
    std::shared_ptr<CallLog<StateGenerateCall>> generateCalls =
        std::make_shared<CallLog<StateGenerateCall>>();
    // Guards chunkStep and lastPosition, which calls to either function may touch from different
    // threads.
    std::mutex mutex;
    std::int64_t chunkStep = 0;
    // The successor of -2 is -1, which no position from 0 up equals, so the first "generate" takes
    // the restart branch.
    float lastPosition = -2.0F;
    // Atomic because it is incremented outside the mutex.
    std::atomic<std::int64_t> generateCount{0};
};

ml::ProgrammaticModel standInPrefill(std::shared_ptr<StandInShared> shared) {
    const auto& options = shared->options;
    std::vector<MLFeatureDescription> outputs;
    // The same flag decides the declaration here and the answer below, so the model never answers
    // an output it did not declare.
    if (options.newPosition) {
        outputs.push_back(standInArray("new_position", {1}));
    }
    auto description = ml::MLModelDescription::withFeatures(
        {standInArray("conditioning", {1, 256, standInRowValues}), standInArray("valid_len", {1}),
         standInArray("position", {1})},
        outputs, standInStates(options));
    auto function = [shared](const ml::MLFeatureProvider& input, ml::MLState* state) {
        const float rows = standInInput(input, "valid_len");
        const float position = standInInput(input, "position");
        const auto conditioning = input.featureValue("conditioning")->multiArrayValue();
        const auto keys = state->multiArray("k_cache0");
        StatePrefillCall call{rows, position, {}};
        // valid_len must not exceed the 256 rows of the conditioning input, as the loop reads the
        // start of each row counted, row 2 at element 2048.
        for (std::int64_t row = 0; row < static_cast<std::int64_t>(rows); ++row) {
            const double first = conditioning->value(row * standInRowValues);
            call.rowStarts.push_back(static_cast<float>(first));
            // A row past the cache's end is logged but not stored: two rows at position 511 of the
            // default cache store the first only.
            if (const auto slot = standInSlot(*keys, static_cast<std::int64_t>(position) + row)) {
                // The default cache is float16, so a value such as 2049, which that type cannot
                // hold, is stored rounded while the log keeps it as fed. Small whole numbers keep
                // checksums exact.
                keys->setValue(*slot, first);
            }
        }
        shared->prefillCalls->record(std::move(call));
        {
            const std::lock_guard lock(shared->mutex);
            // lastPosition is left alone, so this reset is what restarts the script when the next
            // "generate" happens to follow on from the old position.
            shared->chunkStep = 0;
        }
        ml::MLFeatureDictionary answer;
        if (shared->options.newPosition) {
            answer.emplace("new_position",
                           standInFilled({1}, MLMultiArrayDataType::float32, [&](std::int64_t) {
                               // Three rows at position 5 answer 8 with no bias.
                               return position + rows + shared->options.newPositionBias;
                           }));
        }
        return answer;
    };
    return {std::move(description), std::move(function)};
}

ml::ProgrammaticModel standInGenerate(std::shared_ptr<StandInShared> shared) {
    const auto& options = shared->options;
    std::vector<MLFeatureDescription> outputs;
    if (options.latentOutput) {
        outputs.push_back(
            standInArray("latent_final", {1, options.latentValues}, options.latentType));
    }
    if (options.eosOutput) {
        outputs.push_back(standInArray("is_eos", {1, 1, 1}));
    }
    auto description = ml::MLModelDescription::withFeatures(
        {standInArray("sequence", {1, 1, 32}), standInArray("latent_init", {1, 32}),
         standInArray("position", {1})},
        outputs, standInStates(options));
    auto function = [shared](const ml::MLFeatureProvider& input, ml::MLState* state) {
        // Counts from 1, across chunks and states, and is not reset by a prefill.
        const std::int64_t count = ++shared->generateCount;
        // Runs before any input is read and with no lock held, so a callback that waits does not
        // block other calls on the mutex.
        if (shared->options.onGenerate) {
            shared->options.onGenerate(count);
        }
        const float position = standInInput(input, "position");
        const auto sequence = input.featureValue("sequence")->multiArrayValue();
        const auto noise = input.featureValue("latent_init")->multiArrayValue();
        const auto keys = state->multiArray("k_cache0");
        StateGenerateCall call{position, {}, {}, 0.0F};
        // Prefilled rows starting with 1, 2 and 3 at positions 0 to 2 give a checksum of 6 at
        // position 3. Positions past the cache add nothing.
        for (std::int64_t p = 0; p < static_cast<std::int64_t>(position); ++p) {
            if (const auto slot = standInSlot(*keys, p)) {
                call.checksum += static_cast<float>(keys->value(*slot));
            }
        }
        for (std::size_t i = 0; i < 32; ++i) {
            call.sequence[i] = static_cast<float>(sequence->value(static_cast<std::int64_t>(i)));
            call.noise[i] = static_cast<float>(noise->value(static_cast<std::int64_t>(i)));
        }
        // Written at the call's own position, which the sum above leaves out, so the value first
        // counts in a later call at a higher position.
        if (const auto slot = standInSlot(*keys, static_cast<std::int64_t>(position))) {
            keys->setValue(*slot, call.sequence[0]);
        }
        float logit = -10.0F;
        {
            const std::lock_guard lock(shared->mutex);
            // Positions 10, 11, 12 read script entries 0, 1, 2; a following 7, or a repeated 12,
            // starts again at entry 0.
            if (position != shared->lastPosition + 1.0F) {
                shared->chunkStep = 0;
            }
            shared->lastPosition = position;
            const auto& script = shared->options.eosScript;
            // The check also keeps size() - 1 from wrapping around on an empty script. With {-10,
            // 5}, step 0 gives -10 and every later step of the chunk gives 5.
            if (!script.empty()) {
                logit = script[std::min<std::size_t>(static_cast<std::size_t>(shared->chunkStep),
                                                     script.size() - 1)];
            }
            ++shared->chunkStep;
        }
        shared->generateCalls->record(call);
        ml::MLFeatureDictionary answer;
        const auto& answered = shared->options;
        if (answered.latentOutput) {
            answer.emplace(
                "latent_final",
                standInFilled({1, answered.latentValues}, answered.latentType, [&](std::int64_t i) {
                    // The noise has 32 values, so a wider latent is filled up with zeros. Noise of
                    // 0.5 and a checksum of 6 give 6.5.
                    return i < 32 ? call.noise[i] + call.checksum : 0.0;
                }));
        }
        if (answered.eosOutput) {
            answer.emplace("is_eos", standInFilled({1, 1, 1}, MLMultiArrayDataType::float32,
                                                   [&](std::int64_t) { return logit; }));
        }
        return answer;
    };
    return {std::move(description), std::move(function)};
}

StateStandIn registeredStandIn(const std::string& name, StateStandInOptions options) {
    auto shared = std::make_shared<StandInShared>();
    // Has to come before the two builders, which read the options to decide the features they
    // declare.
    shared->options = std::move(options);
    ml::registerProgrammaticModel(name, standInPrefill(shared), "prefill");
    ml::registerProgrammaticModel(name, standInGenerate(shared), "generate");
    // The models stay empty here; only stateStandIn fills them in.
    return {{}, shared->prefillCalls, shared->generateCalls};
}

std::shared_ptr<ml::MLModel> loadedStandInFunction(const std::filesystem::path& folder,
                                                   const std::string& function) {
    ml::MLModelConfiguration configuration;
    configuration.functionName = function;
    return ml::MLModel::load(folder, configuration);
}

}  // namespace

StateStandIn stateStandIn(const std::filesystem::path& folder, const std::string& name,
                          StateStandInOptions options) {
    StateStandIn standIn = registeredStandIn(name, std::move(options));
    const auto modelFolder = folder / (name + ".mlmodelc");
    ml::writeProgrammaticModelFolder(modelFolder, name);
    // Both elements have the same type, so swapping prefill and generate would still compile.
    standIn.models = {loadedStandInFunction(modelFolder, "prefill"),
                      loadedStandInFunction(modelFolder, "generate")};
    return standIn;
}

StateStandIn installStateStandIn(const std::filesystem::path& languageFolder,
                                 StateStandInOptions options) {
    static std::atomic<int> installs{0};
    const std::string name = "pocket-state-stand-in-" + std::to_string(++installs);
    StateStandIn standIn = registeredStandIn(name, std::move(options));
    ml::writeProgrammaticModelFolder(languageFolder / "pocket_state.mlmodelc", name);
    return standIn;
}

}  // namespace testsupport::pocket
