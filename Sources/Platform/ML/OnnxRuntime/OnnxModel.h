#pragma once

#include <filesystem>
#include <memory>

#include "Platform/ML/MLModelBackend.h"
#include "Platform/ML/MLModelConfiguration.h"

namespace platform::ml::onnx {

// Makes an ONNX Runtime session of the model file at `path` (graph optimisation on, the
// configuration's thread count or the runtime's own) and the model layer's view of it: its
// description read from the session, and predictions that hand our arrays to the runtime and
// its outputs back as our arrays. Throws MLModelError: modelLoadFailed with the runtime's own
// message when the session cannot be made, or naming a tensor that no feature carries.
//
// Predictions may run from several threads at once. Contiguous inputs go to the runtime over
// their own storage, strided ones through a packed copy; the tensors handed over are kept for
// the next prediction, which makes new ones only for inputs whose storage, shape or type
// changed. An output of fixed shape is written into an array of the prediction's frame, the
// one it gave out last time when nobody holds that any more (so a caller's array is never
// written again), unless the model's outputs once broke their declared shapes; any other
// output is an array over the buffer the runtime allocated, which lives as long as the array.
// A failure of the runtime while predicting is MLModelError predictionFailed with the
// runtime's message.
std::shared_ptr<const MLModelImplementation> loadOnnxModel(
    const std::filesystem::path& path, const MLModelConfiguration& configuration);

}  // namespace platform::ml::onnx
