#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace testsupport {

// The `Error` that `call` throws, copied as an `Error`. A call that returns throws instead,
// which fails the test with "the call threw no error"; an error of another type is not caught
// and fails it too.
template <typename Error, typename Call>
Error failureOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("the call threw no error");
}

// The message of the `Error` that `call` throws, read from the error itself: an error caught as
// a base class (std::exception) keeps its message, which a copy of the base would lose.
template <typename Error, typename Call>
std::string messageOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error.what();
    }
    throw std::logic_error("the call threw no error");
}

// The `Error` that `call` throws, or nothing with a failure recorded for the test when it
// returns, so that the test goes on to its other cases.
template <typename Error, typename Call>
std::optional<Error> recordedFailureOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "the call threw no error";
    return std::nullopt;
}

}  // namespace testsupport
