/*
 * Translates a few control names into fields of the host facts.
 */
#include "Platform/System/SystemControls.h"

#include "Platform/System/HostFacts.h"

namespace platform::system {

std::optional<std::string> systemControlString(std::string_view name) {
    if (name == "machdep.cpu.brand_string") {
        return hostFacts().processorBrand;
    }
    if (name == "hw.model") {
        return hostFacts().hardwareModel;
    }
    return std::nullopt;
}

std::optional<std::int32_t> systemControlInt32(std::string_view name) {
    if (name == "sysctl.proc_translated") {
        // The condition asks whether the fact is known, not what it says: a known false still
        // gives 0, and an unknown one falls through to none.
        if (const auto translated = hostFacts().runsTranslated) {
            return *translated ? 1 : 0;
        }
    }
    return std::nullopt;
}

}  // namespace platform::system
