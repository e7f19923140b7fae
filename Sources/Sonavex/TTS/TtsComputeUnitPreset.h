#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// Named choices of compute units for a synthesizer's models, as a command line offers them.
// The raw values are "default", "allAne", "cpuAndGpu", "cpuOnly" and "aneTailGpu";
// fromString<TtsComputeUnitPreset> reads them exactly.
enum class TtsComputeUnitPreset {
    defaultUnits,  // "default": each synthesizer's own choice
    allAne,
    cpuAndGpu,
    cpuOnly,
    aneTailGpu,  // the Neural Engine for the early stages, the GPU for the last
};

template <>
std::span<const TtsComputeUnitPreset> allCases<TtsComputeUnitPreset>();

// The raw value.
std::string_view toString(TtsComputeUnitPreset preset);

// The command-line spelling: "default", "all-ane", "cpu-and-gpu", "cpu-only", "ane-tail-gpu".
std::string_view cliValue(TtsComputeUnitPreset preset);

// The preset a command-line value names, compared in lower case and untrimmed with each
// preset's spelling and then its further forms ("ane", "neural-engine"; "cpuandgpu", "gpu";
// "cpu", "cpuonly"; "anetailgpu", "m5"), presets in declaration order; none when nothing
// matches.
std::optional<TtsComputeUnitPreset> presetFromCliValue(std::string_view value);

// The one setting that applies to every model of the synthesizer, or none where the preset is
// not one uniform setting (defaultUnits, aneTailGpu).
std::optional<platform::ml::MLComputeUnits> uniformUnits(TtsComputeUnitPreset preset);

}  // namespace sonavex
