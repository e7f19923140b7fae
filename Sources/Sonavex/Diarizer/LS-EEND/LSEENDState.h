#pragma once

#include <array>
#include <memory>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"

namespace sonavex {

// The six float32 tensors an LS-EEND model reads and rewrites on every call. The record holds
// references: copies of it share the arrays, and copy() is the only way to independent ones.
// The arrays are aligned for the Neural Engine, so their strides may be padded beyond their
// shapes; every copy goes through each array's own strides.
struct LSEENDState {
    using Array = std::shared_ptr<platform::ml::MLMultiArray>;

    // [encNLayers, 1, nHeads, headDim, headDim]
    Array encRetKv;
    // [encNLayers, 1]
    Array encRetScale;
    // [encNLayers, 1, convKernelSize, nUnits]
    Array encConvCache;
    // [1, nUnits, 2 × convDelay]
    Array cnnWindow;
    // [decNLayers, maxNspks, nHeads, headDim, headDim]
    Array decRetKv;
    // [decNLayers, 1]
    Array decRetScale;

    // Zero-filled aligned arrays of the metadata's shapes. Throws LSEENDError for metadata that
    // cannot describe a model and the aligned allocator's error; nothing is kept then.
    static LSEENDState zeroed(const LSEENDMetadata& metadata);

    // New aligned arrays of the same shapes with the same values.
    LSEENDState copy() const;
    // This state's values written into the target's existing arrays, array by array.
    void copy(const LSEENDState& target) const;
    // Every element of the six arrays set to 0.
    void reset() const;

    // The six arrays in declaration order.
    std::array<Array, 6> arrays() const {
        return {encRetKv, encRetScale, encConvCache, cnnWindow, decRetKv, decRetScale};
    }
};

}  // namespace sonavex
