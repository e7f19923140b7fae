/*
 * Composes the path of an LS-EEND model from its training set and step, and lists every such path.
 * Names grow in layers: the training set's base name, the step's text, then the folder and suffix.
 * The case lists drive both the raw-value lookup and the full set, so a new enumerator must be
 * added there as well as to the switches.
 */
#include "Sonavex/ModelNames/ModelNamesLSEEND.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex {

template <>
std::span<const ModelNames::LSEEND::Variant> allCases<ModelNames::LSEEND::Variant>() {
    using ModelNames::LSEEND::Variant;
    // Static, because the returned span only points at the array and would dangle if the array
    // were a local.
    static constexpr Variant cases[] = {Variant::ami, Variant::callhome, Variant::dihard2,
                                        Variant::dihard3};
    return cases;
}

template <>
std::span<const ModelNames::LSEEND::StepSize> allCases<ModelNames::LSEEND::StepSize>() {
    using ModelNames::LSEEND::StepSize;
    static constexpr StepSize cases[] = {StepSize::step100ms, StepSize::step200ms,
                                         StepSize::step300ms, StepSize::step400ms,
                                         StepSize::step500ms};
    return cases;
}

}  // namespace sonavex

namespace sonavex::ModelNames::LSEEND {

std::string_view name(Variant variant) {
    switch (variant) {
        case Variant::ami:
            return "ls_eend_ami";
        case Variant::callhome:
            return "ls_eend_ch";
        case Variant::dihard2:
            return "ls_eend_dih2";
        case Variant::dihard3:
            return "ls_eend_dih3";
    }
    // A value outside the enumerators is treated as dihard3, as in `repo` below. The two fallbacks
    // must agree, or a model name would be sought in another training set's repository.
    return "ls_eend_dih3";
}

Repo repo(Variant variant) {
    switch (variant) {
        case Variant::ami:
            return Repo::lseendAmi;
        case Variant::callhome:
            return Repo::lseendCallHome;
        case Variant::dihard2:
            return Repo::lseendDihard2;
        case Variant::dihard3:
            return Repo::lseendDihard3;
    }
    return Repo::lseendDihard3;
}

int rawValue(StepSize step) {
    return static_cast<int>(step);
}

// Searches the listed cases instead of casting, since a cast would accept any number: 3 gives
// step300ms, while 0 or 6 matches nothing.
std::optional<StepSize> stepSizeFromRawValue(int value) {
    for (const StepSize step : allCases<StepSize>()) {
        if (rawValue(step) == value) {
            return step;
        }
    }
    return std::nullopt;
}

std::string_view description(StepSize step) {
    switch (step) {
        case StepSize::step100ms:
            return "100ms";
        case StepSize::step200ms:
            return "200ms";
        case StepSize::step300ms:
            return "300ms";
        case StepSize::step400ms:
            return "400ms";
        case StepSize::step500ms:
            return "500ms";
    }
    return "100ms";
}

std::string name(Variant variant, StepSize step) {
    return std::string(name(variant)) + "_" + std::string(description(step));
}

// The step goes in twice, as folder and as name suffix: callhome at step200ms gives
// "200ms/ls_eend_ch_200ms.mlmodelc".
std::string fileName(Variant variant, StepSize step) {
    return std::string(description(step)) + "/" + support::compiledModel(name(variant, step));
}

std::vector<std::string> bundle(Variant variant, StepSize step) {
    return {fileName(variant, step)};
}

std::vector<std::string> defaultBundle() {
    return bundle(defaultVariant, defaultStep);
}

const std::set<std::string>& requiredModels() {
    static const auto names = [] {
        std::set<std::string> built;
        for (const Variant variant : allCases<Variant>()) {
            for (const StepSize step : allCases<StepSize>()) {
                built.insert(fileName(variant, step));
            }
        }
        return built;
    }();
    return names;
}

}  // namespace sonavex::ModelNames::LSEEND
