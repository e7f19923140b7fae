#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sonavex {

// The model generation a model store runs for its whole life: the seven-stage chain or the v3
// pipeline with its bucketed models and harmonic source.
enum class RovizeRudVersion { legacy, v3 };

inline constexpr std::array<RovizeRudVersion, 2> allRovizeRudVersions{RovizeRudVersion::legacy,
                                                                      RovizeRudVersion::v3};

// "legacy" or "v3".
std::string rawValue(RovizeRudVersion version);
// Exact, case-sensitive match of a raw value; anything else is no version.
std::optional<RovizeRudVersion> rovizeRudVersion(std::string_view rawValue);

}  // namespace sonavex
