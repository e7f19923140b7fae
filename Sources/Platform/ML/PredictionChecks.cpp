/*
 * Guards one prediction with checks before and after the model runs, then moves its results into
 * arrays the caller supplied. The checks keep no state: they compare what was passed with the
 * model's description and throw at the first mismatch, so returning means the check passed.
 * writeOutputBackings leans on them, since it looks up outputs by backing name and dereferences
 * both arrays: validateBackings has to have ruled out null backings and non-array outputs, and
 * validateOutputs has to have shown that the declared outputs are present with their types.
 */
#include "Platform/ML/PredictionChecks.h"

#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayCopy.h"

namespace platform::ml {

namespace {

std::string describeArray(MLMultiArrayDataType dataType, const MLShape& shape) {
    return describe(dataType) + " " + formatShape(shape);
}

// The element type is compared before the shape, so an array wrong in both is reported as a type
// mismatch.
void validateMultiArrayInput(const std::string& name, const MLMultiArray& array,
                             const MLMultiArrayConstraint& constraint) {
    if (array.dataType() != constraint.dataType) {
        throw MLModelError::inputTypeMismatch(name, "expected " + describe(constraint.dataType) +
                                                        " elements, got " +
                                                        describe(array.dataType()));
    }
    if (!constraint.accepts(array.shape())) {
        throw MLModelError::inputShapeMismatch(name, formatShape(array.shape()) + " given, " +
                                                         constraint.acceptedShapes() + " accepted");
    }
}

}  // namespace

void validateInputs(const MLModelDescription& description, const MLFeatureProvider& input) {
    // The loop walks the declared inputs, not the supplied ones, so an extra feature in the
    // provider goes unnoticed.
    for (const auto& [name, feature] : description.inputDescriptionsByName) {
        const auto value = input.featureValue(name);
        // A value of type invalid counts as absent. This has to come before the type comparison,
        // which would otherwise reject an optional input that was passed as invalid.
        if (!value || value->type() == MLFeatureType::invalid) {
            if (feature.isOptional) {
                continue;
            }
            throw MLModelError::missingInput(name);
        }
        if (value->type() != feature.type) {
            throw MLModelError::inputTypeMismatch(
                name, "expected " + std::string(toString(feature.type)) + ", got " +
                          std::string(toString(value->type())));
        }
        // The type test above has established that the value is a multi-array, which the
        // dereference needs. An input declared without a constraint takes any multi-array.
        if (feature.type == MLFeatureType::multiArray && feature.multiArrayConstraint) {
            validateMultiArrayInput(name, *value->multiArrayValue(), *feature.multiArrayConstraint);
        }
    }
}

void validateState(const MLModelDescription& description, const MLState* state) {
    // A stateless model ignores the state pointer, null or not.
    if (description.stateDescriptionsByName.empty()) {
        return;
    }
    if (state == nullptr) {
        throw MLModelError::invalidState(
            "the model keeps state; predict with a state the model made");
    }
    for (const auto& [name, feature] : description.stateDescriptionsByName) {
        // The name is checked first because the buffer looked up below is dereferenced without a
        // null test.
        if (!state->stateNames().contains(name)) {
            throw MLModelError::invalidState("the state lacks the buffer '" + name + "'");
        }
        if (!feature.stateConstraint) {
            throw MLModelError::invalidState("the model declares no buffer for '" + name + "'");
        }
        const auto buffer = state->multiArray(name);
        const auto& constraint = *feature.stateConstraint;
        // The shape has to be equal to the declared one, whereas an input's constraint may accept
        // several: a buffer of 1 x 8 fails where 1 x 16 is declared.
        if (buffer->dataType() != constraint.dataType ||
            buffer->shape() != constraint.bufferShape) {
            throw MLModelError::invalidState(
                "buffer '" + name + "' is " + describeArray(buffer->dataType(), buffer->shape()) +
                ", the model keeps " + describeArray(constraint.dataType, constraint.bufferShape));
        }
    }
}

void validateBackings(const MLModelDescription& description, const MLPredictionOptions& options) {
    for (const auto& [name, backing] : options.outputBackings) {
        const auto found = description.outputDescriptionsByName.find(name);
        if (found == description.outputDescriptionsByName.end()) {
            throw MLModelError::invalidOutputBacking(name, "the model has no such output");
        }
        if (!backing) {
            throw MLModelError::invalidOutputBacking(name, "the backing is null");
        }
        const auto& feature = found->second;
        if (feature.type != MLFeatureType::multiArray) {
            throw MLModelError::invalidOutputBacking(
                name,
                "the output is " + std::string(toString(feature.type)) + ", not a multi-array");
        }
        // Just the element type can fail here. The shape, and the type of an output without a
        // constraint, are compared in writeOutputBackings, once there is a computed array to
        // compare with.
        if (feature.multiArrayConstraint &&
            backing->dataType() != feature.multiArrayConstraint->dataType) {
            throw MLModelError::invalidOutputBacking(
                name, "the backing holds " + describe(backing->dataType()) +
                          " elements, the output " +
                          describe(feature.multiArrayConstraint->dataType));
        }
    }
}

void validateOutputs(const MLModelDescription& description, const MLFeatureDictionary& outputs) {
    for (const auto& [name, feature] : description.outputDescriptionsByName) {
        const auto found = outputs.find(name);
        if (found == outputs.end()) {
            throw MLModelError::invalidOutput(name, "the model did not produce it");
        }
        if (found->second.type() != feature.type) {
            throw MLModelError::invalidOutput(
                name, "declared " + std::string(toString(feature.type)) + ", produced " +
                          std::string(toString(found->second.type())));
        }
    }
    // The first loop finds missing and mistyped outputs, this one finds extra ones. With a and b
    // declared, producing a and c fails above for b, while producing a, b and c fails here for c.
    for (const auto& [name, value] : outputs) {
        if (!description.outputDescriptionsByName.contains(name)) {
            throw MLModelError::invalidOutput(name, "the model does not declare it");
        }
    }
}

MLFeatureDictionary writeOutputBackings(MLFeatureDictionary outputs,
                                        const MLPredictionOptions& options) {
    for (const auto& [name, backing] : options.outputBackings) {
        const auto& computed = outputs.at(name).multiArrayValue();
        if (computed->shape() != backing->shape() || computed->dataType() != backing->dataType()) {
            throw MLModelError::invalidOutputBacking(
                name, "the backing is " + describeArray(backing->dataType(), backing->shape()) +
                          ", the output " + describeArray(computed->dataType(), computed->shape()));
        }
    }
    // Outputs without a backing of their own are tested too. If output b lies in the array that
    // backs output a, writing a would change b, whether b is still to be copied or is returned as
    // it is.
    for (auto& [name, value] : outputs) {
        const auto& computed = value.multiArrayValue();
        if (!computed) {
            continue;
        }
        for (const auto& [backedName, backing] : options.outputBackings) {
            if (sharesStorage(*computed, *backing)) {
                value = MLFeatureValue::fromMultiArray(contiguousCopy(*computed));
                // One overlap is enough, as the output now has storage of its own. Going on would
                // also use `computed`, which may refer into the value just replaced.
                break;
            }
        }
    }
    for (const auto& [name, backing] : options.outputBackings) {
        auto& value = outputs.at(name);
        copyMultiArrayElements(*value.multiArrayValue(), *backing);
        // The value is replaced after the copy, since until then it still holds the source of the
        // elements.
        value = MLFeatureValue::fromMultiArray(backing);
    }
    return outputs;
}

}  // namespace platform::ml
