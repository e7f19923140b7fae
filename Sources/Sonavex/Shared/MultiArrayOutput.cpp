/*
 * Looks up a named prediction output, giving null instead of failing when the name is absent.
 */
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(
    const platform::ml::MLFeatureProvider& outputs, const std::string& name) {
    const auto value = outputs.featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
}

}  // namespace sonavex
