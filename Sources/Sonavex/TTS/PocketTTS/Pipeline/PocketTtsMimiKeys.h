#pragma once

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModelDescription.h"

namespace sonavex {

// The names the Pocket Mimi decoder loop uses: the output carrying one frame of audio, and for
// every streaming-state input the output whose value feeds it on the next call (the model's
// output names need not match its inputs). A pure function of the model's description.
struct PocketTtsMimiKeys {
    struct StatePair {
        std::string input;
        std::string output;

        bool operator==(const StatePair&) const = default;
    };

    class DiscoveryError : public std::runtime_error {
      public:
        enum class Case { unmatchedStateInput, missingAudioOutput };

        // "PocketTTS Mimi decoder: no output of shape [a, b] for state input '{name}'".
        static DiscoveryError unmatchedStateInput(const std::string& name,
                                                  const platform::ml::MLShape& shape);
        // "PocketTTS Mimi decoder is missing a [1, 1, 1920] audio output".
        static DiscoveryError missingAudioOutput();

        Case errorCase() const { return case_; }

      private:
        DiscoveryError(Case errorCase, const std::string& description);

        Case case_;
    };

    // The order state pairs are listed in.
    static constexpr std::array<std::string_view, 24> canonicalStateOrder = {
        "upsample_partial", "attn0_cache",      "attn0_offset",     "attn1_cache",
        "attn1_offset",     "conv0_prev",       "conv0_first",      "convtr0_partial",
        "res0_conv0_prev",  "res0_conv0_first", "res0_conv1_prev",  "res0_conv1_first",
        "convtr1_partial",  "res1_conv0_prev",  "res1_conv0_first", "res1_conv1_prev",
        "res1_conv1_first", "convtr2_partial",  "res2_conv0_prev",  "res2_conv0_first",
        "res2_conv1_prev",  "res2_conv1_first", "conv_final_prev",  "conv_final_first"};

    std::string audioOutput;
    // In canonical order; a state input outside the canonical list has no pair.
    std::vector<StatePair> stateMapping;
    // Every multi-array input but "latent".
    std::map<std::string, platform::ml::MLShape> stateShapes;

    bool operator==(const PocketTtsMimiKeys&) const = default;

    // The audio output is the first output by name declared [1, 1, 1920] (missingAudioOutput
    // before any state is examined). An output named like a state input pairs with it whatever
    // its shape; every other state input takes, in canonical order, the first unused output of
    // its own whole shape, those ordered by trailing number (none last), ties by name. A
    // canonical state input left without one is unmatchedStateInput. Surplus outputs are
    // ignored.
    static PocketTtsMimiKeys discover(const platform::ml::MLModelDescription& description);
};

}  // namespace sonavex
