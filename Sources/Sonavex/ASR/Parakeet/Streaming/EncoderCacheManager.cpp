#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"

#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex::EncoderCacheManager {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

std::shared_ptr<MLMultiArray> createZeroArray(const platform::ml::MLShape& shape,
                                              MLMultiArrayDataType dataType) {
    // New arrays are zero-filled already; writing the zeros again would bring every page of a
    // large cache into memory before the encoder has even read it.
    return MLMultiArray::make(shape, dataType);
}

Caches createInitialCaches(const CacheConfig& config) {
    return {
        .channel = createZeroArray(config.channelShape, MLMultiArrayDataType::float32),
        .time = createZeroArray(config.timeShape, MLMultiArrayDataType::float32),
        .length = createZeroArray(config.lenShape, MLMultiArrayDataType::int32),
    };
}

CacheOutputs extractCachesFromOutput(const platform::ml::MLFeatureProvider& output,
                                     const std::string& channelKey, const std::string& timeKey,
                                     const std::string& lenKey) {
    return {multiArrayOutput(output, channelKey), multiArrayOutput(output, timeKey),
            multiArrayOutput(output, lenKey)};
}

}  // namespace sonavex::EncoderCacheManager
