/*
 * Translates between the runtime's element type codes and the model layer's types, and turns a
 * tensor's signature into a feature description. describeTensor first has multiArrayDataType
 * settle whether the element type can be carried at all, and only then sorts the shape into rank
 * 0, unknown, fixed or partly open. The functions keep no state, so each result depends on the
 * arguments alone.
 */
#include "Platform/ML/OnnxRuntime/OnnxTensorSignature.h"

#include <onnxruntime_c_api.h>

#include <algorithm>

#include "Platform/ML/MLModelError.h"

namespace platform::ml::onnx {

namespace {

// Tests for any negative size, not just the -1 that a signature uses for an open dimension. Zero
// counts as a fixed size.
bool isOpen(std::int64_t dimension) {
    return dimension < 0;
}

}  // namespace

std::optional<MLMultiArrayDataType> multiArrayDataType(int elementType) {
    switch (elementType) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            return MLMultiArrayDataType::float16;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
            return MLMultiArrayDataType::float32;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
            return MLMultiArrayDataType::float64;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
            return MLMultiArrayDataType::int32;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
            return MLMultiArrayDataType::int64;
        default:
            return std::nullopt;
    }
}

// The inverse of multiArrayDataType: each of the five types survives the trip there and back, so a
// type added to one switch must be added to the other.
int onnxElementType(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16;
        case MLMultiArrayDataType::float32:
            return ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
        case MLMultiArrayDataType::float64:
            return ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE;
        case MLMultiArrayDataType::int32:
            return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32;
        case MLMultiArrayDataType::int64:
            return ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
    }
    // Reached only by a value outside the five enumerators, such as one made by a cast.
    return ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
}

std::string onnxElementTypeName(int elementType) {
    // Carried types take their name from toString, so messages spell them as the model layer does
    // and the switch below needs only the rest.
    if (const auto carried = multiArrayDataType(elementType)) {
        return std::string(toString(*carried));
    }
    switch (elementType) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
            return "bool";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING:
            return "string";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
            return "int8";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
            return "uint8";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
            return "int16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
            return "uint16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
            return "uint32";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
            return "uint64";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
            return "bfloat16";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_COMPLEX64:
            return "complex64";
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_COMPLEX128:
            return "complex128";
        default:
            // An unlisted code still gives a usable message: 99 becomes "element type 99".
            return "element type " + std::to_string(elementType);
    }
}

bool isIntegerElementType(int elementType) {
    return elementType == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32 ||
           elementType == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
}

MLFeatureDescription describeTensor(const OnnxTensorSignature& signature, std::string_view role,
                                    const std::filesystem::path& modelPath) {
    // This check must come before the scalar one: a rank-0 bool tensor would otherwise pass as a
    // double feature, since isIntegerElementType is false for it.
    const auto dataType = multiArrayDataType(signature.elementType);
    if (!dataType) {
        throw MLModelError::modelLoadFailed(modelPath,
                                            std::string(role) + " '" + signature.name + "' holds " +
                                                onnxElementTypeName(signature.elementType) +
                                                " elements, which no model feature carries");
    }
    if (signature.isScalar()) {
        return MLFeatureDescription::scalar(
            signature.name, isIntegerElementType(signature.elementType) ? MLFeatureType::int64
                                                                        : MLFeatureType::double_);
    }
    // A missing shape differs from an empty one: the empty one is rank 0 and has already returned
    // above as a scalar.
    if (!signature.shape) {
        return MLFeatureDescription::multiArray(signature.name, *dataType, {});
    }
    const auto& dimensions = *signature.shape;
    if (std::ranges::none_of(dimensions, isOpen)) {
        return MLFeatureDescription::multiArray(signature.name, *dataType, dimensions);
    }
    // An open dimension takes any size; the default shape gives it one element.
    MLShape defaultShape;
    // One range is kept per dimension, in axis order. For [-1, 80] the default shape becomes [1,
    // 80] and the ranges {0, -1} and {80, 80}, where the upper bound -1 stands for no limit.
    MLMultiArrayShapeConstraint constraint;
    constraint.type = MLShapeConstraintType::range;
    for (const auto dimension : dimensions) {
        defaultShape.push_back(isOpen(dimension) ? 1 : dimension);
        constraint.sizeRangeForDimension.push_back(
            isOpen(dimension) ? MLSizeRange{0, -1} : MLSizeRange{dimension, dimension});
    }
    auto feature = MLFeatureDescription::multiArray(signature.name, *dataType, defaultShape);
    // The factory saw only the default shape, so its constraint is replaced here; otherwise the
    // open dimensions would not be described as flexible.
    feature.multiArrayConstraint->shapeConstraint = std::move(constraint);
    return feature;
}

}  // namespace platform::ml::onnx
