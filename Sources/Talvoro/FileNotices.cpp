#include "Talvoro/FileNotices.h"

namespace talvoro {

std::vector<std::string> fileNotices(const SettingsStore& settings, const HistoryStore& history) {
    std::vector<std::string> notices;
    for (const auto* notice :
         {&settings.unreadNotice(), &history.unreadNotice(), &settings.leftOpenNotice(),
          &history.leftOpenNotice(), &history.leftBehindNotice()}) {
        if (*notice) {
            notices.push_back(**notice);
        }
    }
    return notices;
}

}  // namespace talvoro
