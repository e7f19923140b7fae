#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::system {

// The folder of the running program's executable; none when the system cannot tell.
std::optional<std::filesystem::path> programFolder();

// A resource file installed with the program: "<name>.<extension>" in the program's folder or
// in its "Resources" subfolder (looked for in that order), or in `folder` and its "Resources"
// when given. None when there is no such regular file.
std::optional<std::filesystem::path> programResource(
    std::string_view name, std::string_view extension,
    std::optional<std::filesystem::path> folder = std::nullopt);

}  // namespace platform::system
