#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "TestSupport/Failures.h"

// The RovizeRudError a call throws, or a recorded failure and nothing when it returns or throws
// something else.
template <typename Call>
std::optional<sonavex::RovizeRudError> rovizeRudFailureOf(Call&& call) {
    return testsupport::recordedFailureOf<sonavex::RovizeRudError>(std::forward<Call>(call));
}
