#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"

// The RovizeRudError a call throws, or a recorded failure and nothing when it returns or throws
// something else.
template <typename Call>
std::optional<sonavex::RovizeRudError> rovizeRudFailureOf(Call&& call) {
    try {
        call();
    } catch (const sonavex::RovizeRudError& error) {
        return error;
    }
    ADD_FAILURE() << "no RovizeRudError was thrown";
    return std::nullopt;
}
