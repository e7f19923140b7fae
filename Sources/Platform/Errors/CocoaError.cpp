/*
 * Builds Cocoa and POSIX errors as plain Error records with a fixed domain and a numeric code, and
 * checks compare both; errno 2, say, becomes NSPOSIXErrorDomain code 2.
 */
#include "Platform/Errors/CocoaError.h"

#include <system_error>
#include <utility>

namespace platform {

Error cocoaError(CocoaErrorCode code, Error::UserInfo userInfo) {
    return Error(std::string(kCocoaErrorDomain), static_cast<long>(code), std::move(userInfo));
}

bool isCocoaError(const Error& error, CocoaErrorCode code) {
    return error.matches(kCocoaErrorDomain, static_cast<long>(code));
}

Error posixError(int errnoValue) {
    return Error(std::string(kPOSIXErrorDomain), errnoValue,
                 {.localizedDescription = std::generic_category().message(errnoValue)});
}

}  // namespace platform
