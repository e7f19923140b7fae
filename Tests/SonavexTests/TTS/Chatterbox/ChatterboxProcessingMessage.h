#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Sonavex/TTS/Chatterbox/ChatterboxError.h"

// The message of the processing failure a call throws, checked to be one; empty when it returns,
// so that the comparison with the expected message fails.
inline std::string chatterboxProcessingMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const sonavex::ChatterboxError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ChatterboxError::Case::processingFailed);
        return error.message();
    }
    return "";
}
