#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the user said, kept or configured (the history and its copies, the kept recordings, the
// settings with the vocabulary, the replacement rules and the learned corrections) is readable
// by the user alone: files 0600 in folders 0700, whatever the umask. New ones are made so
// (platform::files::FileProtection::ownerOnly); what an earlier version, or the former
// application, made open to other users is narrowed here when the program starts, through open
// descriptors (platform::files::restrictTreeToOwner).
namespace talvoro::PrivateFiles {

// The log category of the lines that say what was narrowed and what could not be.
inline constexpr std::string_view kLogCategory = "privacy";

// What narrowing the places did.
struct Outcome {
    // The files and folders that other users could open and now cannot.
    std::size_t narrowed = 0;
    // Those that other users may still open, each named (see
    // platform::files::OwnerOnlyNarrowing::leftOpen).
    std::vector<std::filesystem::path> leftOpen;

    // What the user is told in the main window when anything was left open, naming the items
    // (see leftOpenNotice); none otherwise.
    std::optional<std::string> notice() const;
};

// What the user is told in the main window about items that other users can open and that
// could not be made the user's alone, naming them as a notice does (see NamedPlaces); none when
// there are none.
std::optional<std::string> leftOpenNotice(const std::vector<std::filesystem::path>& items);

// The items' paths as the log names them: every one, joined by commas.
std::string namedItems(const std::vector<std::filesystem::path>& items);

// Takes the group's and others' permissions off each place that exists, and off everything
// inside the folders among them. A place that is a link of the user's own (a folder the user
// keeps on another disk) is followed; no other link is changed or followed. Only places of the
// application's own, or the former application's, belong here, never a folder others share,
// such as the data folder that holds them. When anything was narrowed, logs one line (category
// "privacy") naming the places and how many items; when anything could not be, logs one more
// naming each of those items.
Outcome narrowPlaces(const std::vector<std::filesystem::path>& places);

// The same, answering how many items were narrowed.
std::size_t narrow(const std::vector<std::filesystem::path>& places);

}  // namespace talvoro::PrivateFiles
