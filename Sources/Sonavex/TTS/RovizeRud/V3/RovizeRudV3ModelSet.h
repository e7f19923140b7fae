#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace sonavex {

// The models of the v3 generation, opened once from the three folders of the v3 release: the
// seven flexible-shape base models ("base"), a text encoder per token-count bucket and the
// source generator ("fast"), and an acoustic decoder per frame-count bucket ("decoder").
struct RovizeRudV3ModelSet {
    // "Albert", "PostAlbert", "Alignment", "Prosody", "Noise", "Vocoder", "Tail",
    // "Albert_<n>" per text-encoder bucket, "Decoder_<n>" per decoder bucket, "SourceGenerator".
    std::map<std::string, std::shared_ptr<platform::ml::MLModel>> models;
    std::vector<int> albertBuckets;   // ascending, distinct
    std::vector<int> decoderBuckets;  // ascending, distinct

    // Opens every model: the base ones in stage order, then the text-encoder buckets, the
    // decoder buckets and the source generator. Throws RovizeRudV3Error missingModel("Static
    // buckets") when either bucket list is empty, missingModel with the file name when a model
    // exists in neither form, and the platform's listing, compile, copy, move and load errors.
    static RovizeRudV3ModelSet open(const std::filesystem::path& baseDirectory,
                                    const std::filesystem::path& fastDirectory,
                                    const std::filesystem::path& decoderDirectory);

    // The numbers n of the "<prefix><n>.mlmodelc" and "<prefix><n>.mlpackage" entries of the
    // folder (n base 10), distinct and ascending; other entries are ignored.
    static std::vector<int> buckets(const std::filesystem::path& folder, std::string_view prefix);

    // Loads "<name>.mlmodelc" from the folder. When only "<name>.mlpackage" is there it is
    // compiled first and the compiled form moved into place beside it in one step, through a
    // sibling "<name>.mlmodelc.<UUID>"; a move that fails because another process put the
    // compiled form there meanwhile is no failure. The sibling and the compiler's output are
    // removed on every path. Throws RovizeRudV3Error missingModel(name) when neither form
    // exists.
    static std::shared_ptr<platform::ml::MLModel> openModel(const std::filesystem::path& folder,
                                                            const std::string& name,
                                                            platform::ml::MLComputeUnits units,
                                                            bool lowPrecision);
};

}  // namespace sonavex
