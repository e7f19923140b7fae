#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Sonavex/Shared/ASRError.h"
#include "TestSupport/Failures.h"

namespace decodertest {

// The detail of the processing failure the action throws; any other kind of recognizer error,
// or none, fails the test.
inline std::string processingFailure(const std::function<void()>& action) {
    const auto error = testsupport::failureOf<sonavex::ASRError>(action);
    EXPECT_EQ(error.errorCase(), sonavex::ASRError::Case::processingFailed);
    return error.detail();
}

}  // namespace decodertest
