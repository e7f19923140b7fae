#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModelDescription.h"

namespace sonavex {

// The output names of a Pocket conditioner or flow-LM step model: one key-value-cache output and
// one position counter per transformer layer, in layer order, and the flow-LM's hidden-state and
// end-of-speech outputs. Discovered from a model's description by output shape, or generated
// for the Neural Engine variants, whose names are fixed. Pure functions: no prediction runs.
struct PocketTtsLayerKeys {
    // Which model the keys describe; only flow-LM keys name the hidden state and end of speech.
    enum class ModelKind { cond, flowlm };

    class DiscoveryError : public std::runtime_error {
      public:
        enum class Case { shapeMismatch, positionMismatch, missingFlowLMOutputs };

        // "PocketTTS layer-key discovery on {model}: expected {expected} cache outputs, found
        // {found}".
        static DiscoveryError shapeMismatch(const std::string& modelName, std::int64_t expected,
                                            std::int64_t found);
        // "PocketTTS layer-key discovery on {model}: {caches} cache outputs but {positions}
        // position outputs".
        static DiscoveryError positionMismatch(const std::string& modelName, std::int64_t caches,
                                               std::int64_t positions);
        // "PocketTTS {model} missing flowlm outputs (transformer={found}, eos={found})".
        static DiscoveryError missingFlowLMOutputs(const std::string& modelName,
                                                   bool hasTransformerOut, bool hasEosLogit);

        Case errorCase() const { return case_; }

      private:
        DiscoveryError(Case errorCase, const std::string& description);

        Case case_;
    };

    // Discovered: the layer's combined key/value cache output. Generated: "new_k_cache{i}".
    std::vector<std::string> cacheKeys;
    // Generated keys only: "new_v_cache{i}".
    std::optional<std::vector<std::string>> vCacheKeys;
    // Discovered: the layer's [1] counter. Generated: "new_position{i}".
    std::vector<std::string> positionKeys;
    // Flow-LM keys only.
    std::optional<std::string> transformerOut;
    std::optional<std::string> eosLogit;

    bool operator==(const PocketTtsLayerKeys&) const = default;

    // Classifies the outputs by their whole declared shape: [2, 1, 512, 16, 64] caches, [1]
    // positions, [1, 1, 1024] the hidden state, [1, 1, 1] end of speech; others are ignored.
    // Outputs are visited by name, so among several hidden-state (or end-of-speech) outputs the
    // first by name wins. Caches sort by cacheLayerIndex, positions by trailingNumber, a name
    // without an index after every indexed one, ties by name. Throws DiscoveryError: a cache
    // count other than `expectedLayers` (before positions are counted), then a position count
    // other than it, then, for `flowlm`, a missing hidden-state or end-of-speech output.
    // Conditioner keys never carry those two names. `modelName` serves the messages only.
    static PocketTtsLayerKeys discover(const platform::ml::MLModelDescription& description,
                                       ModelKind kind, std::int64_t expectedLayers,
                                       const std::string& modelName);

    // The fixed names of the Neural Engine variants for layers 0 ..< `layers`, the layer number
    // appended in decimal; flow-LM keys add "transformer_out" and "is_eos".
    static PocketTtsLayerKeys aneKeys(std::int64_t layers, ModelKind kind);

    // For "new_cache_{n}" (n up to the next "_" or the end, a decimal integer with an optional
    // sign): (n − 1) / 2 truncated toward zero, so new_cache_1 and new_cache_2 are layer 0. None
    // without the prefix or a parsable number.
    static std::optional<std::int64_t> cacheLayerIndex(std::string_view name);
    // The longest run of numeric characters ending the name, read as a decimal integer; none when
    // there is no run or it does not parse (digits of another script, overflow).
    static std::optional<std::int64_t> trailingNumber(std::string_view name);
};

}  // namespace sonavex
