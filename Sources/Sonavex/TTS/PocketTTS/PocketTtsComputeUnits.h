#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"

namespace sonavex {

// The compute units each Pocket model is loaded with; an unset field leaves the choice to the
// placement (see `resolved`). Equal when every field is; an unset field equals only an unset one.
struct PocketTtsComputeUnits {
    using MLComputeUnits = platform::ml::MLComputeUnits;

    // The choices actually used to load the models of one placement.
    struct Resolved {
        MLComputeUnits conditioner;
        MLComputeUnits flowLM;
        MLComputeUnits flowDecoder;
        MLComputeUnits mimiDecoder;

        bool operator==(const Resolved&) const = default;
    };

    std::optional<MLComputeUnits> conditioner;
    std::optional<MLComputeUnits> flowLM;
    std::optional<MLComputeUnits> flowDecoder;
    std::optional<MLComputeUnits> mimiDecoder;
    std::optional<MLComputeUnits> mimiEncoder;

    bool operator==(const PocketTtsComputeUnits&) const = default;

    // Every field unset.
    static PocketTtsComputeUnits defaultUnits() { return {}; }
    // Every field set to `units`.
    static PocketTtsComputeUnits uniform(MLComputeUnits units);
    // CPU and GPU everywhere except the Mimi decoder, which runs on the CPU only.
    static PocketTtsComputeUnits avoidNeuralEngine();

    // Set fields unchanged; unset ones: all compute units, except the flow LM on `ane` (CPU and
    // Neural Engine) and the Mimi decoder (CPU only). The Mimi encoder takes no part.
    Resolved resolved(PocketTtsModelPlacement placement) const;
};

// The label of a compute-unit value in log lines: "cpuOnly", "cpuAndGPU", "all",
// "cpuAndNeuralEngine", or "unknown(" + the raw value + ")" for any other value.
std::string pocketTtsLabel(platform::ml::MLComputeUnits units);

}  // namespace sonavex

// Combines the five fields in declaration order.
template <>
struct std::hash<sonavex::PocketTtsComputeUnits> {
    std::size_t operator()(const sonavex::PocketTtsComputeUnits& units) const;
};
