#pragma once

#include <string>
#include <string_view>

#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

namespace sonavex {

// The latent geometry of a Supertonic-3 repository, read from its "tts.json":
// {"ae": {"sample_rate", "base_chunk_size"}, "ttl": {"chunk_compress_factor", "latent_dim"}},
// four required integers; every other key is ignored.
struct Supertonic3Config {
    struct AEConfig {
        int sampleRate = Supertonic3Constants::sampleRate;
        int baseChunkSize = Supertonic3Constants::baseChunkSize;
        bool operator==(const AEConfig&) const = default;
    };
    struct TTLConfig {
        int chunkCompressFactor = Supertonic3Constants::chunkCompressFactor;
        int latentDim = Supertonic3Constants::latentDim;
        bool operator==(const TTLConfig&) const = default;
    };

    AEConfig ae;
    TTLConfig ttl;

    // 44,100 Hz, 512, 6, 24.
    static Supertonic3Config defaults() { return {}; }

    // Throws (naming the key) when the text is no JSON object, a key is missing, a value is no
    // integer, or a value lies outside what a model can be: sample rate 1 to 768,000, base
    // chunk 1 to 65,536, compression 1 to 64, latent width 1 to 4,096. A zero would divide
    // by zero and an absurd value would size absurd latents, so they count as undecodable.
    static Supertonic3Config decode(std::string_view json);
    // The same four keys, as "tts.json" holds them.
    std::string encoded() const;

    // Samples per latent frame: baseChunkSize × chunkCompressFactor.
    int samplesPerLatentFrame() const { return ae.baseChunkSize * ttl.chunkCompressFactor; }
    // Latent channels: latentDim × chunkCompressFactor.
    int latentChannels() const { return ttl.latentDim * ttl.chunkCompressFactor; }

    bool operator==(const Supertonic3Config&) const = default;
};

}  // namespace sonavex
