/*
 * Turns optional per-model choices into the concrete units for loading, and supplies presets, log
 * labels and a hash for them. The presets fill the struct by position, so they and the hash depend
 * on the field order in the header.
 */
#include "Sonavex/TTS/PocketTTS/PocketTtsComputeUnits.h"

#include <array>

namespace sonavex {

using platform::ml::MLComputeUnits;

PocketTtsComputeUnits PocketTtsComputeUnits::uniform(MLComputeUnits units) {
    return {units, units, units, units, units};
}

PocketTtsComputeUnits PocketTtsComputeUnits::avoidNeuralEngine() {
    // The fourth value belongs to the Mimi decoder and the fifth to the Mimi encoder.
    return {MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU, MLComputeUnits::cpuAndGPU,
            MLComputeUnits::cpuOnly, MLComputeUnits::cpuAndGPU};
}

PocketTtsComputeUnits::Resolved PocketTtsComputeUnits::resolved(
    PocketTtsModelPlacement placement) const {
    // The placement only picks the fallback: a flowLM set to cpuOnly stays cpuOnly even on `ane`.
    const MLComputeUnits flowLMDefault = placement == PocketTtsModelPlacement::ane
                                             ? MLComputeUnits::cpuAndNeuralEngine
                                             : MLComputeUnits::all;
    return {conditioner.value_or(MLComputeUnits::all), flowLM.value_or(flowLMDefault),
            flowDecoder.value_or(MLComputeUnits::all),
            mimiDecoder.value_or(MLComputeUnits::cpuOnly)};
}

std::string pocketTtsLabel(MLComputeUnits units) {
    // Known values return inside the switch, so only a number outside the enum reaches the line
    // after it.
    switch (units) {
        case MLComputeUnits::cpuOnly:
        case MLComputeUnits::cpuAndGPU:
        case MLComputeUnits::all:
        case MLComputeUnits::cpuAndNeuralEngine:
            return std::string(platform::ml::toString(units));
    }
    // The platform's name reads an unknown value as "all"; the log names it as it is.
    return "unknown(" + std::to_string(static_cast<int>(units)) + ")";
}

}  // namespace sonavex

std::size_t std::hash<sonavex::PocketTtsComputeUnits>::operator()(
    const sonavex::PocketTtsComputeUnits& units) const {
    std::size_t seed = 0;
    for (const auto& field : std::array{units.conditioner, units.flowLM, units.flowDecoder,
                                        units.mimiDecoder, units.mimiEncoder}) {
        // An unset field hashes apart from every set value.
        const std::size_t value = field ? static_cast<std::size_t>(*field) + 1 : 0;
        // Mixing in the shifted seed makes position count, so the same unit set in two different
        // fields generally hashes differently.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
