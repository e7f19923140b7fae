#pragma once

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

// Helpers shared by the sources of the model file catalogue; not part of its interface.
namespace sonavex::ModelNames::support {

inline std::set<std::string> fileSet(std::initializer_list<std::string_view> names) {
    return {names.begin(), names.end()};
}

// The file name of the compiled Core ML model with the given base name.
inline std::string compiledModel(std::string_view baseName) {
    return std::string(baseName) + ".mlmodelc";
}

}  // namespace sonavex::ModelNames::support
