/*
 * Loads the StyleTTS2 Core ML models and keeps them for reuse: one default model per slot, plus
 * larger token-size variants of the bert and sampler models. loadIfNeeded() records the model
 * folder and fills the slots; model() then serves from them, while bucketModel() loads a variant
 * from that folder the first time a long input needs it. Loading therefore comes before any other
 * request for a model or the folder. The slots are read and changed inside the executor's
 * isolation, which is given up only while a fetch runs.
 */
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ModelNames/ModelNamesStyleTTS2.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace fs = std::filesystem;
namespace names = ModelNames::StyleTTS2;
using platform::ml::MLComputeUnits;

namespace {

// The constructor gives this same list to `slots_` and the load loop walks it, so the slots that
// are tracked and the slots that are loaded stay the same set.
constexpr std::array<StyleTTS2Slot, styleTTS2SlotCount> storeSlotsInLoadOrder = {
    StyleTTS2Slot::textEncoder,       StyleTTS2Slot::bert,
    StyleTTS2Slot::refEncoder,        StyleTTS2Slot::fusedDiffusionSampler,
    StyleTTS2Slot::durationPredictor, StyleTTS2Slot::fusedF0nHarSource,
    StyleTTS2Slot::decoderPre,        StyleTTS2Slot::decoderUpsample};

// Expects one of the two slots that have buckets, since any slot but bert gets the sampler's name.
// A `t` of 256 would give the base name followed by "_t256.mlmodelc".
std::string styleBucketFileName(StyleTTS2Slot slot, int t) {
    const std::string_view base =
        slot == StyleTTS2Slot::bert ? names::bert : names::fusedDiffusionSampler;
    return std::string(base) + "_t" + std::to_string(t) + ".mlmodelc";
}

}  // namespace

// There is no default case, so a compiler that warns of unhandled enumerators points here when a
// slot is added. The empty name is reached only by a value without a case.
std::string_view fileName(StyleTTS2Slot slot) {
    switch (slot) {
        case StyleTTS2Slot::textEncoder:
            return names::textEncoderFile;
        case StyleTTS2Slot::bert:
            return names::bertFile;
        case StyleTTS2Slot::refEncoder:
            return names::refEncoderFile;
        case StyleTTS2Slot::fusedDiffusionSampler:
            return names::fusedDiffusionSamplerFile;
        case StyleTTS2Slot::durationPredictor:
            return names::durationPredictorFile;
        case StyleTTS2Slot::fusedF0nHarSource:
            return names::fusedF0nHarSourceFile;
        case StyleTTS2Slot::decoderPre:
            return names::decoderPreFile;
        case StyleTTS2Slot::decoderUpsample:
            return names::decoderUpsampleFile;
    }
    return {};
}

// The choice for each slot before the store's own setting is applied; loadIfNeeded() passes it
// through unitsFor(), where a CPU-only store overrides it.
MLComputeUnits preferredUnits(StyleTTS2Slot slot) {
    switch (slot) {
        case StyleTTS2Slot::bert:
        case StyleTTS2Slot::fusedDiffusionSampler:
            return MLComputeUnits::all;
        case StyleTTS2Slot::refEncoder:
            return MLComputeUnits::cpuAndGPU;
        case StyleTTS2Slot::decoderPre:
            return MLComputeUnits::cpuAndNeuralEngine;
        case StyleTTS2Slot::textEncoder:
        case StyleTTS2Slot::durationPredictor:
        case StyleTTS2Slot::fusedF0nHarSource:
        case StyleTTS2Slot::decoderUpsample:
            return MLComputeUnits::cpuOnly;
    }
    return MLComputeUnits::cpuOnly;
}

StyleTTS2ModelStore::StyleTTS2ModelStore(std::optional<fs::path> directory,
                                         MLComputeUnits computeUnits)
    : logger_("StyleTTS2ModelStore"),
      slots_({storeSlotsInLoadOrder.begin(), storeSlotsInLoadOrder.end()}),
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void StyleTTS2ModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        // Loaded means every slot: a load that failed part-way is taken up again here.
        if (slots_.ready()) {
            return;
        }
        const ModelBundle bundle = StyleTTS2ResourceDownloader::defaultModels(directory_);
        bundle.loadWithRecovery(
            ModelBundle::Recovery{.runFetch = [&](const auto& fetch) { runFetch(fetch); }},
            [&](const fs::path& folder) {
                // Set inside the callback, so it is the folder the bundle actually hands over, and
                // before the models load, so it remains set if one of them throws. repoDir() and
                // bucketModel() depend on it.
                slots_.setFolder(folder);
                logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "\u2026");
                const auto start = std::chrono::steady_clock::now();
                // A repeated attempt goes through the whole list again, replacing slots an earlier
                // attempt had already filled.
                for (const StyleTTS2Slot slot : storeSlotsInLoadOrder) {
                    slots_.keep(slot, loadModel(bundle, folder, fileName(slot),
                                                unitsFor(preferredUnits(slot))));
                }
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                logger_.info("StyleTTS2 default models loaded in " +
                             platform::text::fixedDecimal(seconds, 2) + "s");
            });
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::model(StyleTTS2Slot slot) {
    return executor_.isolated([&] {
        return slots_.require<platform::ml::MLModel>(
            slot, [] { return StyleTTS2Error::notInitialized(); });
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bertModel(std::int64_t tokenCount) {
    return bucketModel(StyleTTS2Slot::bert, tokenCount);
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::samplerModel(std::int64_t tokenCount) {
    return bucketModel(StyleTTS2Slot::fusedDiffusionSampler, tokenCount);
}

// Takes the first size that holds the count, which is the smallest only while bucketTokenSizes is
// in ascending order. If the sizes were 128 and 256, a count of 128 would give 128 and 129 would
// give 256. A count above them all throws with that count.
int StyleTTS2ModelStore::resolveBucket(std::int64_t tokenCount) {
    for (const int bucket : StyleTTS2Constants::bucketTokenSizes) {
        if (bucket >= tokenCount) {
            return bucket;
        }
    }
    throw StyleTTS2Error::noBucketAvailable(tokenCount);
}

fs::path StyleTTS2ModelStore::repoDir() {
    // The path is copied out under isolation, so the caller's value does not change with the
    // store.
    return executor_.isolated([&] {
        if (!slots_.folder()) {
            throw StyleTTS2Error::notInitialized();
        }
        return *slots_.folder();
    });
}

void StyleTTS2ModelStore::unload() {
    executor_.isolated([&] { slots_.unload(); });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bucketModel(StyleTTS2Slot slot,
                                                                   std::int64_t tokenCount) {
    // Counts up to the default size use the model already in the slot, so short inputs never cause
    // a bucket load.
    if (tokenCount <= StyleTTS2Constants::defaultBertTokens) {
        return model(slot);
    }
    // Resolved before entering isolation because it reads only constants; an input too long for
    // any bucket fails before a folder is looked up or a fetch begins.
    const int t = resolveBucket(tokenCount);
    return executor_.isolated([&] {
        // Keyed by slot and bucket size, not by token count, so all counts that fall in one bucket
        // share a model.
        if (auto cached = slots_.findBucket({slot, t})) {
            return *std::move(cached);
        }
        if (!slots_.folder()) {
            throw StyleTTS2Error::notInitialized();
        }
        // A copy, so the load keeps one path even if the slots change while a fetch has isolation
        // suspended.
        const fs::path folder = *slots_.folder();
        const std::string file = styleBucketFileName(slot, t);
        const ModelBundle bundle = StyleTTS2ResourceDownloader::bucket(t, folder);
        // A damaged bucket model has the bucket's two models fetched again, not the folder.
        std::vector<fs::path> bucketItems;
        for (const auto& name : bundle.requiredFiles()) {
            bucketItems.push_back(folder / name);
        }
        ModelPointer loaded = bundle.loadWithRecovery(
            ModelBundle::Recovery{.runFetch = [&](const auto& fetch) { runFetch(fetch); },
                                  .purgedItems = std::move(bucketItems)},
            [&](const fs::path& bucketFolder) {
                // Both bucket slots prefer all units in preferredUnits() too, so a variant runs
                // where its default model would.
                return loadModel(bundle, bucketFolder, file, unitsFor(MLComputeUnits::all));
            });
        // Kept only after a successful load; when loading throws, nothing is cached and the next
        // request tries again.
        slots_.keepBucket({slot, t}, loaded);
        return loaded;
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::loadModel(const ModelBundle& bundle,
                                                                 const fs::path& folder,
                                                                 std::string_view file,
                                                                 MLComputeUnits units) const {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    ModelPointer loaded = bundle.loadModelFile(file, folder, configuration);
    logger_.info("Loaded " + std::string(file));
    return loaded;
}

// Only a CPU-only setting overrides a slot's preference. A store created with cpuAndGPU still
// loads decoderPre with cpuAndNeuralEngine.
MLComputeUnits StyleTTS2ModelStore::unitsFor(MLComputeUnits preferred) const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : preferred;
}

// Both callers are already inside `executor_.isolated`, which this relies on. Other calls may
// enter while the fetch runs, so slot state read before it may be out of date afterwards.
void StyleTTS2ModelStore::runFetch(const std::function<void()>& fetch) {
    executor_.suspendIsolation(fetch);
}

}  // namespace sonavex
