#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// How the speaker database folds a list of known speakers into what it holds (see
// SpeakerManager::initializeKnownSpeakers).
enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

template <>
std::span<const SpeakerInitializationMode> allCases<SpeakerInitializationMode>();

// "reset", "merge", "overwrite", "skip".
std::string_view toString(SpeakerInitializationMode mode);

}  // namespace sonavex
