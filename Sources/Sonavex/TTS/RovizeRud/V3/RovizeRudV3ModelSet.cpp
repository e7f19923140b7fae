/*
 * Finds the bucket sizes that the fast and decoder folders offer, then fills one map with loaded
 * models under short keys. Control runs from open through buckets to openModel, which turns to
 * compileInPlace only if no compiled form is on disk. The first compilation therefore costs time
 * once, and later opens load its result. The keys and bucket lists made here must agree with what
 * the pipeline looks up, as it rebuilds keys such as "Albert_" plus a bucket number.
 */
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3ModelSet.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "Platform/Files/FileManager.h"
#include "Platform/System/UUID.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3Error.h"

namespace sonavex {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

// Swallows failures so that clean-up can neither replace the exception being handled nor turn a
// finished compilation into an error.
void removeQuietly(const fs::path& path) {
    try {
        platform::files::removeItemIfPresent(path);
    } catch (...) {
    }
}

// Compiles the package and moves the compiled form to `compiled`, unless another process
// placed one there first.
void compileInPlace(const fs::path& package, const fs::path& compiled) {
    // The random suffix keeps processes that compile the same model from writing to one another's
    // copy. The slow copy goes to this name, so a partly copied model never stands at the final
    // path.
    const fs::path sibling =
        compiled.string() + "." + platform::system::UUID::random().uuidString();
    fs::path output;
    try {
        output = platform::ml::MLModel::compileModel(package);
        platform::files::copyItem(output, sibling);
        try {
            platform::files::moveItem(sibling, compiled);
        } catch (...) {
            // A failed move counts as an error only if the final path is still empty; otherwise
            // the form already there is used and this copy is dropped.
            if (!platform::files::fileExists(compiled)) {
                throw;
            }
        }
    } catch (...) {
        removeQuietly(sibling);
        // The path is still empty when compileModel itself threw, and then there is no output to
        // remove.
        if (!output.empty()) {
            removeQuietly(output);
        }
        throw;
    }
    // After a successful move the sibling is already gone, but after a lost race it is still here.
    removeQuietly(sibling);
    removeQuietly(output);
}

}  // namespace

std::vector<int> RovizeRudV3ModelSet::buckets(const fs::path& folder, std::string_view prefix) {
    // The set merges a bucket present both as a package and compiled, and gives the ascending
    // order that the pipeline's binary search needs.
    std::set<int> found;
    for (const fs::path& entry : platform::files::contentsOfDirectory(folder)) {
        const auto extension = entry.extension();
        const std::string stem = entry.stem().string();
        // The length test keeps substr within range and leaves at least one character to parse.
        if ((extension != ".mlpackage" && extension != ".mlmodelc") ||
            !entry.filename().string().starts_with(prefix) || stem.size() <= prefix.size()) {
            continue;
        }
        const std::string_view digits = std::string_view(stem).substr(prefix.size());
        int number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole rest of the stem must be a number: "128" is taken, while "128_v2" stops
        // parsing at the underscore and is skipped, as is a number too large for int.
        if (error == std::errc() && end == digits.data() + digits.size()) {
            found.insert(number);
        }
    }
    return {found.begin(), found.end()};
}

std::shared_ptr<platform::ml::MLModel> RovizeRudV3ModelSet::openModel(const fs::path& folder,
                                                                      const std::string& name,
                                                                      MLComputeUnits units,
                                                                      bool lowPrecision) {
    const fs::path compiled = folder / (name + ".mlmodelc");
    const fs::path package = folder / (name + ".mlpackage");
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    configuration.allowLowPrecisionAccumulationOnGPU = lowPrecision;
    if (!platform::files::fileExists(compiled)) {
        if (!platform::files::fileExists(package)) {
            throw RovizeRudV3Error::missingModel(name);
        }
        compileInPlace(package, compiled);
    }
    return platform::ml::MLModel::load(compiled, configuration);
}

RovizeRudV3ModelSet RovizeRudV3ModelSet::open(const fs::path& baseDirectory,
                                              const fs::path& fastDirectory,
                                              const fs::path& decoderDirectory) {
    RovizeRudV3ModelSet set;
    set.albertBuckets = buckets(fastDirectory, "KokoroAlbert_");
    set.decoderBuckets = buckets(decoderDirectory, "KokoroDecoderPre_");
    // Checked before the first model is loaded, so an incomplete folder fails without the cost of
    // compiling.
    if (set.albertBuckets.empty() || set.decoderBuckets.empty()) {
        throw RovizeRudV3Error::missingModel("Static buckets");
    }
    const auto neural = MLComputeUnits::cpuAndNeuralEngine;
    const auto gpu = MLComputeUnits::cpuAndGPU;
    for (const auto& [key, units] :
         std::vector<std::pair<std::string, MLComputeUnits>>{{"Albert", neural},
                                                             {"PostAlbert", neural},
                                                             {"Alignment", neural},
                                                             {"Prosody", neural},
                                                             {"Noise", gpu},
                                                             {"Vocoder", neural},
                                                             {"Tail", gpu}}) {
        // The suffix belongs to the file name only: "Noise" is read from "KokoroNoise_v2" but
        // stored under "Noise".
        const bool v2 = key == "Noise" || key == "Prosody" || key == "Tail";
        set.models[key] = openModel(baseDirectory, "Kokoro" + key + (v2 ? "_v2" : ""), units, true);
    }
    for (const int bucket : set.albertBuckets) {
        set.models["Albert_" + std::to_string(bucket)] =
            openModel(fastDirectory, "KokoroAlbert_" + std::to_string(bucket), neural, false);
    }
    for (const int bucket : set.decoderBuckets) {
        set.models["Decoder_" + std::to_string(bucket)] = openModel(
            decoderDirectory, "KokoroDecoderPre_" + std::to_string(bucket), neural, false);
    }
    set.models["SourceGenerator"] = openModel(fastDirectory, "KokoroSourceGenerator", gpu, false);
    return set;
}

}  // namespace sonavex
