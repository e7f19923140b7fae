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

// The file name of the compiled Core ML model with the given base name. Appended in place: GCC 12
// reports a read past the moved concatenation's buffer that cannot happen, depending on what the
// compilation around it inlines.
inline std::string compiledModel(std::string_view baseName) {
    std::string name(baseName);
    name += ".mlmodelc";
    return name;
}

}  // namespace sonavex::ModelNames::support
