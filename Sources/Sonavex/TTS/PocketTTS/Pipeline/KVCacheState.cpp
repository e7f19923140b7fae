#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/ML/MLMultiArrayCopy.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsSynthesizer {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

constexpr std::int64_t kvCacheCapacity = PocketTtsConstants::kvCacheMaxLen;
constexpr std::int64_t kvCacheHeads = 16;
constexpr std::int64_t kvCacheHeadWidth = 64;
// Floats of one cache slab (keys or values) across all positions.
constexpr std::int64_t kvCacheSlabFloats = kvCacheCapacity * PocketTtsConstants::transformerDim;

KVCacheState::Array zeroCache(bool splitKV) {
    const MLShape shape = splitKV ? MLShape{1, kvCacheCapacity, kvCacheHeads, kvCacheHeadWidth}
                                  : MLShape{2, 1, kvCacheCapacity, kvCacheHeads, kvCacheHeadWidth};
    return MLMultiArray::make(shape, MLMultiArrayDataType::float32);
}

KVCacheState::Array positionCounter(std::int64_t position) {
    KVCacheState::Array counter = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    counter->data<float>()[0] = static_cast<float>(position);
    return counter;
}

// A counter's value as an integer, truncated toward zero. A counter that is not a number (or is
// empty) gives the lowest integer, which no capacity check accepts, instead of undefined
// conversion.
std::int64_t counterValue(const MLMultiArray& counter) {
    if (counter.count() == 0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    const double value = counter.value(0);
    if (std::isnan(value)) {
        return std::numeric_limits<std::int64_t>::min();
    }
    constexpr double limit = 9.2e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// `copies` made equal to `arrays`, writing into the arrays it holds where their shape and
// element type match and into new ones elsewhere.
void copyArraysInto(const std::vector<KVCacheState::Array>& arrays,
                    std::vector<KVCacheState::Array>& copies) {
    copies.resize(arrays.size());
    for (std::size_t index = 0; index < arrays.size(); ++index) {
        const MLMultiArray& array = *arrays[index];
        KVCacheState::Array& copy = copies[index];
        if (!copy || copy->shape() != array.shape() || copy->dataType() != array.dataType()) {
            copy = MLMultiArray::make(array.shape(), array.dataType());
        }
        platform::ml::copyMultiArrayElements(array, *copy);
    }
}

}  // namespace

KVCacheState emptyKVCacheState(std::int64_t layers, bool splitKV) {
    KVCacheState state;
    if (splitKV) {
        state.vCaches.emplace();
    }
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        state.caches.push_back(zeroCache(splitKV));
        if (splitKV) {
            state.vCaches->push_back(zeroCache(true));
        }
        state.positions.push_back(positionCounter(0));
    }
    return state;
}

KVCacheState kvCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                      std::int64_t layers, bool splitKV) {
    const auto snapshotLayers = static_cast<std::int64_t>(snapshot.layers.size());
    if (snapshotLayers != layers) {
        throw PocketTTSError::processingFailed("voice snapshot layer count " +
                                               std::to_string(snapshotLayers) +
                                               " != model layer count " + std::to_string(layers));
    }
    const std::int64_t seqLen = snapshot.cacheSeqLen;
    if (seqLen > kvCacheCapacity) {
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + std::to_string(seqLen) +
                                               " exceeds model capacity " +
                                               std::to_string(kvCacheCapacity));
    }
    const std::int64_t slabFloats = seqLen * PocketTtsConstants::transformerDim;
    KVCacheState state;
    if (splitKV) {
        state.vCaches.emplace();
    }
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const PocketTtsVoiceCacheSnapshot::LayerCache& stored = snapshot.layers[layer];
        const auto count = static_cast<std::int64_t>(stored.cache.size());
        if (count != 2 * slabFloats) {
            throw PocketTTSError::processingFailed(
                "voice snapshot layer " + std::to_string(layer) + " has " + std::to_string(count) +
                " floats, expected " + std::to_string(2 * slabFloats));
        }
        const float* keys = stored.cache.data();
        const float* values = keys + slabFloats;
        KVCacheState::Array cache = zeroCache(splitKV);
        std::copy(keys, values, cache->data<float>());
        if (splitKV) {
            KVCacheState::Array valueCache = zeroCache(true);
            std::copy(values, values + slabFloats, valueCache->data<float>());
            state.vCaches->push_back(std::move(valueCache));
        } else {
            std::copy(values, values + slabFloats, cache->data<float>() + kvCacheSlabFloats);
        }
        state.caches.push_back(std::move(cache));
        state.positions.push_back(positionCounter(stored.offset));
    }
    return state;
}

KVCacheState cloneKVCacheState(const KVCacheState& state) {
    KVCacheState copy;
    copyKVCacheState(state, copy);
    return copy;
}

void copyKVCacheState(const KVCacheState& state, KVCacheState& copy) {
    copyArraysInto(state.caches, copy.caches);
    if (state.vCaches) {
        copyArraysInto(*state.vCaches, copy.vCaches ? *copy.vCaches : copy.vCaches.emplace());
    } else {
        copy.vCaches.reset();
    }
    copyArraysInto(state.positions, copy.positions);
}

std::int64_t kvCachePosition(const KVCacheState& state) {
    if (state.positions.empty()) {
        throw PocketTTSError::processingFailed("PocketTTS KV cache state has no position counters");
    }
    const std::int64_t position = counterValue(*state.positions.front());
    for (const KVCacheState::Array& counter : state.positions) {
        if (counterValue(*counter) != position) {
            throw PocketTTSError::processingFailed(
                "PocketTTS KV cache layer positions are inconsistent");
        }
    }
    return position;
}

void validateKVCacheCapacity(std::int64_t currentPosition, std::int64_t additionalPositions) {
    const bool fits = currentPosition >= 0 && currentPosition <= kvCacheCapacity &&
                      additionalPositions >= 0 &&
                      additionalPositions <= kvCacheCapacity - currentPosition;
    if (!fits) {
        throw PocketTTSError::processingFailed(
            "PocketTTS KV cache capacity exceeded: position " + std::to_string(currentPosition) +
            ", requested " + std::to_string(additionalPositions) +
            " additional position(s), capacity " + std::to_string(kvCacheCapacity));
    }
}

}  // namespace sonavex::PocketTtsSynthesizer
