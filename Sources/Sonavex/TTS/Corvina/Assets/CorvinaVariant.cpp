/*
 * Maps each precision to its raw name, repository and folder, and finds a precision from a raw
 * name by comparing it with each known variant's.
 */
#include "Sonavex/TTS/Corvina/Assets/CorvinaVariant.h"

namespace sonavex {

std::string rawValue(CorvinaVariant variant) {
    return variant == CorvinaVariant::int8 ? "int8" : "fp32";
}

std::optional<CorvinaVariant> corvinaVariant(std::string_view rawValue) {
    for (const auto variant : allCorvinaVariants) {
        // The call is qualified because the parameter of the same name hides the function.
        if (sonavex::rawValue(variant) == rawValue) {
            return variant;
        }
    }
    return std::nullopt;
}

Repo repo(CorvinaVariant variant) {
    return variant == CorvinaVariant::int8 ? Repo::corvinaInt8 : Repo::corvinaFp32;
}

std::string subdirectory(CorvinaVariant variant) {
    return rawValue(variant);
}

}  // namespace sonavex
