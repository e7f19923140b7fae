/*
 * Builds the shared error record and turns foreign exceptions into it. An exception pointer is
 * rethrown to recover its type, then handed to the overload of from that takes a reference.
 * anyInChain follows the underlying errors of a record.
 */
#include "Platform/Errors/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

std::string genericDescription(std::string_view domain, long code) {
    return "The operation couldn't be completed. (" + std::string(domain) + " error " +
           std::to_string(code) + ".)";
}

std::string typeName(const std::exception& exception) {
    const char* mangled = typeid(exception).name();
    int status = 0;
    // The demangler allocates with malloc, hence free; if it fails, the mangled name serves.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

// The description is fixed here from members declared before it, so their order in the class
// matters; http(404) yields "The operation couldn't be completed. (HTTP error 404.)".
Error::Error(std::string domain, long code, UserInfo userInfo)
    : domain_(std::move(domain)),
      code_(code),
      userInfo_(std::move(userInfo)),
      description_(userInfo_.localizedDescription.value_or(genericDescription(domain_, code_))) {}

Error Error::http(int statusCode) {
    return Error(std::string(kHTTPErrorDomain), statusCode);
}

Error Error::from(const std::exception& exception) {
    if (const auto* error = dynamic_cast<const Error*>(&exception)) {
        // The copy shares its underlying error with the original.
        return *error;
    }
    return Error(typeName(exception), 1, {.localizedDescription = exception.what()});
}

Error Error::from(const std::exception_ptr& exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& caught) {
        return from(caught);
    } catch (...) {
        return Error("unknown", 1, {.localizedDescription = "An unknown error occurred."});
    }
}

bool anyInChain(const Error& error, const std::function<bool(const Error&)>& predicate) {
    // Errors count as the same by address: a chain A, B, A tests A and B, then stops.
    std::unordered_set<const Error*> seen;
    for (const Error* current = &error; current != nullptr && seen.insert(current).second;
         current = current->underlyingError().get()) {
        if (predicate(*current)) {
            return true;
        }
    }
    return false;
}

}  // namespace platform
