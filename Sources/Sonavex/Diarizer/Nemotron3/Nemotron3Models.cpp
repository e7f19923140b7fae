/*
 * Loads the diarization model with its side weights and runs one chunk at a time against a
 * streaming state. Loading ends in the constructor, which checks sizes and allocates a single set
 * of arrays that later runs refill. run feeds chunk, cache and FIFO to the model as separate
 * inputs, while runSplit projects the chunk itself and packs the valid rows into one array; both
 * then go through predictAndReadBack. The returned Output lives beside those arrays and holds
 * until the next run, so although run and runSplit are const, two of them must not overlap.
 */
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Models.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <set>
#include <string>

#include "Platform/DSP/Blas.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Error.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3ModelCache.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3OutputArrays.h"
#include "Sonavex/ModelNames/ModelNamesDiarization.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/ANEMemoryOptimizer.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

using platform::time::now;
using platform::time::secondsSince;

using namespace Nemotron3Shapes;
// Also the width at which runSplit reads the chunk: each row of projectionRows values becomes one
// row of D floats.
constexpr std::int64_t projectionRows = 1024;
constexpr std::int64_t projectionBytes = projectionRows * D * 4;

const AppLogger& logger() {
    static const AppLogger shared("Nemotron3Models");
    return shared;
}

using TimePoint = platform::time::Clock::TimePoint;

// The bytes as 32-bit little-endian floats, a trailing partial float ignored.
std::vector<float> littleEndianFloats(const std::string& bytes) {
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Assembled byte by byte, so the host's byte order does not matter: 00 00 80 3F gives
        // 0x3F800000, which is 1.0. The cast to unsigned char keeps bytes of 0x80 and above from
        // being sign-extended over the rest of the word.
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * i + b]))
                    << (8 * b);
        }
        values[i] = std::bit_cast<float>(word);
    }
    return values;
}

std::optional<std::string> readBytes(const fs::path& file) {
    try {
        return platform::files::readContents(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes the model at modelURL when it exists and otherwise compiles the .mlpackage beside it, so
// the direct form wins when both are present.
std::shared_ptr<platform::ml::MLModel> loadModel(const fs::path& modelURL,
                                                 const std::string& modelFileName,
                                                 platform::ml::MLComputeUnits computeUnits) {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits;
    if (platform::files::fileExists(modelURL)) {
        return platform::ml::MLModel::load(modelURL, configuration);
    }
    const auto package = fs::path(modelURL).replace_extension("mlpackage");
    if (platform::files::fileExists(package)) {
        return compileAndLoad(package, configuration);
    }
    throw Nemotron3Error::modelLoadFailed("Neither " + modelFileName +
                                          " nor its .mlpackage found at " +
                                          modelURL.parent_path().string());
}

// The model and the side weights have separate paths because loadFromHuggingFace finds the model
// in a subdirectory of the folder that holds the weights, while load expects them side by side.
Nemotron3Models loadLocally(const Nemotron3Config& config, const fs::path& modelURL,
                            const fs::path& sideWeights,
                            platform::ml::MLComputeUnits computeUnits) {
    const auto start = now();
    auto model = loadModel(modelURL, config.modelFileName, computeUnits);

    const std::string silenceName(ModelNames::Nemotron3::silenceEmbeddingFile);
    const auto silenceBytes = readBytes(sideWeights / silenceName);
    if (!silenceBytes) {
        throw Nemotron3Error::modelLoadFailed("Missing " + silenceName + " in " +
                                              sideWeights.string());
    }
    auto silence = littleEndianFloats(*silenceBytes);
    if (static_cast<std::int64_t>(silence.size()) != D) {
        throw Nemotron3Error::modelLoadFailed(silenceName + " has " +
                                              std::to_string(silence.size()) +
                                              " floats, expected " + std::to_string(D));
    }

    std::optional<std::vector<float>> projection;
    if (config.splitGraph) {
        const std::string projectionName(ModelNames::Nemotron3::preEncodeProjectionFile);
        const auto bytes = readBytes(sideWeights / projectionName);
        // The byte count is checked before decoding, so a file with a trailing partial float is
        // refused too.
        if (!bytes || static_cast<std::int64_t>(bytes->size()) != projectionBytes) {
            throw Nemotron3Error::modelLoadFailed("Split-graph mode requires " + projectionName +
                                                  " ([1024,512] fp32) in " + sideWeights.string());
        }
        projection = littleEndianFloats(*bytes);
    }

    // Covers reading the side weights as well as loading the model, and is passed on as the
    // compilation duration.
    const double seconds = secondsSince(start);
    logger().info("Loaded Nemotron 3 diarization model in " +
                  platform::text::fixedDecimal(seconds, 2) + "s");
    return {config, std::move(model), std::move(silence), std::move(projection), seconds};
}

void requireState(bool holds, const std::string& detail) {
    if (!holds) {
        throw Nemotron3Error::invalidState(detail);
    }
}

// The state's valid rows must lie inside its arrays and the configuration's capacities.
void checkState(const Nemotron3StreamingState& state, const Nemotron3Config& config) {
    // The row counts are tested against both the capacities and the vectors' real sizes, since
    // runSplit copies that many rows through raw pointers.
    requireState(state.spkcacheLength >= 0 && state.spkcacheLength <= config.spkcacheLen &&
                     state.fifoLength >= 0 && state.fifoLength <= config.fifoLen &&
                     static_cast<std::int64_t>(state.spkcache.size()) >= state.spkcacheLength * D &&
                     static_cast<std::int64_t>(state.fifo.size()) >= state.fifoLength * D,
                 "the streaming state does not fit the configuration");
}

void checkChunkLength(std::int64_t chunkLength) {
    // The upper limit is the largest value storeLength can narrow to a 32-bit integer without
    // changing it.
    requireState(chunkLength >= 0 && chunkLength <= std::numeric_limits<std::int32_t>::max(),
                 "chunk length of " + std::to_string(chunkLength) + " mel frames");
}

// Rounds up, so a partly filled encoder frame counts: 16 mel frames give 2, 17 give 3, and 0 gives
// 0.
std::int64_t encoderFrames(std::int64_t melFrames) {
    return (melFrames + Nemotron3Config::subsamplingFactor - 1) /
           Nemotron3Config::subsamplingFactor;
}

void storeLength(MLMultiArray& array, std::int64_t length) {
    array.data<std::int32_t>()[0] = static_cast<std::int32_t>(length);
}

}  // namespace

// Buffers allocated once and overwritten by later runs. They sit behind a pointer, which is how
// const methods can write to them.
struct Nemotron3Models::Arrays {
    ANEMemoryOptimizer memoryOptimizer;
    std::shared_ptr<MLMultiArray> chunk;
    std::shared_ptr<MLMultiArray> chunkLength;
    std::shared_ptr<MLMultiArray> spkcache;
    std::shared_ptr<MLMultiArray> spkcacheLength;
    std::shared_ptr<MLMultiArray> fifo;
    std::shared_ptr<MLMultiArray> fifoLength;
    // Split graph only.
    std::shared_ptr<MLMultiArray> packed;
    std::shared_ptr<MLMultiArray> attnBias;
    std::shared_ptr<MLMultiArray> outputMask;
    // The three backings are offered to the model to write into, and readOutput falls back on them
    // when a result lacks the named output.
    std::shared_ptr<MLMultiArray> predsBacking;
    std::shared_ptr<MLMultiArray> hiresBacking;
    std::shared_ptr<MLMultiArray> embsBacking;
    // Carries the buffers until the model refuses them.
    platform::ml::MLPredictionOptions predictionOptions;
    // What the last run read back.
    Output output;
};

Nemotron3Models Nemotron3Models::loadFromHuggingFace(
    const Nemotron3Config& config, const std::optional<fs::path>& cacheDirectory,
    platform::ml::MLComputeUnits computeUnits, const DownloadProgressHandler& progressHandler) {
    // Validated before any download, as the constructor's own validation would come only after
    // fetching and loading.
    config.validate();
    const Repo repo = Repo::nemotron3Diarization;
    const fs::path directory = cacheDirectory.value_or(ModelBundle::modelsRootDirectory());
    // Nemotron3ModelCache::fetch appends the same folder name itself, which is why it is given
    // directory while the local load is given folder.
    const fs::path folder = directory / folderName(repo);
    const std::string modelPath = config.hubSubdirectory() + "/" + config.modelFileName;
    std::set<std::string> files{modelPath,
                                std::string(ModelNames::Nemotron3::silenceEmbeddingFile)};
    if (config.splitGraph) {
        files.emplace(ModelNames::Nemotron3::preEncodeProjectionFile);
    }
    return ModelHub::loadWithRecovery(
        repo, directory, files,
        [&] { Nemotron3ModelCache::fetch(config, directory, progressHandler); },
        [&] { return loadLocally(config, folder / modelPath, folder, computeUnits); });
}

// Expects everything already on disk in one flat folder, without the hub subdirectory, and neither
// checks nor writes the release marker.
Nemotron3Models Nemotron3Models::load(const Nemotron3Config& config, const fs::path& directory,
                                      platform::ml::MLComputeUnits computeUnits) {
    config.validate();
    return loadLocally(config, directory / config.modelFileName, directory, computeUnits);
}

Nemotron3Models::Nemotron3Models(const Nemotron3Config& config,
                                 std::shared_ptr<platform::ml::MLModel> model,
                                 std::vector<float> silenceEmbedding,
                                 std::optional<std::vector<float>> preEncodeProjection,
                                 double compilationDuration)
    : config_(config),
      model_(std::move(model)),
      silenceEmbedding_(std::make_shared<const std::vector<float>>(std::move(silenceEmbedding))),
      preEncodeProjection_(std::make_shared<const std::optional<std::vector<float>>>(
          std::move(preEncodeProjection))),
      compilationDuration_(compilationDuration),
      arrays_(std::make_shared<Arrays>()) {
    config_.validate();
    requireState(model_ != nullptr, "no model");
    requireState(static_cast<std::int64_t>(silenceEmbedding_->size()) == D,
                 "a silence embedding of " + std::to_string(silenceEmbedding_->size()) + " values");
    // The detail text is built even when the check passes, so it tests for an absent projection
    // before asking its size.
    requireState(
        !*preEncodeProjection_ ||
            static_cast<std::int64_t>((*preEncodeProjection_)->size()) == projectionRows * D,
        "a pre-encode projection of " +
            std::to_string(*preEncodeProjection_ ? (*preEncodeProjection_)->size() : 0) +
            " values");
    const auto f32 = MLMultiArrayDataType::float32;
    const auto i32 = MLMultiArrayDataType::int32;
    auto& a = *arrays_;
    const auto& optimizer = a.memoryOptimizer;
    a.chunk = optimizer.createAlignedArray({1, config_.chunkMelFrames(), config_.melFeatures}, f32);
    a.spkcache = optimizer.createAlignedArray({1, config_.spkcacheLen, D}, f32);
    a.fifo = optimizer.createAlignedArray({1, config_.fifoLen, D}, f32);
    a.chunkLength = optimizer.createAlignedArray({1}, i32);
    a.spkcacheLength = optimizer.createAlignedArray({1}, i32);
    a.fifoLength = optimizer.createAlignedArray({1}, i32);
    const std::int64_t packedFrames = config_.packedFrames();
    // runSplit recognises a split configuration by the presence of these arrays. It indexes the
    // bias and mask densely by row, unlike packed, which it addresses through its stride.
    if (config_.splitGraph) {
        a.packed = optimizer.createAlignedArray({1, packedFrames, D}, f32);
        a.attnBias = MLMultiArray::make({1, 1, 1, packedFrames}, f32);
        a.outputMask = MLMultiArray::make({1, packedFrames, 1}, f32);
    }
    const auto& description = model_->description();
    // Predictions are sized for the whole packed sequence of cache, FIFO and chunk, with U
    // high-resolution rows for each packed row.
    a.predsBacking =
        Nemotron3OutputArrays::outputBacking(description, "speaker_preds", {1, packedFrames, S});
    a.hiresBacking = Nemotron3OutputArrays::outputBacking(description, "speaker_preds_10ms",
                                                          {1, packedFrames * U, S});
    auto& backings = a.predictionOptions.outputBackings;
    backings["speaker_preds"] = a.predsBacking;
    backings["speaker_preds_10ms"] = a.hiresBacking;
    // In split mode the embeddings come from runSplit's own projection, so no such output is
    // bound.
    if (!config_.splitGraph) {
        a.embsBacking = Nemotron3OutputArrays::outputBacking(description, "chunk_pre_encode_embs",
                                                             {1, config_.chunkEncFrames(), D});
        backings["chunk_pre_encode_embs"] = a.embsBacking;
    }
}

// Copies the inputs into the reused arrays, then predicts. The length arrays tell the model how
// many rows of each input count, so they must be rewritten along with the data.
const Nemotron3Models::Output& Nemotron3Models::run(std::span<const float> chunk,
                                                    std::int64_t chunkLength,
                                                    const Nemotron3StreamingState& state) const {
    checkChunkLength(chunkLength);
    checkState(state, config_);
    auto& a = *arrays_;
    const auto start = now();
    a.memoryOptimizer.optimizedCopy(chunk, *a.chunk, 0, true);
    a.memoryOptimizer.optimizedCopy(state.spkcache, *a.spkcache, 0, true);
    a.memoryOptimizer.optimizedCopy(state.fifo, *a.fifo, 0, true);
    storeLength(*a.chunkLength, chunkLength);
    storeLength(*a.spkcacheLength, state.spkcacheLength);
    storeLength(*a.fifoLength, state.fifoLength);
    const platform::ml::MLDictionaryFeatureProvider input({
        {"chunk", MLFeatureValue::fromMultiArray(a.chunk)},
        {"chunk_lengths", MLFeatureValue::fromMultiArray(a.chunkLength)},
        {"spkcache", MLFeatureValue::fromMultiArray(a.spkcache)},
        {"spkcache_lengths", MLFeatureValue::fromMultiArray(a.spkcacheLength)},
        {"fifo", MLFeatureValue::fromMultiArray(a.fifo)},
        {"fifo_lengths", MLFeatureValue::fromMultiArray(a.fifoLength)},
    });
    auto& output = a.output;
    output.inputPrepSeconds = secondsSince(start);
    predictAndReadBack(input, encoderFrames(chunkLength));
    return output;
}

// Does outside the model what run leaves to it: projects the chunk into embeddings, then lines up
// cache, FIFO and embeddings without gaps before predicting.
const Nemotron3Models::Output& Nemotron3Models::runSplit(
    std::span<const float> chunk, std::int64_t chunkLength,
    const Nemotron3StreamingState& state) const {
    auto& a = *arrays_;
    if (!a.packed || !a.attnBias || !a.outputMask || !*preEncodeProjection_) {
        throw Nemotron3Error::invalidState("runSplit called on a non-split configuration");
    }
    const std::int64_t E = config_.chunkEncFrames();
    // The matrix product reads all E rows, padding included, so the chunk must be full-sized even
    // when chunkLength is small.
    requireState(static_cast<std::int64_t>(chunk.size()) >= E * projectionRows,
                 "runSplit needs " + std::to_string(E * projectionRows) + " chunk values, got " +
                     std::to_string(chunk.size()));
    checkChunkLength(chunkLength);
    checkState(state, config_);
    const std::int64_t J = encoderFrames(chunkLength);
    // J rows are packed out of the E embedding rows, so a J above E would read past them.
    requireState(J <= E, "chunk length of " + std::to_string(chunkLength) +
                             " mel frames for a chunk of " + std::to_string(E) + " encoder frames");

    const auto start = now();
    auto& output = a.output;
    output.chunkEmbeddings.resize(static_cast<std::size_t>(E * D));
    // Computes chunk (E by 1024) times projection (1024 by D); the factor 0.0f makes it overwrite
    // the embeddings of the previous run instead of adding to them. The product lands directly in
    // output, where predictAndReadBack leaves it alone in split mode.
    platform::dsp::blas::sgemm(
        platform::dsp::blas::Transpose::none, platform::dsp::blas::Transpose::none,
        static_cast<int>(E), static_cast<int>(D), static_cast<int>(projectionRows), 1.0f,
        chunk.data(), static_cast<int>(projectionRows), (*preEncodeProjection_)->data(),
        static_cast<int>(D), 0.0f, output.chunkEmbeddings.data(), static_cast<int>(D));

    // Cache, FIFO and chunk rows one after another, zeros after them.
    const std::int64_t m = state.spkcacheLength;
    const std::int64_t q = state.fifoLength;
    // With 10 cache rows, 4 FIFO rows and J = 3, n is 17: the chunk starts at row 14 and row 17 is
    // the first padding row. The checks above bound n by spkcacheLen + fifoLen + E.
    const std::int64_t n = m + q + J;
    const std::int64_t packedFrames = config_.packedFrames();
    float* packed = a.packed->data<float>();
    // Distance between rows in floats, which alignment may make larger than D; copying the rows as
    // one block would then misplace them.
    const std::int64_t rowStride = a.packed->strides()[1];
    const auto putRows = [&](const float* from, std::int64_t rows, std::int64_t firstRow) {
        for (std::int64_t r = 0; r < rows; ++r) {
            std::copy_n(from + r * D, D, packed + (firstRow + r) * rowStride);
        }
    };
    putRows(state.spkcache.data(), m, 0);
    putRows(state.fifo.data(), q, m);
    putRows(output.chunkEmbeddings.data(), J, m + q);
    // The array still holds the previous run's rows, so the tail has to be cleared when this run
    // packs fewer.
    for (std::int64_t r = n; r < packedFrames; ++r) {
        std::fill_n(packed + r * rowStride, D, 0.0f);
    }
    float* bias = a.attnBias->data<float>();
    float* mask = a.outputMask->data<float>();
    for (std::int64_t r = 0; r < packedFrames; ++r) {
        // Both arrays are rewritten in full for each run because n changes with the fill of the
        // cache and FIFO; valid rows get 0 and 1, padding rows -30000 and 0.
        bias[r] = r < n ? 0.0f : -30000.0f;
        mask[r] = r < n ? 1.0f : 0.0f;
    }
    const platform::ml::MLDictionaryFeatureProvider input({
        {"packed", MLFeatureValue::fromMultiArray(a.packed)},
        {"attn_bias", MLFeatureValue::fromMultiArray(a.attnBias)},
        {"output_mask", MLFeatureValue::fromMultiArray(a.outputMask)},
    });
    output.inputPrepSeconds = secondsSince(start);
    predictAndReadBack(input, J);
    return output;
}

// Tries once with the output buffers and, if that throws, once more without. backed reports
// whether the buffers were bound to the prediction that succeeded, which readOutput relies on.
std::shared_ptr<platform::ml::MLFeatureProvider> Nemotron3Models::predict(
    const platform::ml::MLFeatureProvider& input, bool& backed) const {
    auto& options = arrays_->predictionOptions;
    backed = !options.outputBackings.empty();
    try {
        return model_->prediction(input, options);
    } catch (const std::exception& error) {
        if (!backed) {
            throw;
        }
        logger().warning(std::string("Output backings rejected (") + error.what() +
                         "); retrying without them");
        // Cleared for good, not just for this retry, so later runs skip the failing attempt. A
        // second failure propagates from the call below.
        options.outputBackings.clear();
        backed = false;
    }
    return model_->prediction(input, options);
}

// Fills the Output piece by piece. If an output is missing midway, some fields already belong to
// this run and others still to an earlier one, so nothing should be read from it after an
// exception.
void Nemotron3Models::predictAndReadBack(const platform::ml::MLFeatureProvider& input,
                                         std::int64_t chunkLength) const {
    auto& a = *arrays_;
    auto& output = a.output;
    const auto predictStart = now();
    bool backed = false;
    const auto result = predict(input, backed);
    const auto predicted = now();
    // Includes a rejected first attempt when there was one.
    output.predictSeconds = std::chrono::duration<double>(predicted - predictStart).count();
    readOutput(*result, backed, "speaker_preds", a.predsBacking, output.predictions);
    readOutput(*result, backed, "speaker_preds_10ms", a.hiresBacking, output.highResPredictions);
    if (!config_.splitGraph) {
        readOutput(*result, backed, "chunk_pre_encode_embs", a.embsBacking, output.chunkEmbeddings);
    }
    output.chunkLength = chunkLength;
    output.readbackSeconds = secondsSince(predicted);
}

void Nemotron3Models::readOutput(const platform::ml::MLFeatureProvider& outputs, bool backed,
                                 const std::string& name,
                                 const std::shared_ptr<MLMultiArray>& backing,
                                 std::vector<float>& values) {
    // A buffer stands in for an output only when it was bound to this very prediction;
    // otherwise it holds nothing this prediction wrote.
    auto array = multiArrayOutput(outputs, name);
    if (!array && backed) {
        array = backing;
    }
    if (!array) {
        throw Nemotron3Error::inferenceFailed("Missing " + name + " output");
    }
    Nemotron3OutputArrays::readFloats(*array, values);
}

}  // namespace sonavex
