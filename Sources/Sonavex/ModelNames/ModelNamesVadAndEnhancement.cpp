/*
 * Answers which model files the classifier, the detectors and the suppressor need. The fixed sets
 * are built on first use and shared by reference. The suppressor's names are composed from the
 * texts of its two enumerations, and a request is resolved by composing each key in turn and
 * comparing.
 */
#include "Sonavex/ModelNames/ModelNamesVadAndEnhancement.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& Selvane::requiredModels() {
    static const auto names = fileSet({modelFile});
    return names;
}

const std::set<std::string>& VAD::requiredModels() {
    static const auto names = fileSet({sileroVadFile});
    return names;
}

const std::set<std::string>& FsmnVad::requiredModels() {
    static const auto names = fileSet({preprocessorFile, scorerFile});
    return names;
}

std::string DoveTone::variantKey(DovetoneVariant variant, DovetoneChunk chunk) {
    return std::string(toString(variant)) + "-" + std::string(toString(chunk));
}

std::string DoveTone::modelFile(DovetoneVariant variant, DovetoneChunk chunk) {
    return std::string(modelBaseName(variant)) + "-" + std::string(toString(chunk)) + ".mlmodelc";
}

// Built from both allCases lists, so a case added to either list brings its files along.
const std::set<std::string>& DoveTone::allModels() {
    static const auto names = [] {
        std::set<std::string> built;
        for (const DovetoneVariant variant : allCases<DovetoneVariant>()) {
            for (const DovetoneChunk chunk : allCases<DovetoneChunk>()) {
                built.insert(modelFile(variant, chunk));
            }
        }
        return built;
    }();
    return names;
}

std::set<std::string> DoveTone::requiredModels(std::optional<std::string_view> variant) {
    for (const DovetoneVariant size : allCases<DovetoneVariant>()) {
        for (const DovetoneChunk chunk : allCases<DovetoneChunk>()) {
            // An absent variant equals no key, so it ends at the full set just as an unknown text
            // does.
            if (variant == variantKey(size, chunk)) {
                return {modelFile(size, chunk)};
            }
        }
    }
    return allModels();
}

}  // namespace sonavex::ModelNames
