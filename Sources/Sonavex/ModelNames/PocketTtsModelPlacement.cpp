/*
 * Lists the placements in declaration order and gives each its text.
 */
#include "Sonavex/ModelNames/PocketTtsModelPlacement.h"

#include <array>

namespace sonavex {

namespace {

constexpr std::array<PocketTtsModelPlacement, 3> placements = {
    PocketTtsModelPlacement::gpu, PocketTtsModelPlacement::ane, PocketTtsModelPlacement::aneState};

}  // namespace

template <>
std::span<const PocketTtsModelPlacement> allCases<PocketTtsModelPlacement>() {
    // The span points at the constant array above, so it stays valid after the call.
    return placements;
}

std::string_view toString(PocketTtsModelPlacement placement) {
    switch (placement) {
        case PocketTtsModelPlacement::gpu:
            return "gpu";
        case PocketTtsModelPlacement::ane:
            return "ane";
        case PocketTtsModelPlacement::aneState:
            return "ane-state";
    }
    // A value outside the enumeration gives an empty text, not a default placement.
    return {};
}

}  // namespace sonavex
