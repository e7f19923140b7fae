#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// Where a live stream's audio comes from.
enum class AudioSource { microphone, system };

template <>
std::span<const AudioSource> allCases<AudioSource>();

// The case name: "microphone" or "system".
std::string_view toString(AudioSource source);

}  // namespace sonavex
