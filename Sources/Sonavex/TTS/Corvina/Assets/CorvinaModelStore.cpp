/*
 * Loads, hands out and drops the two CoreML models and the vocabulary of one variant, with access
 * to the slots going through one executor. A load checks the compute units, describes the files as
 * a bundle and lets the bundle call back with a folder, from which the slots are filled in the
 * order text, acoustic, vocabulary. The readers look the slots up and throw notInitialized for
 * what is absent, so a load has to succeed before either is of use. What they return stays valid
 * after an unload.
 */
#include "Sonavex/TTS/Corvina/Assets/CorvinaModelStore.h"

#include <exception>
#include <string>

#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/Corvina/CorvinaError.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

namespace {

// Refuses the units that put the models on the GPU, naming them.
void checkCorvinaComputeUnits(MLComputeUnits units) {
    switch (units) {
        case MLComputeUnits::cpuOnly:
        case MLComputeUnits::cpuAndNeuralEngine:
            return;
        case MLComputeUnits::cpuAndGPU:
        case MLComputeUnits::all:
            throw CorvinaError::unsupportedComputeUnits(std::string(toString(units)));
    }
    // A value that matches no case above ends here, so an unlisted unit is refused instead of let
    // through.
    throw CorvinaError::unsupportedComputeUnits("unknown");
}

}  // namespace

CorvinaModelStore::CorvinaModelStore(CorvinaVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits)
    : logger_("CorvinaModelStore"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void CorvinaModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (slots_.ready()) {
            return;
        }
        // The units are checked on loading and not in the constructor: a store built with GPU
        // units constructs normally and throws on its first load.
        checkCorvinaComputeUnits(computeUnits_);
        const ModelBundle files = bundle();
        platform::ml::MLModelConfiguration configuration;
        configuration.computeUnits = computeUnits_;
        // Only the fetch runs with the actor given up. The folder callback writes slots_ and is
        // not wrapped that way.
        files.loadWithRecovery(
            ModelBundle::Recovery{
                .runFetch = [&](const auto& fetch) { executor_.suspendIsolation(fetch); }},
            [&](const fs::path& folder) {
                slots_.keep(Slot::text, files.loadModelFile(ModelNames::Corvina::textFile, folder,
                                                            configuration));
                slots_.keep(Slot::acoustic, files.loadModelFile(ModelNames::Corvina::acousticFile,
                                                                folder, configuration));
                try {
                    slots_.keep(Slot::vocabulary,
                                std::make_shared<const RovizeRudVocab>(
                                    RovizeRudVocab::load(folder / ModelNames::Corvina::vocabFile)));
                } catch (const std::exception& error) {
                    // Every standard exception from reading the vocabulary takes this case, a
                    // parse error as much as an absent file; the cause after the file name is what
                    // tells them apart.
                    throw CorvinaError::modelFileNotFound(
                        std::string(ModelNames::Corvina::vocabFile) + ": " + error.what());
                }
                logger_.info("Corvina " + rawValue(variant_) + " loaded from " + folder.string() +
                             " (" + std::string(toString(computeUnits_)) + ")");
            });
    });
}

CorvinaModelStore::Models CorvinaModelStore::models() {
    return executor_.isolated([&] {
        const auto text = slots_.find<platform::ml::MLModel>(Slot::text);
        const auto acoustic = slots_.find<platform::ml::MLModel>(Slot::acoustic);
        // Both are tested because a load that failed on the acoustic model leaves the text model
        // alone in its slot.
        if (!text || !acoustic) {
            throw CorvinaError::notInitialized();
        }
        return Models{text, acoustic};
    });
}

RovizeRudVocab CorvinaModelStore::vocabulary() {
    return executor_.isolated([&] {
        // The vocabulary is copied out while the actor is held, so the caller's copy does not
        // depend on the slot any more.
        return *slots_.require<const RovizeRudVocab>(Slot::vocabulary,
                                                     [] { return CorvinaError::notInitialized(); });
    });
}

void CorvinaModelStore::unload() {
    // Models already returned by models() live on through their shared pointers; this gives up
    // only the store's own hold on them.
    executor_.isolated([&] { slots_.unload(); });
}

// Built anew for each load. The cache root is asked for only when the caller gave no directory, so
// a store with its own folder never meets the cache root's errors.
ModelBundle CorvinaModelStore::bundle() const {
    return {
        {.repo = repo(variant_),
         .root = directory_ ? *directory_ : TtsCacheDirectory::ensureModels(),
         .requiredFiles = ModelNames::Corvina::requiredModels(),
         .variant = std::nullopt,
         .presence = BundlePresence::exists,
         .notes = {.downloading = "Downloading Corvina " + rawValue(variant_) +
                                  " CoreML models from HuggingFace\u2026"},
         .errors = {.downloadFailed =
                        [](const std::exception& failure) {
                            // The hub's failures are turned into CorvinaError here, as exception
                            // pointers that keep that type, so callers can catch the one error
                            // class whichever step failed.
                            return std::make_exception_ptr(
                                CorvinaError::downloadFailed(failure.what()));
                        },
                    .modelNotFound =
                        [](const std::string& file) {
                            return std::make_exception_ptr(CorvinaError::modelFileNotFound(file));
                        },
                    .modelRefused =
                        [](const std::string& file, const std::exception& failure) {
                            return std::make_exception_ptr(
                                CorvinaError::corruptedModel(file, failure.what()));
                        }}},
        logger_};
}

}  // namespace sonavex
