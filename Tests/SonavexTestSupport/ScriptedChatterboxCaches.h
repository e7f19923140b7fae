#pragma once

// The key and value caches both scripted Chatterbox language models hand from the prefill to
// the decode model: float16, as a half-precision model hands them over, and broadcast views
// (outer strides 0) over the 64 values of one head, key element e = 1 + (e mod 64) / 64 and
// value element −(1 + (e mod 64) / 64), so that their real sizes cost little.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"

namespace testsupport::chatterbox {

// `layers` layers of `layerShape`, whose last dimension is a head's 64 values.
platform::ml::MLShape stackedCacheShape(std::int64_t layers,
                                        const platform::ml::MLShape& layerShape);

// The prefill's "kv_k" (keys) or "kv_v" cache of that shape.
std::shared_ptr<platform::ml::MLMultiArray> broadcastCache(std::int64_t layers,
                                                           const platform::ml::MLShape& layerShape,
                                                           bool keys);

// The decode model's states "kv_k_<l>" and "kv_v_<l>" of `layerShape`, for l < layers.
std::vector<platform::ml::MLFeatureDescription> cacheStates(
    std::int64_t layers, const platform::ml::MLShape& layerShape);

// The value the caches hold at row-major element `element` of a layer.
double cacheValue(std::int64_t element, bool keys);

// "kv_k_<layer>" for keys, "kv_v_<layer>" for values.
std::string cacheStateName(bool keys, std::int64_t layer);

// Whether every one of those states holds the caches' values (checked at a few elements of
// each).
bool holdsTheCaches(const platform::ml::MLState& state, std::int64_t layers);

}  // namespace testsupport::chatterbox
