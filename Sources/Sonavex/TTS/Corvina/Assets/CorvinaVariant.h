#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The precision of the Corvina models; each is a folder of its own in one hub repository.
enum class CorvinaVariant { int8, fp32 };

inline constexpr std::array<CorvinaVariant, 2> allCorvinaVariants{CorvinaVariant::int8,
                                                                  CorvinaVariant::fp32};

// "int8", "fp32".
std::string rawValue(CorvinaVariant variant);
// Exact, case-sensitive match of a raw value; anything else is no variant.
std::optional<CorvinaVariant> corvinaVariant(std::string_view rawValue);

// The repository holding the variant's models and vocabulary.
Repo repo(CorvinaVariant variant);
// The variant's folder inside the repository: "int8", "fp32".
std::string subdirectory(CorvinaVariant variant);

}  // namespace sonavex
