#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ModelStore.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/ModelNamesStyleTTS2.h"
#include "Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Constants.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Error.h"

namespace sonavex {

namespace fs = std::filesystem;
namespace names = ModelNames::StyleTTS2;
using platform::ml::MLComputeUnits;

namespace {

constexpr std::array<StyleTTS2Slot, styleTTS2SlotCount> storeSlotsInLoadOrder = {
    StyleTTS2Slot::textEncoder,       StyleTTS2Slot::bert,
    StyleTTS2Slot::refEncoder,        StyleTTS2Slot::fusedDiffusionSampler,
    StyleTTS2Slot::durationPredictor, StyleTTS2Slot::fusedF0nHarSource,
    StyleTTS2Slot::decoderPre,        StyleTTS2Slot::decoderUpsample};

std::size_t storeSlotIndex(StyleTTS2Slot slot) {
    return static_cast<std::size_t>(slot);
}

std::string styleBucketFileName(StyleTTS2Slot slot, int t) {
    const std::string_view base =
        slot == StyleTTS2Slot::bert ? names::bert : names::fusedDiffusionSampler;
    return std::string(base) + "_t" + std::to_string(t) + ".mlmodelc";
}

}  // namespace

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
      directory_(std::move(directory)),
      computeUnits_(computeUnits) {}

void StyleTTS2ModelStore::loadIfNeeded() {
    executor_.isolated([&] {
        // Loaded means every slot: a load that failed part-way is taken up again here.
        if (std::all_of(slots_.begin(), slots_.end(), [](const auto& model) { return model; })) {
            return;
        }
        const fs::path folder = executor_.suspendIsolation(
            [&] { return StyleTTS2ResourceDownloader::ensureDefaultModels(directory_); });
        repoDirectory_ = folder;
        logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "\u2026");
        const auto start = std::chrono::steady_clock::now();
        for (const StyleTTS2Slot slot : storeSlotsInLoadOrder) {
            slots_[storeSlotIndex(slot)] =
                loadModel(folder, fileName(slot), unitsFor(preferredUnits(slot)));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        logger_.info("StyleTTS2 default models loaded in " +
                     platform::text::fixedDecimal(seconds, 2) + "s");
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::model(StyleTTS2Slot slot) {
    return executor_.isolated([&] {
        const ModelPointer& loaded = slots_[storeSlotIndex(slot)];
        if (!loaded) {
            throw StyleTTS2Error::notInitialized();
        }
        return loaded;
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bertModel(std::int64_t tokenCount) {
    return bucketModel(StyleTTS2Slot::bert, tokenCount);
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::samplerModel(std::int64_t tokenCount) {
    return bucketModel(StyleTTS2Slot::fusedDiffusionSampler, tokenCount);
}

int StyleTTS2ModelStore::resolveBucket(std::int64_t tokenCount) {
    for (const int bucket : StyleTTS2Constants::bucketTokenSizes) {
        if (bucket >= tokenCount) {
            return bucket;
        }
    }
    throw StyleTTS2Error::noBucketAvailable(tokenCount);
}

fs::path StyleTTS2ModelStore::repoDir() {
    return executor_.isolated([&] {
        if (!repoDirectory_) {
            throw StyleTTS2Error::notInitialized();
        }
        return *repoDirectory_;
    });
}

void StyleTTS2ModelStore::unload() {
    executor_.isolated([&] {
        slots_ = {};
        bucketBertModels_.clear();
        bucketSamplerModels_.clear();
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::bucketModel(StyleTTS2Slot slot,
                                                                   std::int64_t tokenCount) {
    if (tokenCount <= StyleTTS2Constants::defaultBertTokens) {
        return model(slot);
    }
    const int t = resolveBucket(tokenCount);
    return executor_.isolated([&] {
        auto& cache = slot == StyleTTS2Slot::bert ? bucketBertModels_ : bucketSamplerModels_;
        if (const auto cached = cache.find(t); cached != cache.end()) {
            return cached->second;
        }
        if (!repoDirectory_) {
            throw StyleTTS2Error::notInitialized();
        }
        const fs::path folder = *repoDirectory_;
        executor_.suspendIsolation([&] { StyleTTS2ResourceDownloader::ensureBucket(t, folder); });
        ModelPointer loaded =
            loadModel(folder, styleBucketFileName(slot, t), unitsFor(MLComputeUnits::all));
        cache[t] = loaded;
        return loaded;
    });
}

StyleTTS2ModelStore::ModelPointer StyleTTS2ModelStore::loadModel(const fs::path& folder,
                                                                 std::string_view file,
                                                                 MLComputeUnits units) const {
    const std::string name(file);
    const fs::path path = folder / name;
    if (!platform::files::fileExists(path)) {
        throw StyleTTS2Error::modelFileNotFound(name);
    }
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    ModelPointer loaded;
    try {
        loaded = platform::ml::MLModel::load(path, configuration);
    } catch (const std::exception& error) {
        throw StyleTTS2Error::corruptedModel(name, error.what());
    }
    logger_.info("Loaded " + name);
    return loaded;
}

MLComputeUnits StyleTTS2ModelStore::unitsFor(MLComputeUnits preferred) const {
    return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : preferred;
}

}  // namespace sonavex
