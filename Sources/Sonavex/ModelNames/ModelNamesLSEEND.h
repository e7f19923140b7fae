#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

// File names of the LS-EEND diarizer: one model per training set and step size, each in the
// folder of its step ("100ms/ls_eend_ami_100ms.mlmodelc").
namespace sonavex::ModelNames::LSEEND {

// The training sets, each published as an entry of its own.
enum class Variant { ami, callhome, dihard2, dihard3 };

std::string_view name(Variant variant);
inline std::string_view description(Variant variant) {
    return name(variant);
}
Repo repo(Variant variant);

// The step between outputs; the raw value counts tenths of a second.
enum class StepSize { step100ms = 1, step200ms, step300ms, step400ms, step500ms };

int rawValue(StepSize step);
// The step of a raw value from 1 to 5; none for any other number.
std::optional<StepSize> stepSizeFromRawValue(int rawValue);
// Such as "100ms".
std::string_view description(StepSize step);

// Such as "ls_eend_ami_100ms".
std::string name(Variant variant, StepSize step);
// Such as "100ms/ls_eend_ami_100ms.mlmodelc".
std::string fileName(Variant variant, StepSize step);

inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStep = StepSize::step100ms;

std::vector<std::string> bundle(Variant variant, StepSize step);
std::vector<std::string> defaultBundle();

// Every training set at every step: 20 models.
const std::set<std::string>& requiredModels();

}  // namespace sonavex::ModelNames::LSEEND

namespace sonavex {

template <>
std::span<const ModelNames::LSEEND::Variant> allCases<ModelNames::LSEEND::Variant>();

template <>
std::span<const ModelNames::LSEEND::StepSize> allCases<ModelNames::LSEEND::StepSize>();

}  // namespace sonavex
