#include "Talvoro/NamedPlaces.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"

namespace talvoro::NamedPlaces {

namespace {

namespace fs = std::filesystem;

// One place a notice names, standing for the items folded into it.
struct Place {
    // Whether the place is among the items itself, rather than only what it holds.
    bool itself = true;
    // How many items below it it stands for.
    std::size_t inside = 0;
    // Where the first item it stands for came in the list, which is where it is named.
    std::size_t order = 0;
};

std::string named(const fs::path& path, const Place& place) {
    if (place.inside == 0) {
        return path.string();
    }
    const auto count = " (" + filesAndFolders(place.inside) + ")";
    return place.itself ? path.string() + " and everything in it" + count
                        : "everything in " + path.string() + count;
}

std::optional<std::vector<fs::path>> entriesOf(const fs::path& folder) {
    try {
        return platform::files::contentsOfDirectory(folder);
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

// Deeper folders first, so that a folder folded into its own folder is folded before that one
// is looked at.
struct DeeperFirst {
    bool operator()(const fs::path& left, const fs::path& right) const {
        const auto leftDepth = std::distance(left.begin(), left.end());
        const auto rightDepth = std::distance(right.begin(), right.end());
        return leftDepth != rightDepth ? leftDepth > rightDepth : left < right;
    }
};

// Whether the entry is named itself with everything in it: a file or an empty folder named
// itself, or a folder already folded with everything in it. Only an item named itself stands
// for an entry: a folder of which only the contents are named is not all there is, nor is one
// named with only some of what it holds (or with what it holds unknown).
bool namedWhole(const std::map<fs::path, Place>& places, const fs::path& entry) {
    const auto held = places.find(entry);
    if (held == places.end() || !held->second.itself) {
        return false;
    }
    if (held->second.inside > 0) {
        return true;
    }
    std::error_code error;
    if (fs::symlink_status(entry, error).type() != fs::file_type::directory) {
        return true;
    }
    const auto inside = entriesOf(entry);
    return inside && inside->empty();
}

// Folds the items of every folder whose whole contents are among the places, each with
// everything in it, into the folder.
void foldWholeFolders(std::map<fs::path, Place>& places) {
    std::set<fs::path, DeeperFirst> folders;
    for (const auto& [path, place] : places) {
        folders.insert(path.parent_path());
    }
    while (!folders.empty()) {
        const fs::path folder = *folders.begin();
        folders.erase(folders.begin());
        const auto entries = entriesOf(folder);
        const auto found = places.find(folder);
        const bool itself = found != places.end();
        // One item alone is named as plainly by its own path.
        if (!entries || entries->empty() || (!itself && entries->size() < 2)) {
            continue;
        }
        const bool whole =
            std::all_of(entries->begin(), entries->end(),
                        [&](const fs::path& entry) { return namedWhole(places, entry); });
        if (!whole) {
            continue;
        }
        Place folded{
            .itself = itself,
            .inside = 0,
            .order = itself ? found->second.order : std::numeric_limits<std::size_t>::max()};
        for (const auto& entry : *entries) {
            const auto held = places.find(entry);
            folded.inside += 1 + held->second.inside;
            folded.order = std::min(folded.order, held->second.order);
            places.erase(held);
        }
        places[folder] = folded;
        if (itself && folder.has_parent_path() && folder.parent_path() != folder) {
            folders.insert(folder.parent_path());
        }
    }
}

}  // namespace

std::string filesAndFolders(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file or folder" : " files and folders");
}

std::string inNotice(const std::vector<fs::path>& items) {
    std::map<fs::path, Place> places;
    for (const auto& item : items) {
        places.try_emplace(item, Place{.itself = true, .inside = 0, .order = places.size()});
    }
    foldWholeFolders(places);
    std::vector<std::pair<fs::path, Place>> inOrder(places.begin(), places.end());
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& left, const auto& right) {
        return left.second.order < right.second.order;
    });
    std::string text;
    const std::size_t shown = std::min(inOrder.size(), kShown);
    for (std::size_t index = 0; index < shown; ++index) {
        text += (index == 0 ? "" : ", ") + named(inOrder[index].first, inOrder[index].second);
    }
    if (inOrder.size() > shown) {
        text += " and " + std::to_string(inOrder.size() - shown) + " more";
    }
    return text;
}

}  // namespace talvoro::NamedPlaces
