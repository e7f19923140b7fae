/*
 * Restricts the given places to their owner and reports the result twice: in the log, which names
 * every item left open, and in an Outcome whose notice gives the user a shortened list.
 * narrowPlaces does the work in one pass, adding up the counts and merging the leftovers; narrow
 * keeps only the count.
 */
#include "Talvoro/PrivateFiles.h"

#include <algorithm>
#include <utility>

#include "Platform/Files/OwnerOnly.h"
#include "Platform/Log/UnifiedLog.h"
#include "Talvoro/AppIdentity.h"
#include "Talvoro/NamedPlaces.h"

namespace talvoro::PrivateFiles {

std::string namedItems(const std::vector<std::filesystem::path>& items) {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : ", ") + item.string();
    }
    return text;
}

// An empty list gives no notice at all, so the caller need not check for a sentence without names.
std::optional<std::string> leftOpenNotice(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) {
        return std::nullopt;
    }
    return "Other users can open these files and folders, which Talvoro could not make "
           "readable by you alone: " +
           NamedPlaces::inNotice(items) + ".";
}

std::optional<std::string> Outcome::notice() const {
    return leftOpenNotice(leftOpen);
}

Outcome narrowPlaces(const std::vector<std::filesystem::path>& places) {
    Outcome outcome;
    std::vector<std::filesystem::path> narrowedPlaces;
    for (const auto& place : places) {
        auto inPlace = platform::files::restrictTreeToOwner(place);
        // Only places where something changed are logged: with 3 items narrowed in the first and 0
        // in the second, the line says 3 and names the first alone.
        if (inPlace.narrowed > 0) {
            narrowedPlaces.push_back(place);
            outcome.narrowed += inPlace.narrowed;
        }
        // A place inside an earlier one (the Recordings folder) is met twice.
        for (auto& item : inPlace.leftOpen) {
            // Without this check such an item would be counted and named twice in the log and the
            // notice.
            if (std::find(outcome.leftOpen.begin(), outcome.leftOpen.end(), item) ==
                outcome.leftOpen.end()) {
                outcome.leftOpen.push_back(std::move(item));
            }
        }
    }
    const platform::log::Logger log{std::string(AppIdentity::kIdentifier),
                                    std::string(kLogCategory)};
    if (outcome.narrowed > 0) {
        log.log(platform::log::LogType::defaultType,
                "Made " + NamedPlaces::filesAndFolders(outcome.narrowed) +
                    " that other users could open readable by this user alone: " +
                    namedItems(narrowedPlaces));
    }
    // Separate from the line above, since one run can narrow some items and fail on others.
    if (!outcome.leftOpen.empty()) {
        log.log(platform::log::LogType::error,
                "Could not make " + NamedPlaces::filesAndFolders(outcome.leftOpen.size()) +
                    " that other users can open readable by this user alone: " +
                    namedItems(outcome.leftOpen));
    }
    return outcome;
}

std::size_t narrow(const std::vector<std::filesystem::path>& places) {
    return narrowPlaces(places).narrowed;
}

}  // namespace talvoro::PrivateFiles
