/*
 * Builds feature descriptions and answers which shapes a multi-array feature takes. Both shape
 * methods switch on the same constraint type: `accepts` decides and `acceptedShapes` puts the same
 * rule into words, so a change to one must be made in the other. The factories start from `scalar`
 * and add the constraint that suits the type, and `withFeatures` files the results into maps by
 * name.
 */
#include "Platform/ML/MLModelDescription.h"

#include <algorithm>

namespace platform::ml {

namespace {

// Any negative upper bound means no limit, not just -1: with bounds 1 and -1, size 5 fits and size
// 0 does not.
bool fitsRange(std::int64_t size, const MLSizeRange& range) {
    return size >= range.lowerBound && (range.upperBound < 0 || size <= range.upperBound);
}

// Of two features with the same name the later one replaces the earlier, without an error.
std::map<std::string, MLFeatureDescription> byName(std::vector<MLFeatureDescription> features) {
    std::map<std::string, MLFeatureDescription> named;
    for (auto& feature : features) {
        // The key is a copy, because the description moved into the map has to keep its own name.
        auto name = feature.name;
        named.insert_or_assign(std::move(name), std::move(feature));
    }
    return named;
}

}  // namespace

bool MLMultiArrayConstraint::accepts(const MLShape& candidate) const {
    switch (shapeConstraint.type) {
        case MLShapeConstraintType::unspecified:
            return shape.empty() || candidate == shape;
        case MLShapeConstraintType::enumerated:
            // The default shape is not consulted here: it is accepted only if it is also in the
            // list, and an empty list accepts nothing.
            return std::ranges::find(shapeConstraint.enumeratedShapes, candidate) !=
                   shapeConstraint.enumeratedShapes.end();
        case MLShapeConstraintType::range: {
            const auto& ranges = shapeConstraint.sizeRangeForDimension;
            // The rank is compared first because the loop indexes the candidate by the axes of the
            // ranges.
            if (candidate.size() != ranges.size()) {
                return false;
            }
            for (std::size_t axis = 0; axis < ranges.size(); ++axis) {
                if (!fitsRange(candidate[axis], ranges[axis])) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

std::string MLMultiArrayConstraint::acceptedShapes() const {
    switch (shapeConstraint.type) {
        case MLShapeConstraintType::unspecified:
            return shape.empty() ? std::string("any shape") : formatShape(shape);
        case MLShapeConstraintType::enumerated: {
            std::string text = "one of ";
            const auto& shapes = shapeConstraint.enumeratedShapes;
            for (std::size_t i = 0; i < shapes.size(); ++i) {
                text += (i == 0 ? "" : " or ") + formatShape(shapes[i]);
            }
            return text;
        }
        case MLShapeConstraintType::range: {
            std::string text = "[";
            const auto& ranges = shapeConstraint.sizeRangeForDimension;
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                const auto& range = ranges[i];
                text += (i == 0 ? "" : ", ") + std::to_string(range.lowerBound);
                // Equal bounds print as one number and a negative upper bound leaves the end open:
                // bounds 2 to 2 and 4 to -1 give "[2, 4...]".
                if (range.upperBound != range.lowerBound) {
                    text += "..." + (range.upperBound < 0 ? std::string()
                                                          : std::to_string(range.upperBound));
                }
            }
            return text + "]";
        }
    }
    return {};
}

MLFeatureDescription MLFeatureDescription::multiArray(std::string name,
                                                      MLMultiArrayDataType dataType,
                                                      MLShape shape) {
    // The shape constraint stays unspecified, so `accepts` takes exactly this shape, or any shape
    // if it is empty.
    MLFeatureDescription feature = scalar(std::move(name), MLFeatureType::multiArray);
    feature.multiArrayConstraint.emplace();
    feature.multiArrayConstraint->dataType = dataType;
    feature.multiArrayConstraint->shape = std::move(shape);
    return feature;
}

// Leaves both constraints empty and the feature required; the type is stored unchecked.
MLFeatureDescription MLFeatureDescription::scalar(std::string name, MLFeatureType type) {
    MLFeatureDescription feature;
    feature.name = std::move(name);
    feature.type = type;
    return feature;
}

MLFeatureDescription MLFeatureDescription::state(std::string name, MLMultiArrayDataType dataType,
                                                 MLShape bufferShape) {
    MLFeatureDescription feature = scalar(std::move(name), MLFeatureType::state);
    // The optional starts out empty and must be filled before its fields are assigned.
    feature.stateConstraint.emplace();
    feature.stateConstraint->bufferShape = std::move(bufferShape);
    feature.stateConstraint->dataType = dataType;
    return feature;
}

MLModelDescription MLModelDescription::withFeatures(std::vector<MLFeatureDescription> inputs,
                                                    std::vector<MLFeatureDescription> outputs,
                                                    std::vector<MLFeatureDescription> states) {
    MLModelDescription description;
    description.inputDescriptionsByName = byName(std::move(inputs));
    description.outputDescriptionsByName = byName(std::move(outputs));
    description.stateDescriptionsByName = byName(std::move(states));
    return description;
}

}  // namespace platform::ml
