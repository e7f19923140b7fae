/*
 * Builds four models that compute their answers from their inputs, so that a test can write the
 * expected speakers into the audio and work out what each stage returns. A voice number read from
 * the samples becomes a set bin in the features, then a sum of weights at the same index of the
 * embedding, then a value at that index of the rho row. Each factory copies its own options and
 * the shared log pointer into the model's function, so a model does not depend on the options
 * object it was made from. The folder writer registers the models and saves files that refer to
 * them by name.
 */
#include "TestSupport/ScriptedOfflineDiarizerModels.h"

#include <atomic>
#include <span>

#include "Platform/Coding/Base64.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"
#include "TestSupport/MultiArrayValues.h"
#include "TestSupport/ScriptedDiarizerModels.h"

namespace testsupport::offline {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLShapeConstraintType;
using platform::ml::MLSizeRange;

// Both dereferences are unchecked, so the provider must hold a multi-array under this name. The
// result refers to the provider's array and is not a copy.
const MLMultiArray& input(const MLFeatureProvider& provider, const char* name) {
    return *provider.featureValue(name)->multiArrayValue();
}

// Callers pass the counter's value from before the increment, so calls are numbered from 0: a
// throwsAt that is true for 2 fails the third call. An empty function lets every call through.
void throwIfScripted(const std::function<bool(int)>& throwsAt, int call, const char* model) {
    if (throwsAt && throwsAt(call)) {
        throw platform::ml::MLModelError::predictionFailed(
            {}, std::string("scripted ") + model + " failure at call " + std::to_string(call));
    }
}

// Builds an ordinary float32 description first, so that the constraint exists, then turns it into
// a range. There is one pair per dimension, in order, and a pair with equal ends pins that
// dimension.
MLFeatureDescription ranged(const char* name, std::vector<MLSizeRange> ranges, MLShape shape) {
    auto description =
        MLFeatureDescription::multiArray(name, MLMultiArrayDataType::float32, std::move(shape));
    description.multiArrayConstraint->shapeConstraint.type = MLShapeConstraintType::range;
    description.multiArrayConstraint->shapeConstraint.sizeRangeForDimension = std::move(ranges);
    return description;
}

MLFeatureDescription fbankAudio(AudioConstraint constraint) {
    switch (constraint) {
        case AudioConstraint::fixed:
            return MLFeatureDescription::multiArray("audio", MLMultiArrayDataType::float32,
                                                    {1, 1, windowSamples});
        case AudioConstraint::enumerated: {
            auto description = MLFeatureDescription::multiArray(
                "audio", MLMultiArrayDataType::float32, {1, 1, windowSamples});
            auto& shapes = description.multiArrayConstraint->shapeConstraint;
            shapes.type = MLShapeConstraintType::enumerated;
            // Two lengths are accepted here, 160000 and 80000 samples.
            shapes.enumeratedShapes = {{1, 1, windowSamples}, {1, 1, windowSamples / 2}};
            return description;
        }
        case AudioConstraint::range:
            // Only the sample count varies, from 160000 to 480000. The default shape is left
            // empty.
            return ranged("audio", {{1, 1}, {1, 1}, {windowSamples, 3 * windowSamples}}, {});
    }
    // Reached only for a value that is none of the enumerators; it gives the function a result on
    // that path too.
    return {};
}

// A [1, 1, 80, 590] float32 array, its frame rows padded to 592 values when asked.
std::shared_ptr<MLMultiArray> featureArray(bool padded) {
    const MLShape shape{1, 1, fbankBins, fbankFrames};
    if (!padded) {
        return MLMultiArray::make(shape, MLMultiArrayDataType::float32);
    }
    // Two unused values follow the 590 of each row, which makes the row stride 592.
    constexpr std::int64_t row = fbankFrames + 2;
    // The trailing parentheses zero the storage. The fbank model writes only the ones, so every
    // other bin, and the reference frame, depends on this.
    auto* storage = new float[static_cast<std::size_t>(fbankBins * row)]();
    // The strides come to {47360, 47360, 592, 1}: bin 1 of frame 0 lies at element 592, where code
    // that ignored strides would look at 590. The array takes over the storage, and the deleter
    // uses delete[] to match the array new.
    return MLMultiArray::wrapping(storage, shape, MLMultiArrayDataType::float32,
                                  {fbankBins * row, fbankBins * row, row, 1},
                                  [](void* data) { delete[] static_cast<float*>(data); });
}

}  // namespace

// One lock covers both vectors, so the windows of a call stay together even when calls overlap.
// Windows are flattened across calls: kept batches of 32 and 5 give the sizes {32, 5} and a single
// list of 37 windows. When windows are not kept, `audio` is empty and only the count is added.
void OfflineModelLog::segmentationCall(std::int64_t windows,
                                       std::vector<std::vector<float>> audio) {
    std::lock_guard lock(mutex_);
    segmentationBatches_.push_back(windows);
    for (auto& window : audio) {
        segmentationWindows_.push_back(std::move(window));
    }
}

// Called once per batch, with the number of inputs in it; a single prediction does not pass
// through here.
void OfflineModelLog::fbankCall(std::int64_t inputs) {
    std::lock_guard lock(mutex_);
    fbankBatches_.push_back(inputs);
}

void OfflineModelLog::embeddingCall(std::vector<float> weights) {
    std::lock_guard lock(mutex_);
    embeddingWeights_.push_back(std::move(weights));
}

void OfflineModelLog::pldaCall(std::int64_t rows) {
    std::lock_guard lock(mutex_);
    pldaBatches_.push_back(rows);
}

// The getters return copies made while the lock is held, so a test can go through the result while
// models are still predicting.
std::vector<std::int64_t> OfflineModelLog::segmentationBatches() const {
    std::lock_guard lock(mutex_);
    return segmentationBatches_;
}

std::vector<std::vector<float>> OfflineModelLog::segmentationWindows() const {
    std::lock_guard lock(mutex_);
    return segmentationWindows_;
}

std::vector<std::int64_t> OfflineModelLog::fbankBatches() const {
    std::lock_guard lock(mutex_);
    return fbankBatches_;
}

// Entries are in the order in which predictions got as far as logging, which under concurrent
// calls can differ from their call numbers.
std::vector<std::vector<float>> OfflineModelLog::embeddingWeights() const {
    std::lock_guard lock(mutex_);
    return embeddingWeights_;
}

std::vector<std::int64_t> OfflineModelLog::pldaBatches() const {
    std::lock_guard lock(mutex_);
    return pldaBatches_;
}

ProgrammaticModel scriptedOfflineSegmentationModel(const OfflineModelOptions& all) {
    const auto options = all.segmentation;
    const auto log = all.log;
    // An atomic cannot be copied, and the function that captures it may be. Holding it by pointer
    // lets copies of the model share one count.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The declared leading dimension is 1 even though the answer has one row of scores per window
    // received.
    const MLShape declared = options.rankTwo ? MLShape{segmentationFrames, options.classes}
                                             : MLShape{1, segmentationFrames, options.classes};
    return {
        MLModelDescription::withFeatures(
            {ranged("audio", {{1, 32}, {1, 1}, {windowSamples, windowSamples}},
                    {1, 1, windowSamples})},
            {MLFeatureDescription::multiArray(options.outputName, options.scoreType, declared)}),
        [options, log, calls](const MLFeatureProvider& provider, platform::ml::MLState*) {
            // The number is taken before anything can throw, so a failed call uses it up: if call
            // 1 is scripted to fail, a retry is call 2 and can succeed.
            const int call = calls->fetch_add(1);
            // Runs ahead of the scripted failure, so the hook also sees the calls that are going
            // to throw.
            if (options.onPrediction) {
                options.onPrediction();
            }
            throwIfScripted(options.throwsAt, call, "segmentation");
            const auto audio = valuesOf<float>(input(provider, "audio"));
            // The batch size comes from the amount of audio: 480000 values are 3 windows.
            const auto windows = static_cast<std::int64_t>(audio.size()) / windowSamples;
            std::vector<std::vector<float>> kept;
            const auto answered = options.rankTwo ? 1 : windows + options.extraWindows;
            // An explicit shape wins over rankTwo, and rankTwo over extraWindows. Rows for extra
            // windows get no ones, because the loop below covers only the windows received.
            auto scores = MLMultiArray::make(
                options.shape.value_or(
                    options.rankTwo ? MLShape{segmentationFrames, options.classes}
                                    : MLShape{answered, segmentationFrames, options.classes}),
                options.scoreType);
            for (std::int64_t w = 0; w < windows; ++w) {
                const std::span<const float> window(audio.data() + w * windowSamples,
                                                    static_cast<std::size_t>(windowSamples));
                // Done before the skip below, so windows are kept even when no scores are written
                // for them.
                if (options.keepWindows) {
                    kept.emplace_back(window.begin(), window.end());
                }
                // A replaced shape may have no place for these indices, so nothing is written to
                // it. A rank-two answer has room for the first window only.
                if (options.shape || (options.rankTwo && w > 0)) {
                    continue;
                }
                for (std::int64_t f = 0; f < segmentationFrames; ++f) {
                    const int written = diarizer::frameAt(window, f).powersetClass;
                    // A class outside the declared range leaves the frame without a winner instead
                    // of writing out of bounds. With 7 classes, 6 is written and 7 is dropped.
                    if (written >= 0 && written < options.classes) {
                        scores->setValue(
                            options.rankTwo ? MLShape{f, written} : MLShape{w, f, written}, 1.0);
                    }
                }
            }
            // Logged last, so a call that throws leaves no entry.
            log->segmentationCall(windows, std::move(kept));
            return MLFeatureDictionary{
                {options.outputName, MLFeatureValue::fromMultiArray(scores)}};
        }};
}

// The model has a single and a batch function; the batch one calls the single one for each input,
// so both give the same features and draw on the same call counter.
ProgrammaticModel scriptedFbankModel(const OfflineModelOptions& all) {
    const auto options = all.fbank;
    const auto log = all.log;
    auto calls = std::make_shared<std::atomic<int>>(0);
    std::vector<MLFeatureDescription> outputs;
    if (options.features) {
        outputs.push_back(MLFeatureDescription::multiArray(
            "fbank_features", MLMultiArrayDataType::float32, {1, 1, fbankBins, fbankFrames}));
    } else {
        outputs.push_back(MLFeatureDescription::multiArray(
            "features", MLMultiArrayDataType::float32, {1, 1, fbankBins, fbankFrames}));
    }
    // Must match the name declared above. With `features` off, the output exists but under another
    // name, so a lookup of "fbank_features" finds nothing.
    const char* outputName = options.features ? "fbank_features" : "features";
    platform::ml::MLModelFunction single =
        [options, calls, outputName](const MLFeatureProvider& provider, platform::ml::MLState*) {
            throwIfScripted(options.throwsAt, calls->fetch_add(1), "fbank");
            const auto audio = valuesOf<float>(input(provider, "audio"));
            auto features = featureArray(options.paddedStrides);
            // Stops at frame 588. Frame 589 is left at zero because the embedding model measures
            // every other frame against it.
            for (std::int64_t f = 0; f < segmentationFrames; ++f) {
                const int voice = diarizer::frameAt(audio, f).voice;
                // Voice 0 sets no bin, and a voice of 80 or more has none. Voice 5 in frame 10
                // sets element {0, 0, 5, 10}.
                if (voice > 0 && voice < fbankBins) {
                    features->setValue(MLShape{0, 0, voice, f}, 1.0);
                }
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(features)}};
        };
    // The size is logged before the inputs are run, so a batch that fails part way is still
    // recorded. Failures are counted by input, not by batch: a first batch of 4 takes calls 0 to
    // 3, and one throw ends the whole batch.
    platform::ml::MLBatchFunction batch = [options, log, single](
                                              const std::vector<const MLFeatureProvider*>& inputs) {
        log->fbankCall(static_cast<std::int64_t>(inputs.size()));
        std::vector<MLFeatureDictionary> results;
        for (const auto* provider : inputs) {
            results.push_back(single(*provider, nullptr));
        }
        // Repeats the last answer, so a positive count needs at least one input.
        for (int extra = 0; extra < options.extraBatchOutputs; ++extra) {
            results.push_back(results.back());
        }
        // A negative count drops answers from the end: with -2, a batch of 4 returns 2. It stops
        // at an empty result when the count exceeds the batch.
        for (int missing = 0; missing < -options.extraBatchOutputs && !results.empty(); ++missing) {
            results.pop_back();
        }
        return results;
    };
    return {
        MLModelDescription::withFeatures({fbankAudio(options.audioConstraint)}, std::move(outputs)),
        single, batch};
}

// Recovers the voice of each frame from the features and adds that frame's weight at the voice's
// index. If voice 3 holds 100 frames of weight 1, value 3 of the embedding is 100; the result is
// not normalized.
ProgrammaticModel scriptedOfflineEmbeddingModel(const OfflineModelOptions& all) {
    const auto options = all.embedding;
    const auto log = all.log;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const char* outputName = options.embedding ? "embedding" : "speaker";
    return {MLModelDescription::withFeatures(
                {MLFeatureDescription::multiArray("fbank_features", MLMultiArrayDataType::float32,
                                                  {1, 1, fbankBins, fbankFrames}),
                 MLFeatureDescription::multiArray("weights", MLMultiArrayDataType::float32,
                                                  {1, segmentationFrames})},
                {MLFeatureDescription::multiArray(outputName, options.embeddingType,
                                                  {1, options.size})}),
            [options, log, calls, outputName](const MLFeatureProvider& provider,
                                              platform::ml::MLState*) {
                const int call = calls->fetch_add(1);
                if (options.onPrediction) {
                    options.onPrediction();
                }
                throwIfScripted(options.throwsAt, call, "embedding");
                const auto& features = input(provider, "fbank_features");
                auto weights = valuesOf<float>(input(provider, "weights"));
                std::vector<double> sum(static_cast<std::size_t>(options.size), 0.0);
                for (std::int64_t f = 0; f < segmentationFrames; ++f) {
                    // Starts at 1 because the fbank model never sets bin 0.
                    for (std::int64_t bin = 1; bin < fbankBins; ++bin) {
                        // Against the reference frame: whatever was subtracted from the bin is
                        // gone.
                        const double lifted = features.value(MLShape{0, 0, bin, f}) -
                                              features.value(MLShape{0, 0, bin, fbankFrames - 1});
                        // A set bin is 1 above the reference and an unset one 0, so 0.5 separates
                        // them even after an offset per bin: with 0.3 subtracted, 0.7 - (-0.3) is
                        // still 1. The second test keeps the index inside `sum` when a test asks
                        // for a small embedding.
                        if (lifted > 0.5 && bin < options.size) {
                            sum[static_cast<std::size_t>(bin)] +=
                                weights[static_cast<std::size_t>(f)];
                        }
                    }
                }
                auto embedding = MLMultiArray::make({1, options.size}, options.embeddingType);
                // Bins end at 79, so at the usual size of 256 the values from 80 on are zero.
                for (std::int64_t i = 0; i < options.size; ++i) {
                    embedding->setValue(i, sum[static_cast<std::size_t>(i)]);
                }
                // The weights are moved away here, after their last use in the sum.
                log->embeddingCall(std::move(weights));
                return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(embedding)}};
            }};
}

ProgrammaticModel scriptedPldaRhoModel(const OfflineModelOptions& all) {
    const auto options = all.plda;
    const auto log = all.log;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const char* outputName = options.rho ? "rho" : "projection";
    return {
        MLModelDescription::withFeatures(
            {ranged("embeddings", {{1, 32}, {embeddingSize, embeddingSize}}, {1, embeddingSize})},
            {MLFeatureDescription::multiArray(outputName, options.rhoType, {1, options.rowSize})}),
        [options, log, calls, outputName](const MLFeatureProvider& provider,
                                          platform::ml::MLState*) {
            // Comes before the log entry, so a scripted failure counts as a call but records no
            // rows.
            throwIfScripted(options.throwsAt, calls->fetch_add(1), "plda");
            const auto embeddings = valuesOf<float>(input(provider, "embeddings"));
            const auto rows = static_cast<std::int64_t>(embeddings.size()) / embeddingSize;
            log->pldaCall(rows);
            auto rho = MLMultiArray::make({rows, options.rowSize}, options.rhoType);
            for (std::int64_t r = 0; r < rows; ++r) {
                // The smaller width bounds the copy. A rowSize of 128 keeps the first half of each
                // embedding, and one above 256 leaves the rest of the row unwritten. Row 1 starts
                // reading at value 256.
                for (std::int64_t i = 0; i < std::min(options.rowSize, embeddingSize); ++i) {
                    rho->setValue(MLShape{r, i},
                                  embeddings[static_cast<std::size_t>(r * embeddingSize + i)]);
                }
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(rho)}};
        }};
}

std::vector<double> scriptedPsi() {
    std::vector<double> psi;
    for (int i = 1; i <= rhoSize; ++i) {
        psi.push_back(i);
    }
    return psi;
}

// Encodes the floats as their raw bytes in the machine's own byte order, 4 per value, so 128
// values become 512 bytes before base64. The shape is taken from the same vector and so agrees
// with the data.
std::string pldaParametersJSON(const std::vector<float>& psi) {
    std::string bytes(psi.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), psi.data(), bytes.size());
    return R"({"tensors": {"psi": {"shape": [)" + std::to_string(psi.size()) +
           R"(], "data_base64": ")" + platform::coding::base64Encoded(bytes) + R"("}}})";
}

void writeOfflineDiarizerFolder(const std::filesystem::path& folder,
                                const OfflineModelOptions& options) {
    const auto place = [&](const std::string& fileName, ProgrammaticModel model) {
        // The folder's path is part of the name, so folders written by different tests in one
        // process do not replace each other's models.
        const std::string name = "scripted-offline:" + (folder / fileName).string();
        platform::ml::registerProgrammaticModel(name, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / fileName, name);
    };
    // All four factories copy the same log pointer, so the log in `options` gathers the calls of
    // the whole folder.
    place("Segmentation.mlmodelc", scriptedOfflineSegmentationModel(options));
    place("FBank.mlmodelc", scriptedFbankModel(options));
    place("Embedding.mlmodelc", scriptedOfflineEmbeddingModel(options));
    place("PldaRho.mlmodelc", scriptedPldaRhoModel(options));
    std::vector<float> psi;
    for (const double value : scriptedPsi()) {
        // Whole numbers from 1 to 128 are exact as floats, so tests can compare them with
        // scriptedPsi without a tolerance.
        psi.push_back(static_cast<float>(value));
    }
    platform::files::writeAtomically(folder / "plda-parameters.json", pldaParametersJSON(psi));
}

}  // namespace testsupport::offline
