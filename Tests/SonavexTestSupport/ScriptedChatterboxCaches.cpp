/*
 * Produces caches whose contents follow from a formula and checks that they arrived in a model's
 * states. Filling and checking both use cacheValue, and declaring and checking both use
 * cacheStateName, so the two sides cannot drift apart.
 */
#include "SonavexTestSupport/ScriptedChatterboxCaches.h"

#include <string>
#include <utility>

namespace testsupport::chatterbox {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

// The last dimension of a layer shape must not exceed this, or the broadcast view reads past its
// storage.
constexpr std::int64_t cacheHeadWidth = 64;

}  // namespace

double cacheValue(std::int64_t element, bool keys) {
    // Element 65 gives 1 + 1/64 = 1.015625. Such sixty-fourths below 2 are exact in float16, so
    // they can be compared with !=. None is zero, so an untouched zeroed cache fails, and the sign
    // exposes swapped keys and values.
    const double value = 1.0 + static_cast<double>(element % cacheHeadWidth) / cacheHeadWidth;
    return keys ? value : -value;
}

std::string cacheStateName(bool keys, std::int64_t layer) {
    return (keys ? "kv_k_" : "kv_v_") + std::to_string(layer);
}

MLShape stackedCacheShape(std::int64_t layers, const MLShape& layerShape) {
    MLShape shape{layers};
    shape.insert(shape.end(), layerShape.begin(), layerShape.end());
    return shape;
}

std::shared_ptr<MLMultiArray> broadcastCache(std::int64_t layers, const MLShape& layerShape,
                                             bool keys) {
    auto storage = MLMultiArray::make({cacheHeadWidth}, MLMultiArrayDataType::float16);
    for (std::int64_t i = 0; i < cacheHeadWidth; ++i)
        storage->setValue(i, cacheValue(i, keys));
    // One stride more than the layer shape, for the stacked layer dimension. Only the last index
    // moves through storage; all others land on the same 64 values.
    MLShape strides(layerShape.size() + 1, 0);
    strides.back() = 1;
    // The release callback frees nothing; its capture keeps the storage alive as long as the view
    // needs it.
    return MLMultiArray::wrapping(storage->dataPointer(), stackedCacheShape(layers, layerShape),
                                  MLMultiArrayDataType::float16, std::move(strides),
                                  [storage](void*) {});
}

std::vector<platform::ml::MLFeatureDescription> cacheStates(std::int64_t layers,
                                                            const MLShape& layerShape) {
    std::vector<platform::ml::MLFeatureDescription> states;
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        for (const bool keys : {true, false}) {
            states.push_back(platform::ml::MLFeatureDescription::state(
                cacheStateName(keys, layer), MLMultiArrayDataType::float16, layerShape));
        }
    }
    return states;
}

bool holdsTheCaches(const platform::ml::MLState& state, std::int64_t layers) {
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        for (const bool keys : {true, false}) {
            const auto buffer = state.multiArray(cacheStateName(keys, layer));
            // Both ends of the first head, a place inside a later one (327 = 5 × 64 + 7, so
            // 1.109375 for keys) and the last element. A layer needs at least 328 elements.
            for (const std::int64_t element :
                 {std::int64_t{0}, std::int64_t{63}, std::int64_t{327}, buffer->count() - 1}) {
                if (buffer->value(element) != cacheValue(element, keys))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace testsupport::chatterbox
