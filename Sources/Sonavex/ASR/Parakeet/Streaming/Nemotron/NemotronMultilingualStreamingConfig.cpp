#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/Shared/ASRError.h"

namespace sonavex {

namespace {

using platform::json::Value;

// 2^63 as a double: the first value past the largest signed 64-bit integer.
constexpr double beyondInt64 = 9223372036854775808.0;

// The JSON value as an integer when it is a number with an exact integer value that fits.
std::optional<std::int64_t> exactInteger(const Value& value) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && number >= -beyondInt64 &&
            number < beyondInt64) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerAt(const Value& json, const char* key) {
    const auto found = json.find(key);
    return found == json.end() ? std::nullopt : exactInteger(*found);
}

std::optional<std::vector<std::int64_t>> integersAt(const Value& json, const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> integers;
    for (const auto& element : *found) {
        const auto integer = exactInteger(element);
        if (!integer) {
            return std::nullopt;
        }
        integers.push_back(*integer);
    }
    return integers;
}

std::optional<std::map<std::string, std::int64_t>> promptTableAt(const Value& json,
                                                                 const char* key) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_object()) {
        return std::nullopt;
    }
    std::map<std::string, std::int64_t> table;
    for (const auto& [language, value] : found->items()) {
        const auto integer = exactInteger(value);
        if (!integer) {
            return std::nullopt;
        }
        table[language] = *integer;
    }
    return table;
}

[[noreturn]] void refuse(const std::string& field, const std::string& problem) {
    throw ASRError::processingFailed("Multilingual configuration cannot stream: " + field + " " +
                                     problem);
}

void requireAtLeastOne(std::int64_t value, const char* field) {
    if (value < 1) {
        refuse(field, "is " + std::to_string(value) + ", below 1");
    }
}

void requireInt32(std::int64_t value, const std::string& field) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        refuse(field, "is " + std::to_string(value) + ", beyond 32 bits");
    }
}

// Beyond this a cache would not fit in memory anyway (1 GiB of 32-bit floats).
constexpr std::int64_t largestCacheElements = std::int64_t{1} << 28;

void requireCacheShape(const std::vector<std::int64_t>& shape, const char* field) {
    if (shape.empty()) {
        refuse(field, "has no dimensions");
    }
    std::int64_t elements = 1;
    for (const std::int64_t extent : shape) {
        if (extent < 1) {
            refuse(field, "has a dimension of " + std::to_string(extent));
        }
        if (extent > largestCacheElements / elements) {
            refuse(field, "holds more elements than a cache can");
        }
        elements *= extent;
    }
}

}  // namespace

NemotronMultilingualStreamingConfig NemotronMultilingualStreamingConfig::fromMetadata(
    const std::filesystem::path& file) {
    const auto json = Value::parse(platform::files::readContents(file));
    if (!json.is_object()) {
        throw ASRError::processingFailed("Invalid multilingual metadata.json format");
    }
    const NemotronMultilingualStreamingConfig defaults;
    NemotronMultilingualStreamingConfig config;
    config.chunkMelFrames = integerAt(json, "chunk_mel_frames").value_or(defaults.chunkMelFrames);
    config.sampleRate = integerAt(json, "sample_rate").value_or(defaults.sampleRate);
    config.melFeatures = integerAt(json, "mel_features").value_or(defaults.melFeatures);
    config.chunkMs = integerAt(json, "chunk_ms").value_or(config.chunkMelFrames * 10);
    config.preEncodeCache = integerAt(json, "pre_encode_cache").value_or(defaults.preEncodeCache);
    // The fallback is the chunk with the usual cache of 9, whatever "pre_encode_cache" says.
    config.totalMelFrames = integerAt(json, "total_mel_frames").value_or(config.chunkMelFrames + 9);
    const auto vocabSize = integerAt(json, "vocab_size");
    config.vocabSize = vocabSize.value_or(defaults.vocabSize);
    config.blankIdx = integerAt(json, "blank_idx").value_or(vocabSize.value_or(defaults.blankIdx));
    config.encoderDim = integerAt(json, "encoder_dim").value_or(defaults.encoderDim);
    config.decoderHidden = integerAt(json, "decoder_hidden").value_or(defaults.decoderHidden);
    config.decoderLayers = integerAt(json, "decoder_layers").value_or(defaults.decoderLayers);
    config.cacheChannelShape =
        integersAt(json, "cache_channel_shape").value_or(defaults.cacheChannelShape);
    config.cacheTimeShape = integersAt(json, "cache_time_shape").value_or(defaults.cacheTimeShape);
    config.numPrompts = integerAt(json, "num_prompts").value_or(defaults.numPrompts);
    config.defaultPromptId =
        integerAt(json, "default_prompt_id").value_or(defaults.defaultPromptId);
    config.promptDictionary =
        promptTableAt(json, "prompt_dictionary").value_or(defaults.promptDictionary);
    if (const auto tags = integersAt(json, "lang_tag_token_ids")) {
        config.langTagTokenIds = std::set<std::int64_t>(tags->begin(), tags->end());
    }
    return config;
}

std::int64_t NemotronMultilingualStreamingConfig::promptId(
    const std::optional<std::string_view>& language) const {
    if (!language || language->empty()) {
        return defaultPromptId;
    }
    const auto lookUp = [&](const std::string& key) -> std::optional<std::int64_t> {
        const auto found = promptDictionary.find(key);
        return found == promptDictionary.end() ? std::nullopt : std::optional(found->second);
    };
    if (const auto id = lookUp(std::string(*language))) {
        return *id;
    }
    std::string hyphenated(*language);
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    if (const auto id = lookUp(hyphenated)) {
        return *id;
    }
    // At most two pieces: the text before the first separating hyphen, and everything after
    // it; empty pieces are dropped (so a leading hyphen is skipped).
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < hyphenated.size() && pieces.size() < 2) {
        const std::size_t hyphen = hyphenated.find('-', at);
        if (pieces.size() == 1 || hyphen == std::string::npos) {
            pieces.push_back(hyphenated.substr(at));
            break;
        }
        if (hyphen > at) {
            pieces.push_back(hyphenated.substr(at, hyphen - at));
        }
        at = hyphen + 1;
    }
    if (pieces.size() == 2) {
        if (const auto id = lookUp(platform::text::lowercased(pieces[0]) + "-" +
                                   platform::text::uppercased(pieces[1]))) {
            return *id;
        }
    }
    if (!pieces.empty()) {
        if (const auto id = lookUp(platform::text::lowercased(pieces[0]))) {
            return *id;
        }
    }
    return defaultPromptId;
}

void NemotronMultilingualStreamingConfig::validateForStreaming() const {
    requireAtLeastOne(sampleRate, "sample_rate");
    requireAtLeastOne(chunkMelFrames, "chunk_mel_frames");
    requireAtLeastOne(melFeatures, "mel_features");
    requireAtLeastOne(decoderLayers, "decoder_layers");
    requireAtLeastOne(decoderHidden, "decoder_hidden");
    requireAtLeastOne(encoderDim, "encoder_dim");
    if (preEncodeCache < 0) {
        refuse("pre_encode_cache", "is " + std::to_string(preEncodeCache) + ", below 0");
    }
    if (totalMelFrames < preEncodeCache || totalMelFrames < 1) {
        refuse("total_mel_frames", "is " + std::to_string(totalMelFrames) +
                                       ", below pre_encode_cache " +
                                       std::to_string(preEncodeCache));
    }
    if (chunkMelFrames > largestCacheElements) {
        refuse("chunk_mel_frames", "makes a chunk longer than can be held");
    }
    if (totalMelFrames > largestCacheElements / melFeatures) {
        refuse("total_mel_frames", "makes an encoder input larger than can be allocated");
    }
    if (decoderHidden > largestCacheElements / decoderLayers) {
        refuse("decoder_hidden", "makes a decoder state larger than can be allocated");
    }
    requireCacheShape(cacheChannelShape, "cache_channel_shape");
    requireCacheShape(cacheTimeShape, "cache_time_shape");
    requireInt32(blankIdx, "blank_idx");
    requireInt32(defaultPromptId, "default_prompt_id");
    for (const auto& [language, id] : promptDictionary) {
        requireInt32(id, "prompt_dictionary[" + language + "]");
    }
    for (const std::int64_t id : langTagTokenIds) {
        requireInt32(id, "lang_tag_token_ids");
    }
}

}  // namespace sonavex
