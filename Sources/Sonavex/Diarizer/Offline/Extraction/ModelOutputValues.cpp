#include "Sonavex/Diarizer/Offline/Extraction/ModelOutputValues.h"

#include <algorithm>
#include <string>

#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"

namespace sonavex {

std::vector<float> leadingFloatValues(const platform::ml::MLMultiArray& output, std::int64_t count,
                                      std::string_view outputName) {
    using platform::ml::MLMultiArrayDataType;
    const auto type = output.dataType();
    if (type != MLMultiArrayDataType::float32 && type != MLMultiArrayDataType::float16) {
        throw OfflineDiarizationError::processingFailed("Model output " + std::string(outputName) +
                                                        " holds " + std::string(toString(type)) +
                                                        " values; float32 or float16 expected");
    }
    if (output.count() < count) {
        throw OfflineDiarizationError::processingFailed(
            "Model output " + std::string(outputName) + " holds " + std::to_string(output.count()) +
            " values; " + std::to_string(count) + " expected");
    }
    std::vector<float> values(static_cast<std::size_t>(count));
    if (type == MLMultiArrayDataType::float32 && output.isContiguous()) {
        std::copy_n(output.data<float>(), count, values.begin());
        return values;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<float>(output.value(i));
    }
    return values;
}

}  // namespace sonavex
