#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::system {

// A name no other call returns: the prefix, a fresh UUID and the suffix, for instance
// "sonavex-streaming-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.raw".
std::string uniqueName(std::string_view prefix, std::string_view suffix);

// A path of that name in the system's temporary folder; nothing is created there.
std::filesystem::path uniqueTemporaryPath(std::string_view prefix, std::string_view suffix);

}  // namespace platform::system
