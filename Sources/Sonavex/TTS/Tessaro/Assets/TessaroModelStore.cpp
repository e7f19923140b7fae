/*
 * Loads Tessaro models on demand and hands them out as shared pointers, with slots_ holding the
 * encoder, the bucket models and the model folder. loadIfNeeded sets the folder and fills the
 * encoder slot; synthesizer needs that folder but not the encoder, and turns the frame count into
 * a bucket before it looks in the slots. Loading, lookup and unloading run through executor_,
 * which guards the slots, and runFetch gives it up for the length of a fetch.
 */
#include "Sonavex/TTS/Tessaro/Assets/TessaroModelStore.h"

#include <algorithm>
#include <string>

#include "Sonavex/ModelNames/ModelNamesOtherSynthesizers.h"
#include "Sonavex/TTS/Tessaro/Assets/TessaroResourceDownloader.h"
#include "Sonavex/TTS/Tessaro/TessaroConstants.h"
#include "Sonavex/TTS/Tessaro/TessaroError.h"

namespace sonavex {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;

TessaroModelStore::TessaroModelStore(TessaroVariant variant, std::optional<fs::path> directory,
                                     MLComputeUnits computeUnits)
    : logger_("TessaroModelStore"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void TessaroModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        if (slots_.ready()) {
            return;
        }
        const ModelBundle bundle = TessaroResourceDownloader::bundle(variant_, directory_);
        bundle.loadWithRecovery(
            ModelBundle::Recovery{.runFetch = [&](const auto& fetch) { runFetch(fetch); }},
            [&](const fs::path& folder) {
                // Set before the encoder is read, so that if that load throws, synthesizer() still
                // finds a folder and can load its buckets.
                slots_.setFolder(folder);
                slots_.keep(Slot::encoder, bundle.loadModelFile(ModelNames::Tessaro::encoderFile,
                                                                folder, configuration()));
                logger_.info("Tessaro " + std::string(toString(variant_)) +
                             " encoder loaded from " + folder.string());
            });
    });
}

std::shared_ptr<MLModel> TessaroModelStore::encoder() {
    return executor_.isolated([&] {
        return slots_.require<MLModel>(Slot::encoder,
                                       [] { return TessaroError::notInitialized(); });
    });
}

TessaroModelStore::BucketModel TessaroModelStore::synthesizer(std::int64_t frames) {
    return executor_.isolated([&] {
        const auto& buckets = TessaroConstants::frameBuckets;
        // Takes the first length that is large enough, which is the smallest only while
        // frameBuckets stays in ascending order. A count of 2049 matches none and throws
        // durationOverflow(2049, 2048).
        const auto bucket =
            std::ranges::find_if(buckets, [&](int length) { return length >= frames; });
        if (bucket == buckets.end()) {
            throw TessaroError::durationOverflow(frames, TessaroConstants::maxFrames);
        }
        if (auto loaded = slots_.findBucket(*bucket)) {
            return BucketModel{std::move(*loaded), *bucket};
        }
        // Checked only after the lookup above, so a bucket already loaded is returned without
        // asking for the folder.
        if (!slots_.folder()) {
            throw TessaroError::notInitialized();
        }
        auto model = slots_.bucket(*bucket, [&] {
            const ModelBundle bundle = TessaroResourceDownloader::bundle(variant_, directory_);
            // With fetchFirst off, the files on disk are tried straight away; runFetch comes into
            // play only when recovery has to download them again.
            return bundle.loadWithRecovery(
                ModelBundle::Recovery{.fetchFirst = false,
                                      .runFetch = [&](const auto& fetch) { runFetch(fetch); }},
                [&](const fs::path& folder) {
                    return bundle.loadModelFile(ModelNames::Tessaro::synthesizerFile(*bucket),
                                                folder, configuration());
                });
        });
        logger_.info("Tessaro " + std::string(toString(variant_)) + " synthesizer bucket f" +
                     std::to_string(*bucket) + " loaded");
        return BucketModel{std::move(model), *bucket};
    });
}

// Callers share ownership of what they were given, so a model still in use outlives this call.
void TessaroModelStore::unload() {
    executor_.isolated([&] { slots_.unload(); });
}

platform::ml::MLModelConfiguration TessaroModelStore::configuration() const {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = computeUnits_;
    return configuration;
}

void TessaroModelStore::runFetch(const std::function<void()>& fetch) {
    executor_.suspendIsolation(fetch);
}

}  // namespace sonavex
