#pragma once

#include <string>
#include <vector>

#include "Talvoro/HistoryStore.h"
#include "Talvoro/SettingsStore.h"

namespace talvoro {

// What the main window says above its pages about the user's files, in this order: what "Delete
// All" could not remove, which still holds dictations; that the history cannot be kept in its
// folder, and why; settings and a history that could not be read whole, and where each copy is
// kept; the dictations taken from writes of the history cut short, and where the rest of those
// writes is kept; another history of the user's that is not shown; the files and folders that
// other users can open and that could not be made the user's alone (the settings', the
// history's, and those found beside the history's folder); the files beside the history named
// as its writes that are not the user's own; and the writes too large to be a history, left
// unread. Empty when there is nothing to tell. The history's part changes as the history store
// publishes its notices.
std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history);

}  // namespace talvoro
