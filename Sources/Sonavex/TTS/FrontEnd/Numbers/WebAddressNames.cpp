#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressNames.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers::WebAddressNames {

namespace {

// The generic domains first, then the countries'.
constexpr auto topLevelDomains = std::to_array<std::string_view>(
    {"com", "org", "net", "edu", "gov", "mil", "int", "arpa", "biz", "io", "co", "tv", "eu", "uk",
     "es",  "fr",  "de",  "cn",  "jp",  "ca",  "au",  "nz",   "ie",  "nl", "ch", "dk", "fi", "ru",
     "br",  "mx",  "ar",  "cl",  "kr",  "tw",  "hk",  "sg",   "cz",  "hu", "gr", "ro", "za"});

constexpr auto speltTopLevelDomains = std::to_array<std::string_view>({"edu"});

constexpr auto unsaidSchemes = std::to_array<std::string_view>({"http", "https", "mailto"});

}  // namespace

bool isTopLevelDomain(std::string_view label) {
    return std::ranges::find(topLevelDomains, label) != topLevelDomains.end();
}

bool isSpeltTopLevelDomain(std::string_view label) {
    return label.size() == 2 || listsWord(speltTopLevelDomains, label);
}

bool isUnsaidScheme(std::string_view scheme) {
    return listsWord(unsaidSchemes, scheme);
}

}  // namespace sonavex::Numbers::WebAddressNames
