/*
 * Both makers go through one template, which checks the shape against the value count before it
 * allocates and then fills the array with a single byte copy. They differ only in the pairing of
 * element type and array data type, which must agree in size for that copy.
 */
#include "Sonavex/TTS/Supertonic3/Pipeline/Synthesize/Supertonic3MultiArray.h"

#include <cstring>
#include <limits>
#include <string>

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex::Supertonic3MultiArray {

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;

template <typename Element>
std::shared_ptr<MLMultiArray> makeSupertonic3Array(std::span<const Element> values,
                                                   const MLShape& shape, MLMultiArrayDataType type,
                                                   const char* name) {
    std::int64_t product = 1;
    bool fits = true;
    for (const auto extent : shape) {
        // Dividing the maximum by the extent detects overflow before the multiplication happens,
        // and a zero extent skips the division. Once an extent fails, fits stays false and the
        // product is no longer updated.
        fits = fits && extent >= 0 &&
               (extent == 0 || product <= std::numeric_limits<std::int64_t>::max() / extent);
        product = fits ? product * extent : product;
    }
    if (!fits || product != static_cast<std::int64_t>(values.size())) {
        throw Supertonic3Error::invalidTensorShape(
            name,
            (fits ? std::to_string(product) : std::string("overflow")) + " (shape " +
                platform::ml::formatShape(shape) + ")",
            std::to_string(values.size()));
    }
    auto array = MLMultiArray::make(shape, type);
    // An empty span may carry a null pointer, which memcpy must not receive even for zero bytes.
    if (!values.empty()) {
        std::memcpy(array->dataPointer(), values.data(), values.size_bytes());
    }
    return array;
}

}  // namespace

std::shared_ptr<MLMultiArray> makeFloat32(std::span<const float> values, const MLShape& shape) {
    return makeSupertonic3Array(values, shape, MLMultiArrayDataType::float32, "makeFloat32");
}

std::shared_ptr<MLMultiArray> makeInt32(std::span<const std::int32_t> values,
                                        const MLShape& shape) {
    return makeSupertonic3Array(values, shape, MLMultiArrayDataType::int32, "makeInt32");
}

}  // namespace sonavex::Supertonic3MultiArray
