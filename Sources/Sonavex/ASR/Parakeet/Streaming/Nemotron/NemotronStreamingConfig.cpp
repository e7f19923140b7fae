/*
 * Builds a streaming configuration from a JSON file, key by key. Each value is read with a
 * fallback and then range-checked, so fallbacks pass through the same checks as values from the
 * file. A value of the wrong type is replaced quietly, while an integer outside its range throws
 * an error naming the key. ConfigChecks finds the fault and Refusal turns it into that error.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronStreamingConfig.h"

#include <limits>
#include <string>
#include <string_view>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::json::Value;

// Beyond this, one dimension or one cache would not fit in memory anyway.
constexpr std::int64_t largestDimension = 1 << 20;
// 2^28 is 268,435,456 elements, or 1 GiB as float32. The default channel cache of 1 × 24 × 70 ×
// 1024 has 1,720,320.
constexpr std::int64_t largestCacheElements = std::int64_t{1} << 28;

// The key's value when it is an integer; the fallback when it is missing or anything else.
std::int64_t integerOr(const Value& json, const char* key, std::int64_t fallback) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number_integer()) {
        return fallback;
    }
    // An unsigned value above the signed maximum would turn negative in a plain cast. Capping it
    // keeps it large, so the caller's upper limit refuses it as too big.
    return found->is_number_unsigned()
               ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                     found->get<std::uint64_t>(),
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
               : found->get<std::int64_t>();
}

// One element that is not an integer discards the whole list: [1, 24, "70"] yields the fallback,
// not a partial shape.
std::vector<std::int64_t> shapeOr(const Value& json, const char* key,
                                  std::vector<std::int64_t> fallback) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) {
        return fallback;
    }
    std::vector<std::int64_t> shape;
    for (const auto& element : *found) {
        const bool tooLarge =
            element.is_number_unsigned() &&
            element.get<std::uint64_t>() > static_cast<std::uint64_t>(largestDimension);
        if (!element.is_number_integer() || tooLarge) {
            return fallback;
        }
        shape.push_back(element.get<std::int64_t>());
    }
    // An empty list comes back empty instead of being replaced, which leaves the refusal to the
    // shape check.
    return shape;
}

// A chunk_ms of -5 reads "Invalid metadata.json value for chunk_ms: -5".
ASRError invalidValue(std::string_view key, const std::string& value) {
    return ASRError::processingFailed("Invalid metadata.json value for " + std::string(key) + ": " +
                                      value);
}

// Words each refusal of a value the metadata cannot hold.
struct Refusal {
    // The fault's type selects the overload, so each kind of fault a check can report needs one
    // here.
    ASRError operator()(const ConfigChecks::OutOfRange& fault) const {
        return invalidValue(fault.field, std::to_string(fault.value));
    }
    ASRError operator()(const ConfigChecks::NoDimensions& fault) const {
        return invalidValue(fault.field, "no dimensions");
    }
    ASRError operator()(const ConfigChecks::BadDimension& fault) const {
        return invalidValue(fault.field, "a dimension of " + std::to_string(fault.extent));
    }
    ASRError operator()(const ConfigChecks::TooLarge& fault) const {
        return invalidValue(fault.what, "more elements than a cache can hold");
    }
};

// The range check has to come before the cast: with the value held between least and 2^20,
// narrowing to int cannot lose anything.
int dimension(const Value& json, const char* key, std::int64_t fallback, std::int64_t least) {
    const std::int64_t value = integerOr(json, key, fallback);
    ConfigChecks::requireWithin(value, least, largestDimension, key, Refusal{});
    return static_cast<int>(value);
}

}  // namespace

NemotronStreamingConfig NemotronStreamingConfig::fromMetadata(const std::filesystem::path& file) {
    const auto json = Value::parse(platform::files::readContents(file));
    if (!json.is_object()) {
        throw ASRError::processingFailed("Invalid metadata.json format");
    }
    // An untouched copy that supplies fallbacks while config is being filled in.
    const NemotronStreamingConfig defaults;
    NemotronStreamingConfig config;
    config.sampleRate = dimension(json, "sample_rate", defaults.sampleRate, 1);
    config.melFeatures = dimension(json, "mel_features", defaults.melFeatures, 1);
    // The fallbacks 112, 1120 and 121 belong together and differ from the struct's defaults: 112
    // frames of 160 samples at 16 kHz last 1,120 ms, and 9 cached frames in front make 121.
    config.chunkMelFrames = dimension(json, "chunk_mel_frames", 112, 1);
    config.chunkMs = dimension(json, "chunk_ms", 1120, 0);
    // Zero is allowed here, for a model that takes no frames from the previous chunk.
    config.preEncodeCache = dimension(json, "pre_encode_cache", defaults.preEncodeCache, 0);
    config.totalMelFrames = dimension(json, "total_mel_frames", 121, 1);
    // Needs both fields already read. A total of 121 with a cache of 9 passes; a total of 8 with
    // the same cache throws.
    ConfigChecks::require(config.totalMelFrames >= config.preEncodeCache, [&] {
        return invalidValue("total_mel_frames", std::to_string(config.totalMelFrames) +
                                                    " is below pre_encode_cache " +
                                                    std::to_string(config.preEncodeCache));
    });
    config.vocabSize = dimension(json, "vocab_size", defaults.vocabSize, 1);
    // Read apart from dimension() because it is an id, not an extent: 0 is valid and the upper
    // limit is the 32-bit maximum, not 2^20.
    const std::int64_t blank = integerOr(json, "blank_idx", defaults.blankIdx);
    ConfigChecks::requireWithin(blank, 0, std::numeric_limits<std::int32_t>::max(), "blank_idx",
                                Refusal{});
    config.blankIdx = static_cast<int>(blank);
    config.encoderDim = dimension(json, "encoder_dim", defaults.encoderDim, 1);
    config.decoderHidden = dimension(json, "decoder_hidden", defaults.decoderHidden, 1);
    config.decoderLayers = dimension(json, "decoder_layers", defaults.decoderLayers, 1);
    config.cacheChannelShape = shapeOr(json, "cache_channel_shape", defaults.cacheChannelShape);
    config.cacheTimeShape = shapeOr(json, "cache_time_shape", defaults.cacheTimeShape);
    // Checked after the fallback is chosen, for each dimension and for the product of them all,
    // since modest dimensions can still multiply to an oversized cache.
    ConfigChecks::requireShape(config.cacheChannelShape, largestDimension, largestCacheElements,
                               "cache_channel_shape", Refusal{});
    ConfigChecks::requireShape(config.cacheTimeShape, largestDimension, largestCacheElements,
                               "cache_time_shape", Refusal{});
    return config;
}

}  // namespace sonavex
