#include "Talvoro/FileNotices.h"

namespace talvoro {

std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history) {
    std::vector<std::string> notices;
    for (const auto* notice :
         {&history.leftBehindNotice(), &settings.unreadNotice(), &history.unreadNotice(),
          &history.recoveredNotice(), &settings.leftOpenNotice(), &history.leftOpenNotice(),
          &history.notOwnNotice()}) {
        if (*notice) {
            notices.push_back(**notice);
        }
    }
    return notices;
}

}  // namespace talvoro
