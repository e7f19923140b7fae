#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

// What the user said, kept or configured (the history and its copies, the kept recordings, the
// settings with the vocabulary, the replacement rules and the learned corrections) is readable
// by the user alone: files 0600 in folders 0700, whatever the umask. New ones are made so
// (platform::files::FileProtection::ownerOnly); what an earlier version made open to other
// users is narrowed here when the program starts.
namespace talvoro::PrivateFiles {

// The log category of the line that says what was narrowed.
inline constexpr std::string_view kLogCategory = "privacy";

// Takes the group's and others' permissions off each place that exists, and off everything
// inside the folders among them; symbolic links are neither changed nor followed, and an item
// that cannot be read or changed is skipped. Only places of the application's own belong here,
// never a folder others share, such as the data folder that holds them. When anything was
// narrowed, logs one line (category "privacy") naming the places and how many items; answers
// how many.
std::size_t narrow(const std::vector<std::filesystem::path>& places);

}  // namespace talvoro::PrivateFiles
