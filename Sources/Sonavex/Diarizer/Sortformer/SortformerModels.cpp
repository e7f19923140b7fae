/*
 * Gets a Sortformer model ready, from a local path or through the model hub, and runs it one chunk
 * at a time. Both loaders settle the compute units, obtain the model and hand it to the
 * constructor, which validates the configuration and allocates the input arrays. runMainModel then
 * overwrites those arrays, predicts, and copies the outputs into plain vectors, so an earlier
 * result survives the next run. The output readers return none instead of throwing, which lets a
 * run try an alternative name before it gives up.
 */
#include "Sonavex/Diarizer/Sortformer/SortformerModels.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/System/Environment.h"
#include "Platform/System/HostFacts.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/CompiledModelLoading.h"
#include "Sonavex/Shared/Download/ModelHub.h"
#include "Sonavex/Shared/MLModelConfigurationUtils.h"
#include "Sonavex/Shared/ModelBundle.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace fs = std::filesystem;
using ModelNames::Sortformer::ModelPrecision;
using ModelNames::Sortformer::Variant;
using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

using platform::time::secondsSince;

const AppLogger& logger() {
    static const AppLogger shared("SortformerModels");
    return shared;
}

// An optional sign, then decimal digits only, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    // from_chars accepts a minus but no plus, so the plus is removed by hand. The minus test then
    // keeps "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "188x" stops at the x and gives none, as does a number
    // beyond 64 bits, for which from_chars reports an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text == "-") {
        return std::nullopt;
    }
    return value;
}

// All of a float32 output's values in logical order; none for an absent output or another type.
std::optional<std::vector<float>> floats(const platform::ml::MLFeatureProvider& outputs,
                                         const std::string& name, MLMultiArrayDataType type) {
    const auto array = multiArrayOutput(outputs, name);
    // A wrong type is treated like a missing output, so the caller can go on to its next name or
    // type instead of failing here.
    if (!array || array->dataType() != type) {
        return std::nullopt;
    }
    std::vector<float> values(static_cast<std::size_t>(array->count()));
    for (std::int64_t i = 0; i < array->count(); ++i) {
        // The element is read through value(i) and converted, not copied as raw memory, so the
        // same loop serves float16 outputs as well as float32 ones.
        values[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
    }
    return values;
}

// The first element of an int32 output; none when absent, of another type or empty.
std::optional<std::int64_t> firstInteger(const platform::ml::MLFeatureProvider& outputs,
                                         const std::string& name) {
    const auto array = multiArrayOutput(outputs, name);
    if (!array || array->dataType() != MLMultiArrayDataType::int32 || array->count() < 1) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(array->value(std::int64_t{0}));
}

// Writes the single element of an int32 length array. The range is tested before the cast because
// a length such as 2147483648 has no 32-bit value and would reach the model as a different number.
// The name serves the error text.
void storeLength(MLMultiArray& array, std::int64_t length, const char* name) {
    if (length < std::numeric_limits<std::int32_t>::min() ||
        length > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument(std::string(name) + " of " + std::to_string(length) +
                                    " does not fit in 32 bits");
    }
    array.data<std::int32_t>()[0] = static_cast<std::int32_t>(length);
}

// Expects one of the two high-context variants, since whatever is not highContextV2 gets the
// second name. The caller below has already returned for other variants.
const char* highContextName(Variant variant) {
    return variant == Variant::highContextV2 ? "highContextV2" : "highContextV2_1";
}

// The caller's units always win; only without them is the recommendation made (and logged).
MLComputeUnits unitsFor(const SortformerConfig& config, std::optional<MLComputeUnits> given) {
    return given ? *given : SortformerModels::recommendedComputeUnits(config);
}

}  // namespace

MLComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig& config) {
    const bool highContext = config.modelVariant == Variant::highContextV2 ||
                             config.modelVariant == Variant::highContextV2_1;
    // An empty modelVariant equals neither variant, so it leaves here with all units. Passing this
    // test therefore also guarantees that the dereference in the warning below has a value.
    if (!highContext || config.precision != ModelPrecision::fp16) {
        return MLComputeUnits::all;
    }
    const double gibibytes =
        static_cast<double>(platform::system::hostFacts().physicalMemoryBytes) / 1073741824.0;
    // The bound is inclusive: 8589934592 bytes divide to exactly 8.0 and keep all units, while
    // 6442450944 bytes give 6.0 and fall through to the CPU.
    if (gibibytes >= 8.0) {
        return MLComputeUnits::all;
    }
    logger().warning(std::string("Loading large fp16 ") + highContextName(*config.modelVariant) +
                     " head on a " + platform::text::fixedDecimal(gibibytes, 1) +
                     "GB device with .cpuOnly to avoid the multi-minute ANE compile hang (issue "
                     "#726). Use SortformerConfig.precision = .palettized for an ANE-friendly "
                     "~330MB build, or pass computeUnits explicitly to override.");
    return MLComputeUnits::cpuOnly;
}

platform::ml::MLModelConfiguration SortformerModels::defaultConfiguration() {
    // The variable's presence decides, not its text, so CI=false selects the CPU and Neural Engine
    // too.
    const bool continuousIntegration = platform::system::environmentValue("CI").has_value();
    return MLModelConfigurationUtils::defaultConfiguration(
        continuousIntegration ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::all);
}

SortformerModels SortformerModels::load(const SortformerConfig& config,
                                        const fs::path& mainModelPath,
                                        std::optional<MLComputeUnits> computeUnits) {
    logger().info("Loading Sortformer models from local paths (combined pipeline mode)");
    // The clock starts before the compile, so the reported duration covers both compiling and
    // loading, but not the input arrays, which the constructor makes after the time is taken.
    const auto start = platform::time::currentClock()->now();
    logger().info("Compiling main model...");
    platform::ml::MLModelConfiguration configuration;
    // Resolving the units may log the low-memory warning, so it comes before the compile that the
    // warning is about.
    configuration.computeUnits = unitsFor(config, computeUnits);
    auto main = compileAndLoad(mainModelPath, configuration);
    logger().info("Loaded main Sortformer model (computeUnits=" +
                  std::to_string(static_cast<int>(configuration.computeUnits)) + ")");
    const double seconds = secondsSince(start);
    logger().info("Models loaded in " + platform::text::fixedDecimal(seconds, 2) + "s");
    // The braces call the constructor, so the configuration is validated and the arrays are
    // allocated at this point, after the model has loaded.
    return {config, std::move(main), seconds};
}

SortformerModels SortformerModels::loadFromHuggingFace(
    const SortformerConfig& config, const std::optional<fs::path>& cacheDirectory,
    std::optional<MLComputeUnits> computeUnits, const DownloadProgressHandler& progressHandler) {
    logger().info("Loading Sortformer models from HuggingFace...");
    const auto start = platform::time::currentClock()->now();
    // value_or evaluates its argument first, so modelsRootDirectory() is called even when the
    // caller supplies a directory.
    const fs::path folder = cacheDirectory.value_or(ModelBundle::modelsRootDirectory());
    const auto file = ModelNames::Sortformer::bundle(config);
    // Checked ahead of the compute units and the hub call, so an unsupported configuration neither
    // logs a memory warning nor starts a download.
    if (!file) {
        throw SortformerError::modelLoadFailed("Unsupported Sortformer configuration");
    }
    logger().info("Downloading Sortformer models from HuggingFace from bundle: " + *file + "...");
    const auto units = unitsFor(config, computeUnits);
    auto loaded = ModelHub::loadModels(Repo::sortformer, {*file}, folder, units, *file,
                                       DownloadConfig{}, progressHandler);
    // The hub's result is keyed by file name, so the lookup must use the same string that was
    // requested.
    const auto main = loaded.find(*file);
    // A missing entry and a null model end in the same error, which keeps a null pointer out of
    // the constructor; later calls dereference the model without testing it.
    if (main == loaded.end() || !main->second) {
        throw SortformerError::modelLoadFailed("Failed to load Sortformer models from HuggingFace");
    }
    // This duration spans the whole hub call, fetching included, so compilationDuration() is not
    // comparable with the value that load() records.
    const double seconds = secondsSince(start);
    logger().info("Sortformer models loaded from HuggingFace in " +
                  platform::text::fixedDecimal(seconds, 2) + "s");
    return {config, main->second, seconds};
}

SortformerModels::SortformerModels(const SortformerConfig& config,
                                   std::shared_ptr<platform::ml::MLModel> main,
                                   double compilationDuration)
    : mainModel_(std::move(main)),
      compilationDuration_(compilationDuration),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {
    // Validation comes before the allocations because the configuration's lengths become array
    // shapes.
    config.validate();
    constexpr std::int64_t dims = SortformerConfig::preEncoderDims;
    // The shapes are fixed here for the life of the object, so a configuration with other lengths
    // needs a new SortformerModels, even for the same model.
    chunkArray_ = memoryOptimizer_->createAlignedArray(
        {1, config.chunkMelFrames(), SortformerConfig::melFeatures}, MLMultiArrayDataType::float32);
    fifoArray_ = memoryOptimizer_->createAlignedArray({1, config.fifoLen, dims},
                                                      MLMultiArrayDataType::float32);
    spkcacheArray_ = memoryOptimizer_->createAlignedArray({1, config.spkcacheLen, dims},
                                                          MLMultiArrayDataType::float32);
    chunkLengthArray_ = memoryOptimizer_->createAlignedArray({1}, MLMultiArrayDataType::int32);
    fifoLengthArray_ = memoryOptimizer_->createAlignedArray({1}, MLMultiArrayDataType::int32);
    spkcacheLengthArray_ = memoryOptimizer_->createAlignedArray({1}, MLMultiArrayDataType::int32);
}

std::optional<SortformerModels::EmbeddedConfig> SortformerModels::embeddedConfig() const {
    const auto& metadata = mainModel_->description().creatorDefinedMetadata;
    // A key that is absent and a value that is not a whole decimal number both become none, so the
    // caller has a single case to test.
    const auto read = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = metadata.find(key);
        return found == metadata.end() ? std::nullopt : decimal(found->second);
    };
    const auto chunkLen = read("chunk_len");
    const auto left = read("chunk_left_context");
    const auto right = read("chunk_right_context");
    const auto fifo = read("fifo_len");
    const auto spkcache = read("spkcache_len");
    // One unreadable key discards the whole geometry, so a caller never sees a partly filled one
    // with zeros in the gaps.
    if (!chunkLen || !left || !right || !fifo || !spkcache) {
        return std::nullopt;
    }
    // The values are matched to the fields by position. The five share one type, so reordering
    // EmbeddedConfig without this line would compile and mix them up.
    return EmbeddedConfig{*chunkLen, *left, *right, *fifo, *spkcache};
}

SortformerModels::MainModelOutput SortformerModels::runMainModel(
    std::span<const float> chunk, std::int64_t chunkLength, std::span<const float> spkcache,
    std::int64_t spkcacheLength, std::span<const float> fifo, std::int64_t fifoLength,
    const SortformerConfig&) const {
    // The lengths go first, so one that is out of range throws before any frames are copied. A
    // length array written before the throw does no harm, because the next run writes all three
    // again.
    storeLength(*chunkLengthArray_, chunkLength, "chunk_lengths");
    storeLength(*fifoLengthArray_, fifoLength, "fifo_lengths");
    storeLength(*spkcacheLengthArray_, spkcacheLength, "spkcache_lengths");
    // Each copy starts at the beginning of its array and zeroes what the source does not fill.
    // Without that, a short chunk after a longer one would leave the earlier chunk's last frames
    // in the input.
    memoryOptimizer_->optimizedCopy(chunk, *chunkArray_, 0, true);
    memoryOptimizer_->optimizedCopy(fifo, *fifoArray_, 0, true);
    memoryOptimizer_->optimizedCopy(spkcache, *spkcacheArray_, 0, true);

    // The keys are the model's input names and must match them exactly. Each frame array travels
    // with its length, which tells valid frames from the zero padding.
    const platform::ml::MLDictionaryFeatureProvider input({
        {"chunk", MLFeatureValue::fromMultiArray(chunkArray_)},
        {"chunk_lengths", MLFeatureValue::fromMultiArray(chunkLengthArray_)},
        {"spkcache", MLFeatureValue::fromMultiArray(spkcacheArray_)},
        {"spkcache_lengths", MLFeatureValue::fromMultiArray(spkcacheLengthArray_)},
        {"fifo", MLFeatureValue::fromMultiArray(fifoArray_)},
        {"fifo_lengths", MLFeatureValue::fromMultiArray(fifoLengthArray_)},
    });
    const auto output = mainModel_->prediction(input);

    MainModelOutput result;
    // The name ending in _out is preferred; the plain name is tried when the first is absent or
    // not float32. The other outputs follow the same pattern.
    auto predictions = floats(*output, "speaker_preds_out", MLMultiArrayDataType::float32);
    if (!predictions) {
        predictions = floats(*output, "speaker_preds", MLMultiArrayDataType::float32);
    }
    if (!predictions) {
        throw SortformerError::inferenceFailed("Missing speaker_preds or speaker_preds_out");
    }
    result.predictions = std::move(*predictions);

    // This length comes from the model and counts pre-encoded frames, so it is not the chunkLength
    // argument handed in.
    auto length = firstInteger(*output, "chunk_pre_encoder_lengths_out");
    if (!length) {
        length = firstInteger(*output, "chunk_pre_encoder_lengths");
    }
    if (!length) {
        throw SortformerError::inferenceFailed(
            "Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
    }
    result.chunkLength = *length;

    // Float16 embeddings are widened, as the newer platforms do.
    auto embeddings = floats(*output, "chunk_pre_encoder_embs_out", MLMultiArrayDataType::float32);
    if (!embeddings) {
        embeddings = floats(*output, "chunk_pre_encoder_embs", MLMultiArrayDataType::float32);
    }
    if (!embeddings) {
        // Tried last, so a float32 output under either name wins. Float16 is accepted under the
        // _out name alone.
        embeddings = floats(*output, "chunk_pre_encoder_embs_out", MLMultiArrayDataType::float16);
    }
    if (!embeddings) {
        throw SortformerError::inferenceFailed("Missing chunk_pre_encoder_embs_out");
    }
    result.chunkEmbeddings = std::move(*embeddings);
    return result;
}

}  // namespace sonavex
