/*
 * Lets the environment steer which hardware a model runs on without a rebuild. The value is
 * upper-cased and looked up in a small table, whose matching row supplies both the units and the
 * number logged; with no match the caller's configuration is returned.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronComputeUnitOverride.h"

#include <array>
#include <utility>

#include "Platform/System/Environment.h"
#include "Platform/Text/CaseMapping.h"

namespace sonavex {

namespace {

using platform::ml::MLComputeUnits;

// One accepted spelling and what it selects. The spelling has to be in upper case, because the
// value is upper-cased before it is compared.
struct UnitsValue {
    const char* value;
    MLComputeUnits units;
    // The number the log line gives the units.
    int logged;
};

constexpr std::array<UnitsValue, 5> unitsValues = {{
    {"CPU", MLComputeUnits::cpuOnly, 0},
    {"CPU_ONLY", MLComputeUnits::cpuOnly, 0},
    {"CPU_AND_GPU", MLComputeUnits::cpuAndGPU, 1},
    {"ALL", MLComputeUnits::all, 2},
    {"CPU_AND_NE", MLComputeUnits::cpuAndNeuralEngine, 3},
}};

}  // namespace

platform::ml::MLModelConfiguration computeUnitOverride(
    const std::string& name, const platform::ml::MLModelConfiguration& base,
    const AppLogger& logger) {
    const auto value = platform::system::environmentValue(name.c_str());
    if (!value) {
        return base;
    }
    const std::string upper = platform::text::uppercased(*value);
    // "cpu_only" matches the second row and logs 0; "CPU" with a space before it matches no row.
    for (const UnitsValue& candidate : unitsValues) {
        if (upper == candidate.value) {
            platform::ml::MLModelConfiguration chosen;
            chosen.computeUnits = candidate.units;
            logger.info(name + "=" + upper + " \u2192 MLComputeUnits." +
                        std::to_string(candidate.logged));
            return chosen;
        }
    }
    logger.warning("Unknown value for " + name + ": " + upper + "; ignoring");
    return base;
}

}  // namespace sonavex
