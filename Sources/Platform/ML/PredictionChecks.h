#pragma once

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Platform/ML/MLState.h"

namespace platform::ml {

// The checks and the output writing around one prediction. Each check throws MLModelError
// naming the feature at fault.

// Every required input is present with the declared type, data type and an accepted shape.
void validateInputs(const MLModelDescription& description, const MLFeatureProvider& input);

// A stateful model needs a state holding each declared buffer with its type and shape.
void validateState(const MLModelDescription& description, const MLState* state);

// Each backing names a declared multi-array output and matches what the description fixes;
// run before the model, so that a bad backing fails before anything changes.
void validateBackings(const MLModelDescription& description, const MLPredictionOptions& options);

// The model produced exactly its declared outputs.
void validateOutputs(const MLModelDescription& description, const MLFeatureDictionary& outputs);

// Writes the backed outputs into the caller's arrays and returns the outputs with those
// arrays in their place. Every backing is checked against its output before any is written,
// and outputs that lie in storage a backing covers are copied aside first, so a backing may
// alias an input.
MLFeatureDictionary writeOutputBackings(MLFeatureDictionary outputs,
                                        const MLPredictionOptions& options);

}  // namespace platform::ml
