/*
 * Turns 16 kHz audio into one speech probability per 4096-sample chunk, and the probabilities into
 * speech segments or streaming events. Inference goes through runChunk, which fills the pooled
 * input arrays, calls predict and copies three outputs out; forEachChunk chains such calls by
 * feeding each result's outputState to the next. segmentsOf then turns a list of probabilities
 * into times in seconds. Public methods that use the model, the converter or the shared buffers do
 * so inside executor_, and several call another public method while already inside, so the
 * executor has to admit its own holder again.
 */
#include "Sonavex/VAD/VadManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "Platform/Errors/Error.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLFeatureValue.h"
#include "Platform/System/StandardFolders.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLMultiArrayData.h"
#include "Sonavex/VAD/VadOutputMatching.h"
#include "Sonavex/VAD/VadSpeechRanges.h"
#include "Sonavex/VAD/VadStreamingStep.h"

namespace sonavex {

namespace {

using platform::time::secondsSince;

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// Signed 64-bit, to match the array counts, offsets and shapes they are compared with or passed
// as.
constexpr auto stateLength = static_cast<std::int64_t>(VadState::stateLength);
constexpr auto contextLength = static_cast<std::int64_t>(VadState::contextLength);

// At most `limit` leading values.
std::span<const float> leading(std::span<const float> values, std::int64_t limit) {
    // The limit is cast to unsigned, so it must not be negative: -1 would become a huge number and
    // cut nothing.
    return values.first(std::min(values.size(), static_cast<std::size_t>(limit)));
}

// Clears the first `cleared` elements, then copies in what fits of the values.
void fill(MLMultiArray& array, std::int64_t cleared, std::span<const float> values,
          std::int64_t offset, const ANEMemoryOptimizer& memory) {
    // The array is reused between calls, so it is cleared before the copy: a hidden state of 100
    // values must leave 28 zeros behind it, not the previous call's numbers. Writing through a raw
    // float pointer is right only for contiguous float32; for other arrays resetData does the
    // clearing and `cleared` plays no part.
    if (array.isContiguous() && array.dataType() == MLMultiArrayDataType::float32) {
        std::fill_n(array.data<float>(), std::min(cleared, array.count()), 0.0f);
    } else {
        resetData(array, 0);
    }
    memory.optimizedCopy(values, array, offset, false);
}

// The first `count` values of a model output, whatever its element type and layout.
std::vector<float> leadingValues(const MLMultiArray& array, std::int64_t count,
                                 std::string_view name, const AppLogger& logger) {
    // Checked before the buffer is read, since copy_n would run past the end of a shorter output.
    // A longer output is accepted and its surplus ignored.
    if (array.count() < count) {
        const std::string message = "Output " + std::string(name) + " holds " +
                                    std::to_string(array.count()) + " values, fewer than the " +
                                    std::to_string(count) + " read";
        logger.error(message);
        throw VadError::modelProcessingFailed(message);
    }
    std::vector<float> values(static_cast<std::size_t>(count));
    if (array.isContiguous() && array.dataType() == MLMultiArrayDataType::float32) {
        std::copy_n(array.data<float>(), count, values.begin());
    } else {
        // Read by index and converted one by one, because the memory may have gaps or hold another
        // element type.
        for (std::int64_t i = 0; i < count; ++i) {
            values[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
        }
    }
    return values;
}

// One output of the prediction, found by its name, with the log line and the error message a
// missing one gives.
struct OutputName {
    // Used for the lookup and also as the name in the message for an output that is too short.
    std::string_view candidate;
    std::string_view missingLog;
    std::string_view missingMessage;
};

constexpr OutputName probabilityOutput{"vad_output", "No vad output found", "No VAD output"};
constexpr OutputName hiddenOutput{"new_hidden_state", "No new hidden state output found",
                                  "No new hidden state output"};
constexpr OutputName cellOutput{"new_cell_state", "No new cell state output found",
                                "No new cell state output"};

std::vector<float> readOutput(const platform::ml::MLFeatureProvider& output, const OutputName& name,
                              std::int64_t count, const AppLogger& logger) {
    const std::array candidates{name.candidate};
    // featureValue returns only values that hold a multi-array, so an output of the right name but
    // another type counts as missing, and the dereference of multiArrayValue() below needs no
    // check of its own.
    const auto value = featureValue(output, candidates);
    if (!value) {
        logger.error(std::string(name.missingLog));
        throw VadError::modelProcessingFailed(std::string(name.missingMessage));
    }
    return leadingValues(*value->multiArrayValue(), count, name.candidate, logger);
}

}  // namespace

// Loading runs outside the executor: no other caller can reach the object before its constructor
// returns. An exception from loadModel means that no manager comes into being.
VadManager::VadManager(VadConfig config, const DownloadProgressHandler& progressHandler)
    : config_(config) {
    loadModel(platform::system::applicationSupportDirectory() / "Sonavex", progressHandler);
}

VadManager::VadManager(VadConfig config, const std::filesystem::path& modelDirectory,
                       const DownloadProgressHandler& progressHandler)
    : config_(config) {
    loadModel(modelDirectory, progressHandler);
}

// A null model is accepted here; isAvailable then answers false and runChunk throws
// VadError::notInitialized.
VadManager::VadManager(VadConfig config, std::shared_ptr<platform::ml::MLModel> vadModel)
    : config_(config), vadModel_(std::move(vadModel)) {
    logger_.info("VAD initialized with provided model");
}

void VadManager::loadModel(const std::filesystem::path& baseDirectory,
                           const DownloadProgressHandler& progressHandler) {
    // Taken before the hub is called, so the logged time includes any download.
    const auto start = platform::time::currentClock()->now();
    const auto& required = ModelNames::VAD::requiredModels();
    const auto models =
        ModelHub::loadModels(Repo::vad, std::vector<std::string>(required.begin(), required.end()),
                             baseDirectory / "Models", config_.computeUnits, std::nullopt,
                             DownloadConfig{}, progressHandler);
    // The hub's result is keyed by model file name. A missing entry and a null model are treated
    // alike, so vadModel_ is never set to null here.
    const auto found = models.find(std::string(ModelNames::VAD::sileroVadFile));
    if (found == models.end() || !found->second) {
        logger_.error("Failed to load VAD model from downloaded models");
        throw VadError::modelLoadingFailed();
    }
    vadModel_ = found->second;
    logger_.info("VAD model loaded successfully");
    logger_.info("VAD system initialized in " +
                 platform::text::fixedDecimal(secondsSince(start), 2) + "s");
}

bool VadManager::isAvailable() {
    // Goes through the executor like the inference calls, so it waits for one that is running.
    return executor_.isolated([&] { return vadModel_ != nullptr; });
}

VadResult VadManager::processChunk(std::span<const float> chunk,
                                   const std::optional<VadState>& inputState) {
    return executor_.isolated([&] {
        // Built once and only read. Both arms of the conditional are const lvalues of one type, so
        // runChunk gets a reference and the 320 state values are not copied.
        static const VadState zeros = VadState::initial();
        return runChunk(chunk, inputState ? *inputState : zeros);
    });
}

// Performs one inference step. The caller must be inside the executor, because paddedChunk_ and
// the pooled arrays are overwritten by later calls; what is returned owns its own vectors and
// stays valid.
VadResult VadManager::runChunk(std::span<const float> chunk, const VadState& state) {
    if (!vadModel_) {
        throw VadError::notInitialized();
    }
    const auto start = platform::time::currentClock()->now();

    // The chunk as the model takes it: 4096 samples.
    std::span<const float> normalised = leading(chunk, chunkSize);
    // Sets all 4096 values to the last sample, then copies the chunk over the front: 1000 samples
    // are followed by 3096 repeats of sample 999. The empty check is needed because back() on an
    // empty span is undefined.
    if (chunk.size() < static_cast<std::size_t>(chunkSize)) {
        paddedChunk_.assign(static_cast<std::size_t>(chunkSize),
                            chunk.empty() ? 0.0f : chunk.back());
        std::copy(chunk.begin(), chunk.end(), paddedChunk_.begin());
        normalised = paddedChunk_;
    }

    // The hidden and cell states have the same shape and are both in use during one prediction, so
    // each array has its own key.
    static const std::string audioKey = "vad_audio_input";
    static const std::string hiddenKey = "vad_hidden_state";
    static const std::string cellKey = "vad_cell_state";
    static const MLShape audioShape{1, modelInputLength};
    static const MLShape stateShape{1, stateLength};
    const auto audio =
        memoryOptimizer_.getPooledBuffer(audioKey, audioShape, MLMultiArrayDataType::float32);
    const auto hidden =
        memoryOptimizer_.getPooledBuffer(hiddenKey, stateShape, MLMultiArrayDataType::float32);
    const auto cell =
        memoryOptimizer_.getPooledBuffer(cellKey, stateShape, MLMultiArrayDataType::float32);
    // The order matters: fill clears all 4160 elements and writes the context to 0..63, and only
    // then does the chunk go to 64..4159. The other way round, the clearing would wipe out the
    // chunk.
    fill(*audio, modelInputLength, leading(state.context, contextLength), 0, memoryOptimizer_);
    memoryOptimizer_.optimizedCopy(normalised, *audio, contextLength, false);
    fill(*hidden, stateLength, leading(state.hiddenState, stateLength), 0, memoryOptimizer_);
    fill(*cell, stateLength, leading(state.cellState, stateLength), 0, memoryOptimizer_);

    const auto output = predict(platform::ml::MLDictionaryFeatureProvider({
        {"audio_input", MLFeatureValue::fromMultiArray(audio)},
        {"hidden_state", MLFeatureValue::fromMultiArray(hidden)},
        {"cell_state", MLFeatureValue::fromMultiArray(cell)},
    }));
    // readOutput returns exactly the count asked for or throws, so front() always has an element.
    // A failure in any of the three reads gives up the whole chunk, and no half-updated state gets
    // out.
    const float probability = readOutput(*output, probabilityOutput, 1, logger_).front();
    auto hiddenState = readOutput(*output, hiddenOutput, stateLength, logger_);
    auto cellState = readOutput(*output, cellOutput, stateLength, logger_);

    // The last 64 samples of what the model saw, not of the caller's chunk. After a chunk of 1000
    // samples they are 64 repeats of its last sample; after one of 5000 they are samples 4032 to
    // 4095.
    const auto context = normalised.last(static_cast<std::size_t>(contextLength));
    // A probability equal to the threshold counts as active. The time covers padding, filling the
    // inputs, the prediction and reading the outputs.
    return {.probability = probability,
            .isVoiceActive = probability >= config_.defaultThreshold,
            .processingTime = secondsSince(start),
            .outputState = {.hiddenState = std::move(hiddenState),
                            .cellState = std::move(cellState),
                            .context = {context.begin(), context.end()}}};
}

// Turns whatever the model throws into VadError::modelProcessingFailed, the same error readOutput
// gives, so callers handle one type. It dereferences vadModel_ unchecked and relies on the test at
// the top of runChunk.
std::shared_ptr<platform::ml::MLFeatureProvider> VadManager::predict(
    const platform::ml::MLFeatureProvider& input) {
    try {
        return vadModel_->prediction(input);
    } catch (...) {
        const std::string description =
            platform::Error::from(std::current_exception()).localizedDescription();
        logger_.error("Model processing failed: " + description);
        throw VadError::modelProcessingFailed(description);
    }
}

template <typename Consumer>
void VadManager::forEachChunk(std::span<const float> samples, Consumer&& consume) {
    // For 10,000 samples the chunks start at 0, 4096 and 8192, and the last one brings 1808
    // samples that runChunk pads. Empty input makes no model call.
    VadState state = VadState::initial();
    for (std::size_t start = 0; start < samples.size(); start += chunkSize) {
        auto result = runChunk(leading(samples.subspan(start), chunkSize), state);
        // Copied before the result is moved to the consumer; in the opposite order the next chunk
        // could start from an emptied state.
        state = result.outputState;
        consume(std::move(result));
    }
}

std::vector<VadResult> VadManager::processAudioSamples(std::span<const float> samples) {
    return executor_.isolated([&] {
        std::vector<VadResult> results;
        forEachChunk(samples, [&](VadResult&& result) { results.push_back(std::move(result)); });
        return results;
    });
}

std::vector<VadResult> VadManager::process(std::span<const float> samples) {
    return processAudioSamples(samples);
}

std::vector<VadResult> VadManager::process(const platform::audio::PCMBuffer& buffer) {
    // The conversion is done inside the executor as well, because audioConverter_ is shared by all
    // calls on this manager.
    return executor_.isolated(
        [&] { return processAudioSamples(audioConverter_.resampleBuffer(buffer)); });
}

std::vector<VadResult> VadManager::process(const std::filesystem::path& audioFile) {
    return executor_.isolated(
        [&] { return processAudioSamples(audioConverter_.resampleAudioFile(audioFile)); });
}

std::vector<VadSegment> VadManager::segmentSpeech(std::span<const float> samples,
                                                  const VadSegmentationConfig& config) {
    // Checked before entering the executor, so a bad configuration fails at once, without waiting
    // for other calls or running the model.
    config.validate();
    return executor_.isolated([&] {
        // Only the probabilities are kept: an hour holds 14,063 chunks, each with a state of
        // 320 values.
        std::vector<float> probabilities;
        // Enough for a partial last chunk: 10,000 / 4096 + 1 = 3.
        probabilities.reserve(samples.size() / chunkSize + 1);
        forEachChunk(samples,
                     [&](VadResult&& result) { probabilities.push_back(result.probability); });
        return segmentsOf(probabilities, static_cast<std::int64_t>(samples.size()), config);
    });
}

// Needs no model. The results must be in order, one per 4096 samples from the start of the signal,
// because a result's position is derived from its index alone.
std::vector<VadSegment> VadManager::segmentSpeech(std::span<const VadResult> results,
                                                  std::int64_t totalSamples,
                                                  const VadSegmentationConfig& config) {
    config.validate();
    return executor_.isolated([&] {
        std::vector<float> probabilities(results.size());
        std::transform(results.begin(), results.end(), probabilities.begin(),
                       [](const VadResult& result) { return result.probability; });
        return segmentsOf(probabilities, totalSamples, config);
    });
}

std::vector<VadSegment> VadManager::segmentsOf(std::span<const float> probabilities,
                                               std::int64_t totalSamples,
                                               const VadSegmentationConfig& config) const {
    if (probabilities.empty() || totalSamples < 1) {
        return {};
    }
    const float threshold = config.speechThreshold(config_.defaultThreshold);
    std::vector<VadSegment> segments;
    for (const auto& range :
         detectSpeechSampleRanges(probabilities, totalSamples, threshold, config)) {
        // Keeps 0 <= start <= end <= totalSamples, so no segment can have a negative length.
        const std::int64_t start = std::clamp<std::int64_t>(range.start, 0, totalSamples);
        const std::int64_t end = std::max(std::min(range.end, totalSamples), start);
        // Sample 4096 becomes 4096 / 16,000 = 0.256 s.
        segments.push_back({static_cast<double>(start) / static_cast<double>(sampleRate),
                            static_cast<double>(end) / static_cast<double>(sampleRate)});
    }
    return segments;
}

std::vector<std::vector<float>> VadManager::segmentSpeechAudio(
    std::span<const float> samples, const VadSegmentationConfig& config) {
    return executor_.isolated([&] {
        const auto count = static_cast<std::int64_t>(samples.size());
        std::vector<std::vector<float>> pieces;
        // Segments the whole signal before any audio is copied. The nested call enters the
        // executor again and also validates the configuration.
        for (const auto& segment : segmentSpeech(samples, config)) {
            // Rounded, not truncated: the times were made by dividing whole samples by the
            // rate, and their product with it may fall just short of the sample.
            const std::int64_t start =
                std::clamp<std::int64_t>(segment.startSample(sampleRate), 0, count);
            // Rounding must not carry the iterators past the input, nor the end before the start.
            const std::int64_t end =
                std::max(std::min(segment.endSample(sampleRate), count), start);
            // Each piece is a copy, so it stays valid after the caller's samples are gone.
            pieces.emplace_back(samples.begin() + start, samples.begin() + end);
        }
        return pieces;
    });
}

VadStreamResult VadManager::processStreamingChunk(std::span<const float> chunk,
                                                  const VadStreamState& state,
                                                  const VadSegmentationConfig& config,
                                                  bool returnSeconds, int timeResolution) {
    config.validate();
    return executor_.isolated([&] {
        // If this throws, advanceStream is not reached. The caller's state is const and so remains
        // usable for another attempt.
        auto result = runChunk(chunk, state.modelState);
        // Moving outputState leaves result.probability untouched, so the order in which the
        // arguments are evaluated does not matter. The length passed is the chunk's own: 1000
        // samples advance the stream by 1000, though the model saw 4096.
        return advanceStream(state, std::move(result.outputState), result.probability,
                             static_cast<std::int64_t>(chunk.size()),
                             {.managerThreshold = config_.defaultThreshold,
                              .config = config,
                              .returnSeconds = returnSeconds,
                              .timeResolution = timeResolution});
    });
}

}  // namespace sonavex
