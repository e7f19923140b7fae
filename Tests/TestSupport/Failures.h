#pragma once

#include <stdexcept>
#include <utility>

namespace testsupport {

// The `Error` that `call` throws. A call that returns throws instead, which fails the test
// with "the call threw no error"; an error of another type is not caught and fails it too.
template <typename Error, typename Call>
Error failureOf(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error;
    }
    throw std::logic_error("the call threw no error");
}

}  // namespace testsupport
