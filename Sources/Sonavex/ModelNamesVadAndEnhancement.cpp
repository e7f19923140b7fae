/*
 * Names the model files of the classifier, the detectors and the suppressor. The suppressor's
 * names are put together from small text functions, one for each part, so the key that callers
 * pass and the file name share the same chunk text but differ in the size text. Resolving a
 * request composes each key and compares, with the full set as the answer when none fits.
 */
#include "Sonavex/ModelNamesVadAndEnhancement.h"

#include "Sonavex/ModelNamesSupport.h"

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

namespace {

// Used only in the key, so a change here changes which request texts match but no file name.
std::string_view versionPart(DovetoneVariant variant) {
    switch (variant) {
        case DovetoneVariant::v13:
            return "v1.3";
        case DovetoneVariant::v12:
            return "v1.2";
    }
    return "v1.3";
}

// Used only in the file name: v13 with batch256ms has the key "v1.3-256ms" and the file
// "dovetone-v1.3-4.8M-256ms.mlmodelc".
std::string_view modelPart(DovetoneVariant variant) {
    switch (variant) {
        case DovetoneVariant::v13:
            return "dovetone-v1.3-4.8M";
        case DovetoneVariant::v12:
            return "dovetone-v1.2-1.3M";
    }
    return "dovetone-v1.3-4.8M";
}

std::string_view chunkPart(DovetoneChunk chunk) {
    switch (chunk) {
        case DovetoneChunk::realtime16ms:
            return "16ms";
        case DovetoneChunk::batch256ms:
            return "256ms";
    }
    // Reached only by a value outside the enumeration.
    return "256ms";
}

}  // namespace

std::string DoveTone::variantKey(DovetoneVariant variant, DovetoneChunk chunk) {
    return std::string(versionPart(variant)) + "-" + std::string(chunkPart(chunk));
}

std::string DoveTone::modelFile(DovetoneVariant variant, DovetoneChunk chunk) {
    return std::string(modelPart(variant)) + "-" + std::string(chunkPart(chunk)) + ".mlmodelc";
}

const std::set<std::string>& DoveTone::allModels() {
    // The lambda runs once, on the first call; later calls return the same set.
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
            // The match is exact: "v1.2-16ms" selects "dovetone-v1.2-1.3M-16ms.mlmodelc", while
            // "v1.2" alone, or no variant, matches no key.
            if (variant == variantKey(size, chunk)) {
                return {modelFile(size, chunk)};
            }
        }
    }
    return allModels();
}

}  // namespace sonavex::ModelNames
