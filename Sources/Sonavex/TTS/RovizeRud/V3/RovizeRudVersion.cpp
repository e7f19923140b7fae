/*
 * Converts a model generation to its text and back; parsing compares against what rawValue
 * returns, so both directions share one spelling.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudVersion.h"

namespace sonavex {

std::string rawValue(RovizeRudVersion version) {
    return version == RovizeRudVersion::v3 ? "v3" : "legacy";
}

std::optional<RovizeRudVersion> rovizeRudVersion(std::string_view text) {
    for (const RovizeRudVersion version : allRovizeRudVersions) {
        if (rawValue(version) == text) {
            return version;
        }
    }
    return std::nullopt;
}

}  // namespace sonavex
