/*
 * Loads the Supertonic-3 CoreML models and hands them out by slot, with its state guarded by an
 * actor. loadIfNeeded() records the model folder, reads the config and fills the declared slots. A
 * dynamic vector estimator is one of those slots; with the ANE-bucketed option, vectorEstimator()
 * instead loads a model per latent length when it is first asked for. loadIfNeeded() therefore has
 * to come first, or the model and folder accessors throw notInitialized. Downloads run through
 * runFetch(), which gives the actor up.
 */
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ModelStore.h"

#include <algorithm>
#include <exception>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/ElapsedTime.h"
#include "Sonavex/ModelNames/ModelNamesSupertonic3.h"
#include "Sonavex/TTS/Supertonic3/Assets/Supertonic3ResourceDownloader.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
namespace names = ModelNames::Supertonic3;

Supertonic3ModelStore::Supertonic3ModelStore(std::optional<fs::path> directory,
                                             MLComputeUnits computeUnits,
                                             Supertonic3VectorEstimator vectorEstimator)
    : logger_("Supertonic3ModelStore"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      veOption_(vectorEstimator),
      slots_(declaredSlots(vectorEstimator)) {}

// Must agree with what loadIfNeeded() keeps: four slots for a dynamic estimator, three for a
// bucketed one, whose estimators are held by length instead.
std::vector<Supertonic3ModelStore::Slot> Supertonic3ModelStore::declaredSlots(
    const Supertonic3VectorEstimator& option) {
    std::vector<Slot> slots{Slot::textEncoder, Slot::durationPredictor, Slot::vocoder};
    if (!option.isAneBucketed()) {
        slots.push_back(Slot::vectorEstimator);
    }
    return slots;
}

Supertonic3Config Supertonic3ModelStore::config() {
    return executor_.isolated([&] { return config_; });
}

void Supertonic3ModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (slots_.ready()) {
            return;
        }
        const ModelBundle bundle =
            Supertonic3ResourceDownloader::bundle(directory_, veOption_.downloadVariant());
        bundle.loadWithRecovery(
            ModelBundle::Recovery{.runFetch = [&](const auto& fetch) { runFetch(fetch); }},
            [&](const fs::path& folder) {
                // The folder is recorded for repoDir() and for vectorEstimator(), which takes its
                // presence as leave to load a bucket.
                slots_.setFolder(folder);
                readConfig(folder);

                logger_.info("Loading Supertonic-3 CoreML models from " + folder.string() +
                             "\u2026");
                const auto start = platform::time::now();
                slots_.keep(
                    Slot::textEncoder,
                    loadModel(bundle, folder, std::string(names::textEncoderFile), computeUnits_));
                slots_.keep(Slot::durationPredictor,
                            loadModel(bundle, folder, std::string(names::durationPredictorFile),
                                      computeUnits_));
                slots_.keep(
                    Slot::vocoder,
                    loadModel(bundle, folder, std::string(names::vocoderFile), computeUnits_));
                // The fp16 estimator runs on the units the store was given and its file name takes
                // no quantization. The other dynamic ones need quantization() to hold a value,
                // since it is dereferenced for the name, and run on a narrower choice of units.
                if (veOption_.isFp16Dynamic()) {
                    slots_.keep(
                        Slot::vectorEstimator,
                        loadModel(bundle, folder, names::vectorEstimatorFile(), computeUnits_));
                } else if (veOption_.isDynamic()) {
                    slots_.keep(
                        Slot::vectorEstimator,
                        loadModel(bundle, folder,
                                  names::vectorEstimatorFile(rawValue(*veOption_.quantization())),
                                  dynamicEstimatorUnits()));
                }
                logger_.info("Supertonic-3 models loaded in " +
                             platform::text::fixedDecimal(platform::time::secondsSince(start), 2) +
                             "s");
            });
    });
}

void Supertonic3ModelStore::readConfig(const fs::path& folder) {
    const fs::path file = folder / names::configFile;
    // Set first, so nothing stays from an earlier load. A missing file keeps these defaults
    // silently and an undecodable one keeps them with a warning; neither stops the models from
    // loading. As decode() throws before the assignment, config_ is never a mix of file values and
    // defaults.
    config_ = Supertonic3Config::defaults();
    if (!platform::files::fileExists(file)) {
        return;
    }
    try {
        config_ = Supertonic3Config::decode(platform::files::readContents(file));
    } catch (const std::exception& error) {
        logger_.warning(std::string("Failed to decode tts.json (") + error.what() +
                        "); using compile-time defaults");
    }
}

// Reads slots_ directly, so callers enter the actor first. The shared pointer it returns keeps the
// model alive for its holder after unload().
std::shared_ptr<MLModel> Supertonic3ModelStore::slotModel(Slot slot) const {
    return slots_.require<MLModel>(slot, [] { return Supertonic3Error::notInitialized(); });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::textEncoder() {
    return executor_.isolated([&] { return slotModel(Slot::textEncoder); });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::durationPredictor() {
    return executor_.isolated([&] { return slotModel(Slot::durationPredictor); });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::vocoder() {
    return executor_.isolated([&] { return slotModel(Slot::vocoder); });
}

// Returns a model together with the latent length to run it at: the requested length for a dynamic
// estimator, the bucket's own for a fixed one. Were the buckets 128 and 256, a latent of 150 would
// get the 256 model and the length 256, leaving the caller to fit its latent to that.
Supertonic3ModelStore::VectorEstimatorChoice Supertonic3ModelStore::vectorEstimator(
    std::int64_t latentLength) {
    return executor_.isolated([&] {
        if (!veOption_.isAneBucketed()) {
            return VectorEstimatorChoice{slotModel(Slot::vectorEstimator), latentLength};
        }
        // Takes the first bucket that is long enough, which is the smallest only while aneBuckets
        // is in ascending order; the error below relies on the same order when it quotes the last
        // entry as the largest.
        const auto bucket = std::ranges::find_if(
            names::aneBuckets, [&](int length) { return length >= latentLength; });
        if (bucket == names::aneBuckets.end()) {
            throw Supertonic3Error::inferenceFailed(
                "vector_estimator",
                "latent length " + std::to_string(latentLength) + " exceeds largest ANE bucket " +
                    std::to_string(names::aneBuckets.back()) + "; use a dynamic VectorEstimator");
        }
        if (auto loaded = slots_.findBucket(*bucket)) {
            return VectorEstimatorChoice{std::move(*loaded), *bucket};
        }
        // Without a folder loadIfNeeded() has not prepared the store, so this fails instead of
        // starting a download from an accessor.
        if (!slots_.folder()) {
            throw Supertonic3Error::notInitialized();
        }
        auto model = slots_.bucket(*bucket, [&] {
            const ModelBundle bundle =
                Supertonic3ResourceDownloader::bundle(directory_, veOption_.downloadVariant());
            // The bundle already has a folder by now, so no fetch is asked for up front; runFetch
            // is still supplied for the recovery.
            return bundle.loadWithRecovery(
                ModelBundle::Recovery{.fetchFirst = false,
                                      .runFetch = [&](const auto& fetch) { runFetch(fetch); }},
                [&](const fs::path& folder) {
                    return loadModel(
                        bundle, folder,
                        names::vectorEstimatorFile(rawValue(*veOption_.quantization()), *bucket),
                        bucketUnits());
                });
        });
        return VectorEstimatorChoice{std::move(model), *bucket};
    });
}

fs::path Supertonic3ModelStore::repoDir() {
    return executor_.isolated([&] {
        if (!slots_.folder()) {
            throw Supertonic3Error::notInitialized();
        }
        return *slots_.folder();
    });
}

// Needs no isolation of its own, as repoDir() enters the actor and returns a copy. It builds the
// path without checking that the file exists.
fs::path Supertonic3ModelStore::unicodeIndexerURL() {
    return repoDir() / names::unicodeIndexerFile;
}

void Supertonic3ModelStore::unload() {
    // Touches the slots alone: config() goes on returning the values last read.
    executor_.isolated([&] { slots_.unload(); });
}

std::shared_ptr<MLModel> Supertonic3ModelStore::loadModel(const ModelBundle& bundle,
                                                          const fs::path& repoDir,
                                                          const std::string& fileName,
                                                          MLComputeUnits units) const {
    // Made anew for each file, because the models of one store may run on different units.
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    auto model = bundle.loadModelFile(fileName, repoDir, configuration);
    logger_.info("Loaded " + fileName);
    return model;
}

// A cpuOnly setting is kept; any other becomes cpuAndGPU, so a store made with all runs its
// quantized dynamic estimator without the Neural Engine.
MLComputeUnits Supertonic3ModelStore::dynamicEstimatorUnits() const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly
                                                    : MLComputeUnits::cpuAndGPU;
}

// Again cpuOnly is kept, but any other setting becomes cpuAndNeuralEngine, so even a store set to
// cpuAndGPU runs its buckets there.
MLComputeUnits Supertonic3ModelStore::bucketUnits() const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly
                                                    : MLComputeUnits::cpuAndNeuralEngine;
}

// Must be called with the actor held. Giving it up lets other calls on the store be answered
// during a long download.
void Supertonic3ModelStore::runFetch(const std::function<void()>& fetch) {
    executor_.suspendIsolation(fetch);
}

}  // namespace sonavex
