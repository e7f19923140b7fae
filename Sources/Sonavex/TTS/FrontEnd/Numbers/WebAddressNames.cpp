#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressNames.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers::WebAddressNames {

namespace {

// The generic domains first, then the countries'.
constexpr auto topLevelDomains = std::to_array<std::string_view>(
    {"com", "org", "net", "edu", "gov", "mil", "int", "arpa", "biz", "io", "co", "tv", "eu", "uk",
     "es",  "fr",  "de",  "cn",  "jp",  "ca",  "au",  "nz",   "ie",  "nl", "ch", "dk", "fi", "ru",
     "br",  "mx",  "ar",  "cl",  "kr",  "tw",  "hk",  "sg",   "cz",  "hu", "gr", "ro", "za"});

// A label of two to four bytes as one number, its length above its bytes: the last label of a
// host name, looked for at every file name a line holds ("gonville-11.otf"), is found or not in a
// few comparisons of numbers.
constexpr std::uint64_t labelKey(std::string_view label) {
    std::uint64_t key = label.size();
    for (const char byte : label) {
        key = key << 8U | static_cast<unsigned char>(byte);
    }
    return key;
}

constexpr bool keyedLength(std::string_view label) {
    return label.size() >= 2 && label.size() <= 4;
}

static_assert(std::ranges::all_of(topLevelDomains, keyedLength));

constexpr auto topLevelDomainKeys = [] {
    std::array<std::uint64_t, topLevelDomains.size()> keys{};
    std::ranges::transform(topLevelDomains, keys.begin(), labelKey);
    std::ranges::sort(keys);
    return keys;
}();

constexpr auto speltTopLevelDomains = std::to_array<std::string_view>({"edu"});

constexpr auto unsaidSchemes = std::to_array<std::string_view>({"http", "https", "mailto"});

}  // namespace

bool isTopLevelDomain(std::string_view label) {
    return keyedLength(label) && std::ranges::binary_search(topLevelDomainKeys, labelKey(label));
}

bool isSpeltTopLevelDomain(std::string_view label) {
    return label.size() == 2 || listsWord(speltTopLevelDomains, label);
}

bool isUnsaidScheme(std::string_view scheme) {
    return listsWord(unsaidSchemes, scheme);
}

}  // namespace sonavex::Numbers::WebAddressNames
