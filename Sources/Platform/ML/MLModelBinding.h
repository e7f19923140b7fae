#pragma once

#include <map>
#include <memory>
#include <string>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayDataType.h"

namespace platform::ml {

// How a model whose tensors are named or sized otherwise than the contract its caller uses is
// bound to that contract, so that the caller keeps its own names and integer widths.
// Every map is keyed by the caller's name of the feature; a feature listed nowhere keeps its
// name and type.
struct MLModelBinding {
    // The model's own name of each renamed input and output.
    std::map<std::string, std::string> inputNames;
    std::map<std::string, std::string> outputNames;
    // The element type the caller gives or reads where the model's integers are of the other
    // width: int32 where the model has int64, or int64 where it has int32.
    std::map<std::string, MLMultiArrayDataType> inputDataTypes;
    std::map<std::string, MLMultiArrayDataType> outputDataTypes;
};

// The model seen through the binding: its description under the caller's names and types,
// predictions taking and giving the caller's features. Integers are converted on the way,
// widened exactly; a value that does not fit a narrower width fails the prediction with
// MLModelError naming the feature, never wraps. The bound model loads from the same location
// and shares the model's configuration.
//
// Throws MLModelError (modelLoadFailed naming the model's location) when the binding names a
// feature the model lacks, gives two features one name, or changes a width other than int32
// to int64 or back on a multi-array.
std::shared_ptr<MLModel> bindModel(std::shared_ptr<MLModel> model, const MLModelBinding& binding);

}  // namespace platform::ml
