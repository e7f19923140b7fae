#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "Platform/ML/MLMultiArrayCopy.h"
#include "Platform/ML/MLMultiArrayLayout.h"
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

MLShape cacheShape(bool splitKV) {
    return splitKV ? MLShape{1, kvCacheCapacity, kvCacheHeads, kvCacheHeadWidth}
                   : MLShape{2, 1, kvCacheCapacity, kvCacheHeads, kvCacheHeadWidth};
}

KVCacheState::Array zeroCache(bool splitKV) {
    return MLMultiArray::make(cacheShape(splitKV), MLMultiArrayDataType::float32);
}

// The floats of the cache in `slot`, which is made a fresh zero-filled cache unless it already
// holds one of this form (float32, densely laid out); `fresh` tells which.
float* cacheFloats(KVCacheState::Array& slot, bool splitKV, bool& fresh) {
    const MLShape shape = cacheShape(splitKV);
    fresh = !slot || slot->shape() != shape || slot->dataType() != MLMultiArrayDataType::float32 ||
            slot->strides() != platform::ml::rowMajorStrides(shape);
    if (fresh) {
        slot = zeroCache(splitKV);
    }
    return slot->data<float>();
}

// Writes `stored` at the start of a slab of `slab` and zeros the rest, which a fresh slab
// already is.
void fillSlab(std::span<const float> stored, float* slab, bool fresh) {
    std::copy(stored.begin(), stored.end(), slab);
    if (!fresh) {
        std::fill(slab + stored.size(), slab + kvCacheSlabFloats, 0.0F);
    }
}

// Layer `layer`'s caches of `state` holding `keys` and `values` from position 0, zero after them.
void writeLayer(std::span<const float> keys, std::span<const float> values, std::int64_t layer,
                bool splitKV, KVCacheState& state) {
    bool fresh = false;
    float* cache = cacheFloats(state.caches[layer], splitKV, fresh);
    fillSlab(keys, cache, fresh);
    if (!splitKV) {
        fillSlab(values, cache + kvCacheSlabFloats, fresh);
        return;
    }
    float* valueCache = cacheFloats((*state.vCaches)[layer], true, fresh);
    fillSlab(values, valueCache, fresh);
}

// Gives `state` the lists of `layers` layers in the form asked for, keeping what arrays it has.
void shapeLists(KVCacheState& state, std::int64_t layers, bool splitKV) {
    const auto count = static_cast<std::size_t>(layers);
    state.caches.resize(count);
    state.positions.resize(count);
    if (splitKV) {
        (state.vCaches ? *state.vCaches : state.vCaches.emplace()).resize(count);
    } else {
        state.vCaches.reset();
    }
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
    refillEmptyKVCacheState(layers, splitKV, state);
    return state;
}

void refillEmptyKVCacheState(std::int64_t layers, bool splitKV, KVCacheState& state) {
    shapeLists(state, layers, splitKV);
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        writeLayer({}, {}, layer, splitKV, state);
        state.positions[layer] = positionCounter(0);
    }
}

KVCacheState kvCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                      std::int64_t layers, bool splitKV) {
    KVCacheState state;
    refillKVCacheStateFromSnapshot(snapshot, layers, splitKV, state);
    return state;
}

void refillKVCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                    std::int64_t layers, bool splitKV, KVCacheState& state) {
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
    // Every layer checked before any is written, so that a voice that does not fit leaves the
    // arrays as they were.
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const auto count = static_cast<std::int64_t>(snapshot.layers[layer].cache.size());
        if (count != 2 * slabFloats) {
            throw PocketTTSError::processingFailed(
                "voice snapshot layer " + std::to_string(layer) + " has " + std::to_string(count) +
                " floats, expected " + std::to_string(2 * slabFloats));
        }
    }
    shapeLists(state, layers, splitKV);
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const PocketTtsVoiceCacheSnapshot::LayerCache& stored = snapshot.layers[layer];
        const std::span<const float> keys(stored.cache.data(),
                                          static_cast<std::size_t>(slabFloats));
        const std::span<const float> values = std::span(stored.cache).subspan(keys.size());
        writeLayer(keys, values, layer, splitKV, state);
        state.positions[layer] = positionCounter(stored.offset);
    }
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
