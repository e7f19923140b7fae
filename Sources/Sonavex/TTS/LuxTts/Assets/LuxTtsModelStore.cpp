/*
 * Loads one variant's models into slots that are filled together and hands them out as shared
 * pointers. Loading builds a bundle from the stored folder and variant, lets the bundle's recovery
 * bring a folder, and fills a local set of parts that reaches the slots when the last part has
 * loaded. Vocoders follow a second path: they need the folder recorded by that load, then are
 * loaded and cached one bucket at a time. Public calls run on the store's executor, which is given
 * up while files are fetched, so slot state may change across a fetch.
 */
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsModelStore.h"

#include <string>
#include <utility>

#include "Platform/Text/NumberFormatting.h"
#include "Platform/Time/UptimeClock.h"
#include "Sonavex/ModelNames/ModelNamesLuxTts.h"
#include "Sonavex/TTS/LuxTts/Assets/LuxTtsResourceDownloader.h"
#include "Sonavex/TTS/LuxTts/LuxTtsError.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::LuxTts;
using platform::ml::MLComputeUnits;

// Must match the smaller entry of LuxTtsConstants::vocoderBuckets (282 and 555). If that entry
// changed alone, the comparison in vocoder() would send the small bucket to the large file.
constexpr int luxTtsSmallVocoderBucket = 282;

}  // namespace

LuxTtsModelStore::LuxTtsModelStore(std::optional<fs::path> directory, std::string variant,
                                   std::optional<MLComputeUnits> computeUnitsOverride)
    : logger_("LuxTtsModelStore"),
      directory_(std::move(directory)),
      computeUnitsOverride_(computeUnitsOverride),
      variant_(std::move(variant)) {}

void LuxTtsModelStore::loadIfNeeded(const DownloadProgressHandler& progressHandler) {
    executor_.isolated([&] {
        if (slots_.ready()) {
            return;
        }
        // With no directory given, building the bundle already creates the cache root, so an error
        // from that surfaces here, before any fetch starts.
        const ModelBundle bundle = LuxTtsResourceDownloader::bundle(directory_, variant_);
        // The load callback can run a second time after a refetch, so it has to be repeatable: it
        // sets the folder again and starts with a fresh set of parts.
        bundle.loadWithRecovery(
            ModelBundle::Recovery{
                .progressHandler = progressHandler,
                .runFetch = [&](const auto& fetch) { executor_.suspendIsolation(fetch); }},
            [&](const fs::path& folder) {
                // Recorded before the models load, so the folder stays known even when one of them
                // fails. vocoder() tests this folder and not whether the encoder is there.
                slots_.setFolder(folder);
                logger_.info("Loading LuxTTS CoreML models (" + variant_ + "/) from " +
                             folder.string() + "\u2026");
                // Taken inside the callback, so the logged time covers loading and leaves out the
                // download that came before it.
                const std::uint64_t start = platform::time::uptimeNanos();
                const MLComputeUnits units = computeUnitsOverride_.value_or(
                    variant_ == names::aneVariant ? MLComputeUnits::cpuAndNeuralEngine
                                                  : MLComputeUnits::cpuAndGPU);
                // Parts gather in a local first. If the decoder or tokenizer throws, the parts
                // loaded so far are released with this local and the slots never see a half-filled
                // set.
                decltype(slots_)::Parts parts;
                parts.put(Slot::textEncoder,
                          loadModel(bundle, folder, names::textEncoderFile(variant_), units));
                parts.put(Slot::fmDecoder,
                          loadModel(bundle, folder, names::fmDecoderFile(variant_), units));
                // The token table lies directly in the repository folder and is read by the
                // tokenizer itself, so its errors do not take the bundle's missing or refused
                // form.
                parts.put(Slot::tokenizer,
                          std::make_shared<const LuxTtsTokenizer>(folder / names::tokensFile));
                slots_.keepAll(std::move(parts));
                logger_.info(
                    "LuxTTS models loaded in " +
                    platform::text::fixedDecimal(platform::time::uptimeSecondsSince(start), 2) +
                    "s");
            });
    });
}

// Returns shared ownership: a caller that holds the pointer keeps the model alive after unload()
// has dropped the store's own reference.
std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::textEncoder() {
    return executor_.isolated([&] {
        return slots_.require<platform::ml::MLModel>(Slot::textEncoder,
                                                     [] { return LuxTtsError::notInitialized(); });
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::fmDecoder() {
    return executor_.isolated([&] {
        return slots_.require<platform::ml::MLModel>(Slot::fmDecoder,
                                                     [] { return LuxTtsError::notInitialized(); });
    });
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsModelStore::tokenizer() {
    return executor_.isolated([&] {
        return slots_.require<const LuxTtsTokenizer>(Slot::tokenizer,
                                                     [] { return LuxTtsError::notInitialized(); });
    });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::vocoder(int bucket) {
    return executor_.isolated([&] {
        // The cache is asked before the folder check, so a vocoder already loaded is returned
        // without building a bundle or touching the disk.
        if (auto cached = slots_.findBucket(bucket)) {
            return *std::move(cached);
        }
        if (!slots_.folder()) {
            throw LuxTtsError::notInitialized();
        }
        // Only 282 picks the small file. A bucket of 300, for example, loads the 555 file and is
        // cached under 300, apart from an entry for 555.
        const std::string_view file =
            bucket == luxTtsSmallVocoderBucket ? names::vocoder282File : names::vocoder555File;
        // The loader passed here runs while a bucket has no model yet. Since it throws on failure,
        // no model comes back to be stored and a later call can try again.
        return slots_.bucket(bucket, [&] {
            const ModelBundle bundle = LuxTtsResourceDownloader::bundle(directory_, variant_);
            return bundle.loadWithRecovery(
                ModelBundle::Recovery{
                    .fetchFirst = false,
                    .runFetch = [&](const auto& fetch) { executor_.suspendIsolation(fetch); }},
                [&](const fs::path& folder) {
                    return loadModel(bundle, folder, file,
                                     computeUnitsOverride_.value_or(MLComputeUnits::cpuAndGPU));
                });
        });
    });
}

void LuxTtsModelStore::unload() {
    executor_.isolated([&] { slots_.unload(); });
}

std::shared_ptr<platform::ml::MLModel> LuxTtsModelStore::loadModel(const ModelBundle& bundle,
                                                                   const fs::path& repoDir,
                                                                   std::string_view fileName,
                                                                   MLComputeUnits units) const {
    // The configuration is built anew per model, so the units chosen for one load cannot carry
    // over to another.
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    // The bundle turns a missing or refused file into the LuxTtsError set up in
    // LuxTtsResourceDownloader::bundle, so the log line below is reached only on success.
    auto model = bundle.loadModelFile(fileName, repoDir, configuration);
    logger_.info("Loaded " + std::string(fileName));
    return model;
}

}  // namespace sonavex
