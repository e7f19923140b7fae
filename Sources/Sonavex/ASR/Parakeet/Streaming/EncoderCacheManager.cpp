#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"

#include "Sonavex/Shared/MLMultiArrayData.h"

namespace sonavex::EncoderCacheManager {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> createZeroArray(const platform::ml::MLShape& shape,
                                              MLMultiArrayDataType dataType) {
    auto array = MLMultiArray::make(shape, dataType);
    resetData(*array, 0);
    return array;
}

Caches createInitialCaches(const CacheConfig& config) {
    return {
        .channel = createZeroArray(config.channelShape, MLMultiArrayDataType::float32),
        .time = createZeroArray(config.timeShape, MLMultiArrayDataType::float32),
        .length = createZeroArray(config.lenShape, MLMultiArrayDataType::int32),
    };
}

std::shared_ptr<MLMultiArray> outputArray(const platform::ml::MLFeatureProvider& output,
                                          const std::string& name) {
    const auto value = output.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

CacheOutputs extractCachesFromOutput(const platform::ml::MLFeatureProvider& output,
                                     const std::string& channelKey, const std::string& timeKey,
                                     const std::string& lenKey) {
    return {outputArray(output, channelKey), outputArray(output, timeKey),
            outputArray(output, lenKey)};
}

}  // namespace sonavex::EncoderCacheManager
