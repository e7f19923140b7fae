/*
 * Gathers the texts that are set among the notices of both stores into one list, in a fixed order.
 */
#include "Talvoro/FileNotices.h"

namespace talvoro {

std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history) {
    std::vector<std::string> notices;
    // Only addresses are listed, so a text is copied only when it is set.
    for (const auto* notice :
         {&history.leftBehindNotice(), &history.cannotKeepNotice(), &settings.unreadNotice(),
          &history.unreadNotice(), &history.recoveredNotice(), &history.otherHistoryNotice(),
          &settings.leftOpenNotice(), &history.leftOpenNotice(), &history.notOwnNotice(),
          &history.tooLargeNotice()}) {
        if (*notice) {
            notices.push_back(**notice);
        }
    }
    return notices;
}

}  // namespace talvoro
