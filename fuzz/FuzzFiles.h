#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "TestSupport/TemporaryDirectory.h"

// One folder for a whole fuzzing run, made at the first call and removed when the process
// ends normally, for drivers whose reader takes a file.
inline const testsupport::TemporaryDirectory& fuzzFolder() {
    static std::unique_ptr<testsupport::TemporaryDirectory> folder;
    if (!folder) {
        folder = std::make_unique<testsupport::TemporaryDirectory>();
        std::atexit([] { folder.reset(); });
    }
    return *folder;
}

// The input as text.
inline std::string_view fuzzText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
