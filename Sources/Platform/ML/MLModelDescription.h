#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureValue.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/MLMultiArrayDataType.h"

namespace platform::ml {

// The sizes one dimension of a flexible input accepts, bounds included.
struct MLSizeRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = -1;  // -1: no upper bound
};

enum class MLShapeConstraintType { unspecified, enumerated, range };

struct MLMultiArrayShapeConstraint {
    MLShapeConstraintType type = MLShapeConstraintType::unspecified;
    std::vector<MLShape> enumeratedShapes;           // for `enumerated`
    std::vector<MLSizeRange> sizeRangeForDimension;  // for `range`, one per dimension
};

struct MLMultiArrayConstraint {
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float32;
    // The default shape. With an unspecified shape constraint it is the only shape accepted;
    // left empty, any shape is.
    MLShape shape;
    MLMultiArrayShapeConstraint shapeConstraint;

    bool accepts(const MLShape& candidate) const;
    // What `accepts` allows, for messages: "[1, 80]", "one of [1, 2] or [1, 4]",
    // "[1, 1...240000]" or, for a dimension of any size, "[1, 0...]".
    std::string acceptedShapes() const;
};

// The buffer a stateful model keeps between predictions.
struct MLStateConstraint {
    MLShape bufferShape;
    MLMultiArrayDataType dataType = MLMultiArrayDataType::float16;
};

struct MLFeatureDescription {
    std::string name;
    MLFeatureType type = MLFeatureType::invalid;
    bool isOptional = false;
    std::optional<MLMultiArrayConstraint> multiArrayConstraint;  // for multi-arrays
    std::optional<MLStateConstraint> stateConstraint;            // for states

    // A multi-array of one fixed shape.
    static MLFeatureDescription multiArray(std::string name, MLMultiArrayDataType dataType,
                                           MLShape shape);
    // An int64, double or string feature.
    static MLFeatureDescription scalar(std::string name, MLFeatureType type);
    static MLFeatureDescription state(std::string name, MLMultiArrayDataType dataType,
                                      MLShape bufferShape);
};

struct MLModelDescription {
    std::map<std::string, MLFeatureDescription> inputDescriptionsByName;
    std::map<std::string, MLFeatureDescription> outputDescriptionsByName;
    std::map<std::string, MLFeatureDescription> stateDescriptionsByName;
    std::map<std::string, std::string> creatorDefinedMetadata;

    // Files each feature under its own name.
    static MLModelDescription withFeatures(std::vector<MLFeatureDescription> inputs,
                                           std::vector<MLFeatureDescription> outputs,
                                           std::vector<MLFeatureDescription> states = {});
};

}  // namespace platform::ml
