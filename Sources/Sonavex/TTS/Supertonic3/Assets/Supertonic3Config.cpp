/*
 * Reads and writes the four integers of "tts.json". decode() passes each through one range check;
 * encoded() writes the same keys, so a config within the ranges decodes back to an equal one.
 */
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3Config.h"

#include <stdexcept>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONDocument.h"
#include "Platform/Coding/JSONFields.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

// Both ends are allowed: a chunk_compress_factor of 64 passes, while 65 throws
// "chunk_compress_factor is 65, outside 1 to 64".
int supertonic3ConfigValue(const platform::json::Value& section, const char* key, int maximum) {
    const int value = platform::json::requiredInt(section, key);
    ConfigChecks::requireWithin(value, 1, maximum, key, [](const ConfigChecks::OutOfRange& fault) {
        return std::invalid_argument(std::string(fault.field) + " is " +
                                     std::to_string(fault.value) + ", outside 1 to " +
                                     std::to_string(fault.maximum));
    });
    return value;
}

}  // namespace

Supertonic3Config Supertonic3Config::decode(std::string_view json) {
    const auto document = platform::json::parseDocument(json);
    const auto& ae = platform::json::requiredField(document, "ae");
    const auto& ttl = platform::json::requiredField(document, "ttl");
    Supertonic3Config config;
    // The upper limits also keep the derived products within int: at most 65,536 × 64 = 4,194,304
    // samples per latent frame and 4,096 × 64 = 262,144 latent channels. Check both products
    // before raising a limit.
    config.ae.sampleRate = supertonic3ConfigValue(ae, "sample_rate", 768000);
    config.ae.baseChunkSize = supertonic3ConfigValue(ae, "base_chunk_size", 65536);
    config.ttl.chunkCompressFactor = supertonic3ConfigValue(ttl, "chunk_compress_factor", 64);
    config.ttl.latentDim = supertonic3ConfigValue(ttl, "latent_dim", 4096);
    return config;
}

std::string Supertonic3Config::encoded() const {
    platform::json::OrderedValue json;
    json["ae"]["sample_rate"] = ae.sampleRate;
    json["ae"]["base_chunk_size"] = ae.baseChunkSize;
    json["ttl"]["chunk_compress_factor"] = ttl.chunkCompressFactor;
    json["ttl"]["latent_dim"] = ttl.latentDim;
    return json.dump();
}

}  // namespace sonavex
