#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sonavex {

// A built-in voice's pre-computed transformer key-value cache, which lets synthesis start from
// a primed cache instead of conditioning on audio.
struct PocketTtsVoiceCacheSnapshot {
    struct LayerCache {
        // The layer's [2, 1, T, 16, 64] tensor in row-major order: T·1024 keys, then T·1024
        // values.
        std::vector<float> cache;
        // How many positions the voice occupies in the layer.
        std::int64_t offset = 0;

        bool operator==(const LayerCache&) const = default;
    };

    // Element i belongs to transformer layer i.
    std::vector<LayerCache> layers;
    // T: the positions stored per layer.
    std::int64_t cacheSeqLen = 0;

    bool operator==(const PocketTtsVoiceCacheSnapshot&) const = default;
};

// A voice to condition synthesis on: prompt frames (1,024 values each) from a recording, or a
// cache snapshot for a built-in voice (with no prompt).
struct PocketTtsVoiceData {
    std::vector<float> audioPrompt;
    std::int64_t promptLength = 0;
    std::optional<PocketTtsVoiceCacheSnapshot> cacheSnapshot;

    bool operator==(const PocketTtsVoiceData&) const = default;
};

namespace PocketTtsConstantsLoader {

// The snapshot in the bytes of a voice's safetensors file: per layer i, the F32 tensor
// "transformer.layers.{i}.self_attn/cache" of shape [2, 1, T, 16, 64] (the same T in every
// layer) and the I64 tensor "transformer.layers.{i}.self_attn/offset" of shape [1]; layers
// numbered from 0 without gaps. Each cache's span holds exactly the T·2048 floats its shape
// declares and T is at most 512, the positions a cache has (invalidSize otherwise); each offset
// lies in 0 to 512, within the T positions stored, and at most 510, so that a text token and a
// frame still fit after the voice (malformed otherwise): a damaged voice is refused when it is
// read, not at its first synthesis. Other tensors are ignored. Fails with a LoadError whose message
// starts with `label` +
// ".safetensors: ".
PocketTtsVoiceCacheSnapshot voiceCacheSnapshot(std::string_view bytes, std::string_view label);

}  // namespace PocketTtsConstantsLoader

}  // namespace sonavex
