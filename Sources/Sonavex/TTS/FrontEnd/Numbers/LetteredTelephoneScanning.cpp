#include "Sonavex/TTS/FrontEnd/Numbers/LetteredTelephoneScanning.h"
#include "Platform/Text/ASCIICharacters.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex::Numbers {

namespace lettered_telephone_scanning {
namespace {

// The most groups and characters on the dial (digits and letters) looked through: a number
// spelt with letters often has more letters than the dial takes ("1-800-CONTACTS"), but a longer
// run of hyphenated words and digits is no telephone number, and is not walked further.
constexpr std::size_t mostGroups = 8;
constexpr std::size_t mostCharacters = 20;

// North America's toll-free codes.
constexpr auto tollFreeCodes =
    std::to_array<std::string_view>({"800", "833", "844", "855", "866", "877", "888"});

using platform::text::isASCIIDigit;

bool isCapital(char byte) {
    return byte >= 'A' && byte <= 'Z';
}

bool isSmallLetter(char byte) {
    return byte >= 'a' && byte <= 'z';
}

bool isDialCharacter(char byte) {
    return isASCIIDigit(byte) || isCapital(byte) || isSmallLetter(byte);
}

bool isInCapitals(std::string_view letters) {
    return std::ranges::all_of(letters, isCapital);
}

// Whether a run of letters may be a word on a dial: all capitals ("CALL") or a capital before
// small letters ("Flowers"), not "iPhone", "mixedCase" or "year".
bool isWrittenAsDialWord(std::string_view letters) {
    return isCapital(letters.front()) &&
           (isInCapitals(letters) || std::ranges::all_of(letters.substr(1), isSmallLetter));
}

// The groups from the offset, as written: runs of digits or of letters parted by single hyphens,
// each run all of one kind; none when they hold more than a dial's groups or characters, or a run
// of letters may be no dial's word.
std::optional<std::vector<std::string_view>> groupsAt(std::string_view text, std::size_t offset) {
    std::vector<std::string_view> groups;
    std::size_t characters = 0;
    std::size_t at = offset;
    for (;;) {
        const bool digits = isASCIIDigit(text[at]);
        std::size_t end = at;
        while (end < text.size() && isDialCharacter(text[end]) &&
               isASCIIDigit(text[end]) == digits) {
            ++end;
        }
        const std::string_view group = text.substr(at, end - at);
        characters += group.size();
        if (groups.size() == mostGroups || characters > mostCharacters ||
            (!digits && !isWrittenAsDialWord(group))) {
            return std::nullopt;
        }
        groups.push_back(group);
        if (end + 1 >= text.size() || text[end] != '-' || !isDialCharacter(text[end + 1])) {
            return groups;
        }
        at = end + 1;
    }
}

bool isDigits(std::string_view group) {
    return isASCIIDigit(group.front());
}

bool isTollFree(std::string_view code) {
    return std::ranges::find(tollFreeCodes, code) != tollFreeCodes.end();
}

// Whether the groups are a North American number spelt with letters: a word among them, and the
// digits of a toll-free code after "1", or, in three groups or more and with every word in
// capitals, a toll-free code first or an area code and an exchange before four characters or
// more ("800-Year-Old" is a title's compound).
bool isLetteredNumber(std::span<const std::string_view> groups) {
    if (groups.size() < 2 || !isDigits(groups.front()) || std::ranges::all_of(groups, isDigits)) {
        return false;
    }
    const bool trunk = groups.front() == "1";
    const std::span<const std::string_view> number = trunk ? groups.subspan(1) : groups;
    const std::string_view area = number.front();
    if (!isDigits(area) || area.size() != 3) {
        return false;
    }
    if (trunk && isTollFree(area)) {
        return true;
    }
    const bool capitals = std::ranges::all_of(
        groups, [](std::string_view group) { return isDigits(group) || isInCapitals(group); });
    if (!capitals) {
        return false;
    }
    if (isTollFree(area) && groups.size() >= 3) {
        return true;
    }
    std::size_t lineCharacters = 0;
    for (const std::string_view group : number.subspan(std::min<std::size_t>(2, number.size()))) {
        lineCharacters += group.size();
    }
    return groups.size() >= 3 && number.size() >= 3 && isDigits(number[1]) &&
           number[1].size() == 3 && lineCharacters >= 4;
}

// Nothing joins the groups to more: no letter, digit or joining mark with either before their
// start, and no letter, digit or word of a name joined after their end ("1-800-FLOWERS.com"
// names a site).
bool joinsName(char32_t scalar) {
    return scalar == U'-' || scalar == U'.' || scalar == U'/';
}
constexpr Joining joinedToName{
    .beside = isLetterOrAnyDigit,
    .mark = joinsName,
    .beyond = isLetterOrAnyDigit,
};

}  // namespace
}  // namespace lettered_telephone_scanning

std::optional<NumberForm> letteredTelephoneAt(const ScannedText& text, std::size_t offset) {
    using namespace lettered_telephone_scanning;
    const std::string_view view = text.view();
    // Only one digit or three before a hyphen and a letter or digit may start one: most numbers
    // are passed at once.
    const DigitSpan lead = text.spanAt(offset, 4);
    if ((lead.count != 1 && lead.count != 3) || lead.end != offset + lead.count ||
        lead.end + 1 >= view.size() || view[lead.end] != '-' ||
        !isDialCharacter(view[lead.end + 1])) {
        return std::nullopt;
    }
    const auto groups = groupsAt(view, offset);
    if (!groups || !isLetteredNumber(*groups)) {
        return std::nullopt;
    }
    const std::string_view last = groups->back();
    const std::size_t end = static_cast<std::size_t>(last.data() + last.size() - view.data());
    if (!standsAlone(text, offset, end, joinedToName, joinedToName)) {
        return std::nullopt;
    }
    return formOf(offset, end,
                  Telephone{.groups = std::vector<std::string>(groups->begin(), groups->end())});
}

}  // namespace sonavex::Numbers
