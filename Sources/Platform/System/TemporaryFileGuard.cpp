/*
 * Ties a file's removal to the end of a scope.
 */
#include "Platform/System/TemporaryFileGuard.h"

#include <system_error>
#include <utility>

namespace platform::system {

TemporaryFileGuard::TemporaryFileGuard(std::filesystem::path file) : file_(std::move(file)) {}

TemporaryFileGuard::~TemporaryFileGuard() {
    if (!kept_) {
        // The error-code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
}

}  // namespace platform::system
