#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// How a notice above the main window's pages names the files and folders it is about, so that
// it stays a few lines long however many there are: a folder whose every item is named stands
// for them, and past the first few places the notice says how many more there are. The log
// names every item (see PrivateFiles::namedItems).
namespace talvoro::NamedPlaces {

// How many places a notice names before it counts the rest.
inline constexpr std::size_t kShown = 5;

// "1 file or folder", "N files and folders".
std::string filesAndFolders(std::size_t count);

// The items as a notice names them, joined by commas, in the order given. Items that are all
// that a folder holds, each with everything in it (as it is on disk now), are named by that
// folder once: "F and everything in it (N files and folders)" when the folder is among the
// items itself, "everything in F (N files and folders)" when it is not and holds more than one
// item; N counts every item below F. Such a folder, named itself, may in turn be all that its
// own folder holds. A folder that holds anything not among the items is never said to be named
// with everything in it: it and its items are named one by one. Past kShown places, "and K
// more".
std::string inNotice(const std::vector<std::filesystem::path>& items);

}  // namespace talvoro::NamedPlaces
