#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"

namespace sonavex::PocketTtsSynthesizer {

// The flow-LM transformer's key-value cache, kept outside the stateless Core ML models: every
// call takes each layer's cache and position counter and returns their successors. One entry
// per layer in each list, in layer order. The arrays are shared objects: copying the record
// shares them, and only cloneKVCacheState makes independent arrays.
struct KVCacheState {
    using Array = std::shared_ptr<platform::ml::MLMultiArray>;

    // Unified form: [2, 1, 512, 16, 64] with the keys in slab 0 and the values in slab 1.
    // Split form: the [1, 512, 16, 64] key cache.
    std::vector<Array> caches;
    // Split form only: the [1, 512, 16, 64] value cache.
    std::optional<std::vector<Array>> vCaches;
    // A [1] counter per layer: the cache positions already filled.
    std::vector<Array> positions;
};

// Every layer's cache zero-filled and its counter at 0.
KVCacheState emptyKVCacheState(std::int64_t layers, bool splitKV);

// The state a stored voice leaves: its keys and values at the start of zero-filled caches and
// each layer's counter at its offset. Throws processingFailed when the layer count, the stored
// length or a layer's float count does not fit the model.
KVCacheState kvCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                      std::int64_t layers, bool splitKV);

// The same states written into the arrays `state` already holds wherever they are caches of the
// form asked for (float32, densely laid out), and into fresh ones elsewhere, so that a state made
// again for every chunk reuses its memory instead of touching fresh pages every time. The
// counters are fresh arrays. Nobody else may be reading the reused arrays. The snapshot's
// failures are the same and come before anything is written.
void refillEmptyKVCacheState(std::int64_t layers, bool splitKV, KVCacheState& state);
void refillKVCacheStateFromSnapshot(const PocketTtsVoiceCacheSnapshot& snapshot,
                                    std::int64_t layers, bool splitKV, KVCacheState& state);

// An independent copy: same shapes and element types, no array shared with the source.
KVCacheState cloneKVCacheState(const KVCacheState& state);

// Makes `copy` an independent copy of `state`, writing into the arrays `copy` already holds
// wherever their shape and element type match, so that a copy made again and again reuses its
// memory instead of touching fresh pages every time. Nobody else may be reading those arrays.
void copyKVCacheState(const KVCacheState& state, KVCacheState& copy);

// The position all layers' counters agree on (read as floats, truncated toward zero). Throws
// processingFailed when there are no counters or they disagree.
std::int64_t kvCachePosition(const KVCacheState& state);

// Throws processingFailed unless 0 ≤ currentPosition, additionalPositions ≥ 0 and
// currentPosition + additionalPositions ≤ 512.
void validateKVCacheCapacity(std::int64_t currentPosition, std::int64_t additionalPositions);

}  // namespace sonavex::PocketTtsSynthesizer
