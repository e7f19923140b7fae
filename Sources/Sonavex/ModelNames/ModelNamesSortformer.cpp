/*
 * Maps the streaming variants and the two weight builds to model paths. A path joins the build's
 * folder with a model name plus its extension, and the offline model differs only in using one
 * fixed name. The allCases specializations list the enumerators, and requiredModels walks the
 * variant list to build its set once.
 */
#include "Sonavex/ModelNames/ModelNamesSortformer.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex {

template <>
std::span<const ModelNames::Sortformer::ModelPrecision>
allCases<ModelNames::Sortformer::ModelPrecision>() {
    using ModelNames::Sortformer::ModelPrecision;
    // The span only points at the array, so the array needs static storage to outlive the call.
    static constexpr ModelPrecision cases[] = {ModelPrecision::fp16, ModelPrecision::palettized};
    return cases;
}

template <>
std::span<const ModelNames::Sortformer::Variant> allCases<ModelNames::Sortformer::Variant>() {
    using ModelNames::Sortformer::Variant;
    // This list is kept by hand. A new Variant has to be added here and in name(); otherwise
    // requiredModels skips it and name() gives it the fallback name.
    static constexpr Variant cases[] = {
        Variant::fastV2,        Variant::fastV2_1,      Variant::balancedV2,
        Variant::balancedV2_1,  Variant::highContextV2, Variant::highContextV2_1,
        Variant::efficientV2_1,
    };
    return cases;
}

}  // namespace sonavex

namespace sonavex::ModelNames::Sortformer {

std::string_view toString(ModelPrecision precision) {
    switch (precision) {
        case ModelPrecision::fp16:
            return "fp16";
        case ModelPrecision::palettized:
            return "palettized";
    }
    return "fp16";
}

std::string_view subdirectory(ModelPrecision precision) {
    switch (precision) {
        case ModelPrecision::fp16:
            return "v3/fp16";
        case ModelPrecision::palettized:
            return "v3/palettized";
    }
    return "v3/fp16";
}

std::string_view name(Variant variant) {
    switch (variant) {
        case Variant::fastV2:
            return "Sortformer_v2";
        case Variant::fastV2_1:
            return "Sortformer_v2.1";
        case Variant::balancedV2:
            return "SortformerNvidiaLow_v2";
        case Variant::balancedV2_1:
            return "SortformerNvidiaLow_v2.1";
        case Variant::highContextV2:
            return "SortformerNvidiaHigh_v2";
        case Variant::highContextV2_1:
            return "SortformerNvidiaHigh_v2.1";
        case Variant::efficientV2_1:
            return "SortformerEfficient_v2.1";
    }
    // A value outside the enumerators gets the name of defaultVariant.
    return "Sortformer_v2.1";
}

std::string fileName(Variant variant, ModelPrecision precision) {
    // For highContextV2 and palettized this gives
    // "v3/palettized/SortformerNvidiaHigh_v2.mlmodelc". The folder is copied into a std::string
    // first, because the concatenation needs an owning string on its left.
    return std::string(subdirectory(precision)) + "/" + support::compiledModel(name(variant));
}

std::string bundle(Variant variant, ModelPrecision precision) {
    return fileName(variant, precision);
}

std::string offlineBundle(ModelPrecision precision) {
    return std::string(subdirectory(precision)) + "/" + support::compiledModel(offlineModelName);
}

const std::set<std::string>& requiredModels() {
    static const auto names = [] {
        std::set<std::string> built;
        for (const Variant variant : allCases<Variant>()) {
            // The default precision argument applies here, so palettized paths never enter the
            // set.
            built.insert(fileName(variant));
        }
        return built;
    }();
    return names;
}

}  // namespace sonavex::ModelNames::Sortformer
