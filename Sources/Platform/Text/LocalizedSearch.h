#pragma once

#include <string_view>

namespace platform::text {

// Whether `text` contains `search` when letter case is ignored as the user's language ignores
// it (in Turkish and Azeri, "I" goes with "ı" and "İ" with "i"); accents and every other
// difference still count. `localeID` names the language ("tr_TR"); empty is the user's.
// An empty search is found nowhere. Ill-formed bytes are read as U+FFFD.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view search,
                                      std::string_view localeID = {});

}  // namespace platform::text
