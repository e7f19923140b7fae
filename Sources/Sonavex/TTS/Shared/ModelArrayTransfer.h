#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLState.h"

// Moving model outputs into plain floats and into the half-precision caches of a stateful decode
// model, for every synthesizer that runs one. Both move tens of millions of values a request,
// so they convert whole rows or layers at a time and never widen a whole cache first.
namespace sonavex::ModelArrayTransfer {

// Why an array could not be moved. `what()` is the detail ("innermost stride [a, b]
// unsupported", "unexpected MLMultiArray dataType 131104", "kv_k holds 4 values, 8 needed",
// "state 'kv_k_3' missing", ...); each synthesizer words it as its own error.
class Fault : public std::runtime_error {
  public:
    enum class Kind {
        // An array whose rows are not runs of consecutive elements.
        stridedRows,
        // An array of neither float width; `dataTypeRawValue()` tells which type it holds.
        unexpectedDataType,
        // A cache holding fewer values than the layers need; `subject()` names it.
        shortCache,
        // A state tensor the state lacks, or one of another type or size; `subject()` names it.
        unusableState,
        // A negative or overflowing layer count or size.
        impossibleLayout,
    };

    Fault(Kind kind, std::string subject, const std::string& detail,
          std::int32_t dataTypeRawValue = 0);

    Kind kind() const { return kind_; }
    // The cache or state tensor at fault; empty for the arrays read alone.
    const std::string& subject() const { return subject_; }
    std::int32_t dataTypeRawValue() const { return dataTypeRawValue_; }

  private:
    Kind kind_;
    std::string subject_;
    std::int32_t dataTypeRawValue_;
};

// The array's values in row-major order, float16 widened, into `values` (resized to the
// product of the shape, none when a dimension is 0; its capacity is kept, so a caller reading
// every step allocates once). Padded strides are honoured. Throws Fault (stridedRows, then
// unexpectedDataType) before `values` changes.
void readFloats(const platform::ml::MLMultiArray& array, std::vector<float>& values);

// readFloats into a new vector.
std::vector<float> floatBuffer(const platform::ml::MLMultiArray& array);

// A prefill cache and the name its faults carry.
struct CacheSource {
    const platform::ml::MLMultiArray& array;
    std::string_view name;
};

// Writes layer l of the keys and values (row-major values l × layerElements ..< (l + 1) ×
// layerElements of each cache) as float16 into the state tensors "kv_k_<l>" and "kv_v_<l>", for
// l < layerCount, reading each layer straight from the caches' own storage. Everything is
// checked before anything is written: either cache failing readFloats' rules or holding fewer
// values than layerCount × layerElements (shortCache), and a state tensor that is missing, not
// float16 or not of layerElements densely packed values (unusableState), throw Fault and
// leave the state unchanged.
void seedState(platform::ml::MLState& state, CacheSource keys, CacheSource values,
               std::int64_t layerCount, std::int64_t layerElements);

}  // namespace sonavex::ModelArrayTransfer
