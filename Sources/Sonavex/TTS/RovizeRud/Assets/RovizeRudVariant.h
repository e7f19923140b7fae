#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The five language variants of the Kokoro synthesizer: where each one's stage models, vocabulary
// and voices come from, which voices it offers and which it speaks when a caller names none.
enum class RovizeRudVariant { english, mandarin, japanese, spanish, french };

inline constexpr std::array<RovizeRudVariant, 5> allRovizeRudVariants{
    RovizeRudVariant::english, RovizeRudVariant::mandarin, RovizeRudVariant::japanese,
    RovizeRudVariant::spanish, RovizeRudVariant::french};

// "english", "mandarin", "japanese", "spanish", "french".
std::string rawValue(RovizeRudVariant variant);
// Exact, case-sensitive match of a raw value; anything else is no variant.
std::optional<RovizeRudVariant> rovizeRudVariant(std::string_view rawValue);

// The repository of the variant's legacy models, vocabulary and voices: Spanish and French share
// the English one.
Repo repo(RovizeRudVariant variant);
// Whether the variant's voice files lie in a "voices/" folder of its repository folder.
bool useVoicesSubdir(RovizeRudVariant variant);
std::string defaultVoice(RovizeRudVariant variant);
// The voice names the variant offers, in the order they are listed to a caller.
const std::vector<std::string>& knownVoices(RovizeRudVariant variant);

}  // namespace sonavex
