/*
 * Backs the pass-through normalizer with one process-wide instance and a warning for each ignored
 * rule; the instance and the logger are function-local statics, whose first-use construction is
 * thread-safe.
 */
#include "Sonavex/ITN/TextNormalizer.h"

#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

namespace {

const AppLogger& logger() {
    static const AppLogger shared("ITN");
    return shared;
}

}  // namespace

TextNormalizer& TextNormalizer::shared() {
    static TextNormalizer normalizer;
    return normalizer;
}

void TextNormalizer::addRule(std::string_view /*spoken*/, std::string_view /*written*/) const {
    logger().warning("addRule ignored: NemoTextProcessing engine not linked");
}

}  // namespace sonavex
