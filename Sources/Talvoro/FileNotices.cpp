#include "Talvoro/FileNotices.h"

namespace talvoro {

std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history) {
    std::vector<std::string> notices;
    for (const auto* notice :
         {&history.leftBehindNotice(), &settings.unreadNotice(), &history.unreadNotice(),
          &settings.leftOpenNotice(), &history.leftOpenNotice()}) {
        if (*notice) {
            notices.push_back(**notice);
        }
    }
    return notices;
}

}  // namespace talvoro
