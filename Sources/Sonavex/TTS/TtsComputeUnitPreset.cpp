/*
 * Answers every question about a preset from one constant table. Lookups by preset index the table
 * with the enum value, while lookup by command-line text scans the rows from the top. The list of
 * cases is derived from the same rows, so a new preset needs one new row here.
 */
#include "Sonavex/TTS/TtsComputeUnitPreset.h"

#include <algorithm>
#include <array>
#include <string>

#include "Platform/Text/CaseMapping.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

struct PresetFacts {
    TtsComputeUnitPreset preset;
    std::string_view rawValue;
    std::string_view cliValue;
    std::array<std::string_view, 2> furtherForms;
    std::optional<MLComputeUnits> uniformUnits;
};

constexpr std::array<PresetFacts, 5> presetFacts = {{
    {TtsComputeUnitPreset::defaultUnits, "default", "default", {}, std::nullopt},
    {TtsComputeUnitPreset::allAne,
     "allAne",
     "all-ane",
     {"ane", "neural-engine"},
     MLComputeUnits::cpuAndNeuralEngine},
    {TtsComputeUnitPreset::cpuAndGpu,
     "cpuAndGpu",
     "cpu-and-gpu",
     {"cpuandgpu", "gpu"},
     MLComputeUnits::cpuAndGPU},
    {TtsComputeUnitPreset::cpuOnly,
     "cpuOnly",
     "cpu-only",
     {"cpu", "cpuonly"},
     MLComputeUnits::cpuOnly},
    {TtsComputeUnitPreset::aneTailGpu,
     "aneTailGpu",
     "ane-tail-gpu",
     {"anetailgpu", "m5"},
     std::nullopt},
}};

constexpr auto presetCases = casesOf(presetFacts, &PresetFacts::preset);

// The enum value is the row index, so rows must stay in declaration order: cpuOnly has value 3 and
// reads the fourth row.
const PresetFacts& facts(TtsComputeUnitPreset preset) {
    return presetFacts[static_cast<std::size_t>(preset)];
}

}  // namespace

template <>
std::span<const TtsComputeUnitPreset> allCases<TtsComputeUnitPreset>() {
    return presetCases;
}

std::string_view toString(TtsComputeUnitPreset preset) {
    return facts(preset).rawValue;
}

std::string_view cliValue(TtsComputeUnitPreset preset) {
    return facts(preset).cliValue;
}

std::optional<TtsComputeUnitPreset> presetFromCliValue(std::string_view value) {
    // Only the input is lowered, so the table's spellings must themselves be lower case to match.
    const std::string lowered = platform::text::lowercased(value);
    for (const auto& row : presetFacts) {
        // Unused further forms are empty views, as in the "default" row; without the emptiness
        // test an empty value would match that row.
        const bool furtherFormMatches =
            std::any_of(row.furtherForms.begin(), row.furtherForms.end(),
                        [&](std::string_view form) { return !form.empty() && form == lowered; });
        if (row.cliValue == lowered || furtherFormMatches) {
            return row.preset;
        }
    }
    return std::nullopt;
}

std::optional<MLComputeUnits> uniformUnits(TtsComputeUnitPreset preset) {
    return facts(preset).uniformUnits;
}

}  // namespace sonavex
