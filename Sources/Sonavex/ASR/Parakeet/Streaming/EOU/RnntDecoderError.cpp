/*
 * Copies the missing output's name into the message before moving it into the field, so both hold
 * it.
 */
#include "Sonavex/ASR/Parakeet/Streaming/EOU/RnntDecoderError.h"

#include <utility>

namespace sonavex {

RnntDecoderError::RnntDecoderError(std::string name)
    : std::runtime_error("RNNT decoder missing expected output: " + name),
      outputName_(std::move(name)) {}

RnntDecoderError RnntDecoderError::missingOutput(std::string name) {
    return RnntDecoderError(std::move(name));
}

}  // namespace sonavex
