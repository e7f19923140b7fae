/*
 * Reads a model set's metadata into a configuration, maps language codes to prompt ids and refuses
 * values that a stream could not run on. Reading is lenient: the helpers give nothing for a
 * missing or ill-typed value, and a default or a value derived from other keys takes its place.
 * Ranges are not judged there, so validateForStreaming has to run before sizes are computed or
 * arrays made from the result. Its checks hand over the facts of a fault, and the callables given
 * to them word the error through cannotStream.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronMultilingualStreamingConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/Text/CaseMapping.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::json::Value;

// The JSON value as an integer when it is a number with an exact integer value that fits.
std::optional<std::int64_t> exactInteger(const Value& value) {
    // Unsigned values get their own branch because they can exceed the signed range:
    // 9223372036854775808 gives nothing here, where a bare cast would turn it negative.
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
        // 112.0 counts as 112, while 112.5 gives nothing. The range is tested before the cast
        // because converting a double that does not fit is undefined behaviour.
        if (std::trunc(number) == number && ConfigChecks::fitsInt64(number)) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

// A missing key and an unusable value look the same to the caller, so both lead to the fallback.
std::optional<std::int64_t> integerAt(const Value& json, const char* key) {
    const auto found = json.find(key);
    return found == json.end() ? std::nullopt : exactInteger(*found);
}

// One bad element discards the whole list, since a shape with a dimension left out would be a
// different shape. An empty array is a valid result, not a missing one: an empty cache shape
// replaces the default and is left for validateForStreaming to judge.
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

// An empty object gives an empty table, not the default one; promptId then answers defaultPromptId
// for every language.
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

// Builds the error without throwing it, so that it can be returned from the callables passed to
// the checks.
ASRError cannotStream(std::string_view field, const std::string& problem) {
    return ASRError::processingFailed(
        "Multilingual configuration cannot stream: " + std::string(field) + " " + problem);
}

// Words each refusal of a configuration that cannot stream.
struct Refusal {
    // A sample rate of 0 reads "Multilingual configuration cannot stream: sample_rate is 0, below
    // 1".
    ASRError operator()(const ConfigChecks::OutOfRange& fault) const {
        return cannotStream(fault.field, "is " + std::to_string(fault.value) + ", below " +
                                             std::to_string(fault.minimum));
    }
    ASRError operator()(const ConfigChecks::BeyondInt32& fault) const {
        return cannotStream(fault.field, "is " + std::to_string(fault.value) + ", beyond 32 bits");
    }
    ASRError operator()(const ConfigChecks::NoDimensions& fault) const {
        return cannotStream(fault.field, "has no dimensions");
    }
    ASRError operator()(const ConfigChecks::BadDimension& fault) const {
        return cannotStream(fault.field, "has a dimension of " + std::to_string(fault.extent));
    }
    ASRError operator()(const ConfigChecks::TooLarge& fault) const {
        return cannotStream(fault.what, "holds more elements than a cache can");
    }
};

// Beyond this a cache would not fit in memory anyway (1 GiB of 32-bit floats).
constexpr std::int64_t largestCacheElements = std::int64_t{1} << 28;

// The refusal of a field whose value makes `consequence`.
auto makes(const char* consequence) {
    // The closure copies the pointer and not the text, so `consequence` must outlive it; the
    // string literals passed below do.
    return [=](const ConfigChecks::TooLarge& fault) {
        return cannotStream(fault.what, std::string("makes ") + consequence);
    };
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
    // The two fallbacks are worked out only for a missing key, held to 64 bits: a chunk too long
    // for them is refused by validateForStreaming.
    const auto chunkMs = integerAt(json, "chunk_ms");
    // A file with only "chunk_mel_frames" of 56 gets 56 × 10 = 560 ms.
    config.chunkMs =
        chunkMs ? *chunkMs : ConfigChecks::saturatingProduct(config.chunkMelFrames, 10);
    config.preEncodeCache = integerAt(json, "pre_encode_cache").value_or(defaults.preEncodeCache);
    // The fallback is the chunk with the usual cache of 9, whatever "pre_encode_cache" says.
    const auto totalMelFrames = integerAt(json, "total_mel_frames");
    // With 56 chunk frames this gives 65. With 5 chunk frames and a "pre_encode_cache" of 20 it
    // gives 14, which validateForStreaming refuses as below the cache.
    config.totalMelFrames =
        totalMelFrames ? *totalMelFrames : ConfigChecks::saturatingSum(config.chunkMelFrames, 9);
    const auto vocabSize = integerAt(json, "vocab_size");
    config.vocabSize = vocabSize.value_or(defaults.vocabSize);
    // The optional is kept apart from config.vocabSize so that the blank follows the vocabulary
    // only when the file gives one: a "vocab_size" of 500 alone makes the blank 500, just past ids
    // 0 to 499.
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
    // Duplicates collapse in the set. Without a usable list the set stays empty, and the tokenizer
    // then treats no id as a tag.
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
    // The code is tried unchanged first, so a key with an underscore or unusual casing can still
    // be matched exactly.
    if (const auto id = lookUp(std::string(*language))) {
        return *id;
    }
    // "en_us" becomes "en-us" here; if that is no key, the steps below try "en-US" and then "en".
    std::string hyphenated(*language);
    std::replace(hyphenated.begin(), hyphenated.end(), '_', '-');
    if (const auto id = lookUp(hyphenated)) {
        return *id;
    }
    // At most two pieces: the text before the first separating hyphen, and everything after
    // it; empty pieces are dropped (so a leading hyphen is skipped).
    std::vector<std::string> pieces;
    std::size_t at = 0;
    // "zh-Hans-CN" gives "zh" and "Hans-CN", so the next lookup is "zh-HANS-CN". For "-en" the
    // hyphen at 0 adds no piece and the search moves on to "en". "en-" ends the loop with one
    // piece, as nothing follows the hyphen.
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
    // There are no pieces when the code is a lone "-" or "_", and pieces[0] must not be read then.
    if (!pieces.empty()) {
        if (const auto id = lookUp(platform::text::lowercased(pieces[0]))) {
            return *id;
        }
    }
    return defaultPromptId;
}

void NemotronMultilingualStreamingConfig::validateForStreaming() const {
    // The second member of each pair is the metadata key, so the error names what to look for in
    // the file.
    for (const auto& [value, field] : {std::pair{sampleRate, "sample_rate"},
                                       {chunkMelFrames, "chunk_mel_frames"},
                                       {melFeatures, "mel_features"},
                                       {decoderLayers, "decoder_layers"},
                                       {decoderHidden, "decoder_hidden"},
                                       {encoderDim, "encoder_dim"}}) {
        ConfigChecks::requireAtLeast(value, 1, field, Refusal{});
    }
    // Zero is allowed: chunks may carry nothing over from the one before.
    ConfigChecks::requireAtLeast(preEncodeCache, 0, "pre_encode_cache", Refusal{});
    // The cache is known to be at least 0 by now, so the second condition matters only when both
    // values are 0, which would leave an empty encoder input.
    ConfigChecks::require(totalMelFrames >= preEncodeCache && totalMelFrames >= 1, [&] {
        return cannotStream("total_mel_frames", "is " + std::to_string(totalMelFrames) +
                                                    ", below pre_encode_cache " +
                                                    std::to_string(preEncodeCache));
    });
    // This also keeps chunkSamples() in range: at the limit of 268,435,456 frames it gives
    // 42,949,672,960 samples, far inside 64 bits.
    ConfigChecks::require(chunkMelFrames <= largestCacheElements, [] {
        return cannotStream("chunk_mel_frames", "makes a chunk longer than can be held");
    });
    // The default input is 121 × 128 = 15,488 elements. Two factors that are each acceptable can
    // still be too large together, so the product is what is limited.
    ConfigChecks::product({totalMelFrames, melFeatures}, largestCacheElements, "total_mel_frames",
                          makes("an encoder input larger than can be allocated"));
    ConfigChecks::product({decoderLayers, decoderHidden}, largestCacheElements, "decoder_hidden",
                          makes("a decoder state larger than can be allocated"));
    const auto unlimited = std::numeric_limits<std::int64_t>::max();
    // The default channel cache holds 1 × 24 × 56 × 1024 = 1,376,256 elements and the default time
    // cache 196,608, both far below the limit.
    ConfigChecks::requireShape(cacheChannelShape, unlimited, largestCacheElements,
                               "cache_channel_shape", Refusal{});
    ConfigChecks::requireShape(cacheTimeShape, unlimited, largestCacheElements, "cache_time_shape",
                               Refusal{});
    // The stream reset narrows the blank to 32 bits with a plain cast, which would silently change
    // a larger id.
    ConfigChecks::requireInt32(blankIdx, "blank_idx", Refusal{});
    ConfigChecks::requireInt32(defaultPromptId, "default_prompt_id", Refusal{});
    // Every entry is checked, because promptId can return any of them once a language is chosen;
    // the key in the message shows which entry is at fault.
    for (const auto& [language, id] : promptDictionary) {
        ConfigChecks::requireInt32(id, "prompt_dictionary[" + language + "]", Refusal{});
    }
    // A forced prefix feeds one of these ids to the decoder as a 32-bit token.
    for (const std::int64_t id : langTagTokenIds) {
        ConfigChecks::requireInt32(id, "lang_tag_token_ids", Refusal{});
    }
}

}  // namespace sonavex
