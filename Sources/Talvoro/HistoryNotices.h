#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Talvoro/CutShortWrites.h"

// What the main window says about the history's files, worded for the user: each notice names
// its places as a notice does (see NamedPlaces). None where there is nothing to tell.
namespace talvoro::HistoryNotices {

// The dictations taken from writes of the history cut short, and where the rest of those
// writes is kept.
std::string recovered(const CutShortWrites::Recovered& recovered,
                      const std::vector<std::filesystem::path>& rest);

// The files named as writes of the history that were left as they are: another account's
// (`notOwn`), and second names of files (`otherNames`), one sentence for each kind.
std::optional<std::string> leftAsTheyAre(const std::vector<std::filesystem::path>& notOwn,
                                         const std::vector<std::filesystem::path>& otherNames);

// The writes of the history left unread because they are larger than any history can be.
std::optional<std::string> tooLarge(const std::vector<std::filesystem::path>& writes);

// That the history cannot be kept in `folder`, and why (`why`: "that folder cannot be opened
// (Permission denied)", say).
std::string cannotKeep(const std::filesystem::path& folder, const std::string& why);

// That another history of the user's is in `other`, which is not shown, beside the one kept in
// `inUse`, and that "Delete All" deletes it too.
std::string otherHistory(const std::filesystem::path& other, const std::filesystem::path& inUse);

}  // namespace talvoro::HistoryNotices
