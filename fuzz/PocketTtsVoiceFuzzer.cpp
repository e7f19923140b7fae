// Feeds arbitrary bytes as a Pocket built-in voice ("<voice>.safetensors"), through a real file
// as the downloader leaves it, and loads it by name as the model store does. Loading either
// fails with a LoadError or gives a cache snapshot that synthesis can start from: every layer
// holds the keys and values of its stored positions and a position counter inside the cache,
// so building the key-value cache of a model with that many layers never fails once the stored
// positions fit the cache, and its layers agree on a position there is room after.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace {

namespace synthesizer = sonavex::PocketTtsSynthesizer;

// More layers than a model has only cost time to build.
constexpr std::size_t mostLayersBuilt = 8;

void requireBuilds(const sonavex::PocketTtsVoiceCacheSnapshot& snapshot, bool splitKV) {
    const auto layers = static_cast<std::int64_t>(snapshot.layers.size());
    const auto state = synthesizer::kvCacheStateFromSnapshot(snapshot, layers, splitKV);
    FUZZ_REQUIRE(static_cast<std::int64_t>(state.positions.size()) == layers);
    const auto first = snapshot.layers.front().offset;
    for (const auto& layer : snapshot.layers) {
        if (layer.offset != first) {
            return;
        }
    }
    const std::int64_t position = synthesizer::kvCachePosition(state);
    FUZZ_REQUIRE(position == first);
    synthesizer::validateKVCacheCapacity(position, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().write("pack/constants_bin/alba.safetensors", fuzzText(data, size));
    try {
        const auto voice =
            sonavex::PocketTtsConstantsLoader::loadVoice("alba", fuzzFolder() / "pack");
        FUZZ_REQUIRE(voice.audioPrompt.empty() && voice.promptLength == 0);
        FUZZ_REQUIRE(voice.cacheSnapshot.has_value());
        const auto& snapshot = *voice.cacheSnapshot;
        FUZZ_REQUIRE(!snapshot.layers.empty() && snapshot.cacheSeqLen >= 0);
        for (const auto& layer : snapshot.layers) {
            FUZZ_REQUIRE(static_cast<std::int64_t>(layer.cache.size()) ==
                         snapshot.cacheSeqLen * 2 * sonavex::PocketTtsConstants::transformerDim);
            FUZZ_REQUIRE(layer.offset >= 0 &&
                         layer.offset <= sonavex::PocketTtsConstants::kvCacheMaxLen);
        }
        if (snapshot.cacheSeqLen <= sonavex::PocketTtsConstants::kvCacheMaxLen &&
            snapshot.layers.size() <= mostLayersBuilt) {
            requireBuilds(snapshot, false);
            requireBuilds(snapshot, true);
        }
    } catch (const sonavex::PocketTtsConstantsLoader::LoadError&) {
    }
    return 0;
}
