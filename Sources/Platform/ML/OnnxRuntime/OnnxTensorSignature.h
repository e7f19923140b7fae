#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLMultiArrayDataType.h"

namespace platform::ml::onnx {

// One input or output of an ONNX Runtime session as the runtime reports it, in terms that
// need none of the runtime's headers.
struct OnnxTensorSignature {
    std::string name;
    // The runtime's element type code (its ONNXTensorElementDataType).
    int elementType = 0;
    // The dimensions, -1 where the graph leaves one open; none when the graph gives no shape.
    std::optional<MLShape> shape;

    // A tensor of rank 0, which travels as an int64 or double feature.
    bool isScalar() const { return shape && shape->empty(); }
};

// The multi-array element type that carries the runtime's element type unchanged, if any:
// float16, float32, float64, int32 and int64 do; bool, 8- and 16-bit, unsigned, string,
// bfloat16, complex and the packed types do not.
std::optional<MLMultiArrayDataType> multiArrayDataType(int elementType);
// The runtime's element type code of a multi-array element type.
int onnxElementType(MLMultiArrayDataType dataType);
// The runtime's name of an element type, for messages: "float32", "bool", "uint8", ...
std::string onnxElementTypeName(int elementType);
// Whether a rank-0 tensor of the element type travels as an int64 feature (int32 and int64)
// rather than a double one (float16, float32, float64).
bool isIntegerElementType(int elementType);

// How the model layer describes the tensor: a multi-array of its element type, fixed
// dimensions fixed and open ones flexible (any size from 0), or any shape when the graph gives
// none; a rank-0 tensor as an int64 or double feature. Throws MLModelError
// (modelLoadFailed naming `modelPath`) for an element type no feature can carry.
MLFeatureDescription describeTensor(const OnnxTensorSignature& signature, std::string_view role,
                                    const std::filesystem::path& modelPath);

}  // namespace platform::ml::onnx
