#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Sonavex/Shared/ASRError.h"

namespace decodertest {

// The detail of the processing failure the action throws, or "no error" when it throws none
// (which a table of cases can expect); any other kind of recognizer error fails the test.
inline std::string processingFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const sonavex::ASRError& error) {
        EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
        return error.detail();
    }
    return "no error";
}

}  // namespace decodertest
