#pragma once

#include <string>
#include <vector>

#include "Talvoro/HistoryStore.h"
#include "Talvoro/SettingsStore.h"

namespace talvoro {

// What the main window says above its pages about the user's files, in this order: what "Delete
// All" could not remove, which still holds dictations; settings and a history that could not be
// read whole, and where each copy is kept; the dictations taken from writes of the history cut
// short, and where the rest of those writes is kept; the files and folders that other users can
// open and that could not be made the user's alone (the settings', the history's, and those
// found beside the history's folder); and the files beside the history named as its writes that
// are not the user's own. Empty when there is nothing to tell. The history's part changes as the
// history store publishes its notices.
std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history);

}  // namespace talvoro
