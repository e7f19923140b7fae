#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace sonavex::Numbers {

namespace telephone_scanning {

constexpr std::size_t fewestDigits = 7;
constexpr std::size_t mostDigits = 15;
constexpr std::size_t mostGroups = 8;

// How the digits of a telephone number's groups are parted.
enum class GroupSeparator { none, blank, hyphen, point };

GroupSeparator separatorAt(const ScannedText& text, std::size_t offset, std::size_t& length) {
    const Character character = text.at(offset);
    length = character.length;
    if (isAmountBlank(character.scalar)) {
        return GroupSeparator::blank;
    }
    if (character.scalar == U'-') {
        return GroupSeparator::hyphen;
    }
    if (character.scalar == U'.') {
        return GroupSeparator::point;
    }
    return GroupSeparator::none;
}

// Groups of digits parted by one kind of separator (any kind with `anySeparator`).
struct Groups {
    std::vector<std::string> groups;
    GroupSeparator separator = GroupSeparator::none;
    std::size_t digits = 0;
    std::size_t end = 0;
};

// The groups from the offset; none once they hold more digits or groups than a telephone
// number has, so that a long list of numbers is never walked to its end from each of them, and
// none with fewer than `fewest` digits. The groups are counted first and their digits copied
// only when they may make a telephone number.
std::optional<Groups> groupsAt(const ScannedText& text, std::size_t offset, bool anySeparator,
                               std::size_t fewest) {
    Groups found;
    std::array<std::size_t, mostGroups + 1> starts{offset};
    std::size_t count = 1;
    DigitSpan span = text.spanAt(offset, mostDigits + 1);
    found.end = span.end;
    found.digits = span.count;
    while (found.digits <= mostDigits && count <= mostGroups) {
        std::size_t length = 0;
        const GroupSeparator separator = separatorAt(text, found.end, length);
        if (separator == GroupSeparator::none || !text.hasDigitAt(found.end + length) ||
            (!anySeparator && found.separator != GroupSeparator::none &&
             separator != found.separator)) {
            break;
        }
        found.separator = separator;
        starts[count++] = found.end + length;
        span = text.spanAt(found.end + length, mostDigits + 1);
        found.end = span.end;
        found.digits += span.count;
    }
    if (found.digits > mostDigits || count > mostGroups || found.digits < fewest) {
        return std::nullopt;
    }
    found.groups.reserve(count);
    for (std::size_t group = 0; group < count; ++group) {
        found.groups.push_back(text.runAt(starts[group], mostDigits + 1).digits);
    }
    return found;
}

bool sizesBetween(const std::vector<std::string>& groups, std::size_t from, std::size_t least,
                  std::size_t most) {
    return std::all_of(
        groups.begin() + static_cast<std::ptrdiff_t>(from), groups.end(),
        [&](const std::string& group) { return group.size() >= least && group.size() <= most; });
}

bool hasShape(const std::vector<std::string>& groups, std::initializer_list<std::size_t> sizes) {
    return groups.size() == sizes.size() &&
           std::equal(
               groups.begin(), groups.end(), sizes.begin(),
               [](const std::string& group, std::size_t size) { return group.size() == size; });
}

// Whether groups of digits, fewestDigits or more, read as a telephone number rather than an
// amount or a list.
bool isTelephoneShape(const Groups& found) {
    const auto& groups = found.groups;
    switch (found.separator) {
        case GroupSeparator::none: {
            const std::string& run = groups.front();
            return (run.size() >= 10 && run.front() == '0') ||
                   (run.size() == 11 && run[0] == '1' && run[1] >= '3');
        }
        case GroupSeparator::hyphen:
            return groups.size() >= 3 && sizesBetween(groups, 0, 1, 4) &&
                   sizesBetween(groups, 1, 2, 4);
        case GroupSeparator::point:
            return hasShape(groups, {3, 3, 4});
        case GroupSeparator::blank:
            return groups.size() >= 3 && found.digits >= 8 && sizesBetween(groups, 0, 1, 4) &&
                   sizesBetween(groups, 1, 2, 4) &&
                   (groups.front().front() == '0' || hasShape(groups, {3, 3, 4}));
    }
    return false;
}

}  // namespace telephone_scanning

std::optional<NumberForm> telephoneAt(const ScannedText& text, std::size_t offset) {
    using namespace telephone_scanning;
    const Character first = text.at(offset);
    const bool international = first.scalar == U'+' || first.scalar == 0xFF0B;
    if (international && !opensNumberAfter(text.before(offset))) {
        return std::nullopt;
    }
    const std::size_t digitsStart = international ? offset + first.length : offset;
    if (!text.hasDigitAt(digitsStart)) {
        return std::nullopt;
    }
    auto found = groupsAt(text, digitsStart, international, fewestDigits);
    if (!found || !text.endsWhole(found->end)) {
        return std::nullopt;
    }
    const bool shaped = international ? found->digits >= 8 : isTelephoneShape(*found);
    if (!shaped) {
        return std::nullopt;
    }
    return formOf(offset, found->end,
                  Telephone{.international = international, .groups = std::move(found->groups)});
}

std::optional<NumberForm> parenthesisedTelephoneAt(const ScannedText& text, std::size_t offset) {
    using namespace telephone_scanning;
    const auto area = text.shortRunAt(offset + 1, 4);
    if (!area || area->digits.size() < 2 || text.scalarAt(area->end) != U')') {
        return std::nullopt;
    }
    std::size_t rest = area->end + 1;
    rest += text.blankLengthAt(rest);
    if (!text.hasDigitAt(rest)) {
        return std::nullopt;
    }
    const std::size_t areaDigits = area->digits.size();
    auto found =
        groupsAt(text, rest, true, fewestDigits > areaDigits ? fewestDigits - areaDigits : 0);
    if (!found || found->groups.size() < 2 || !text.endsWhole(found->end) ||
        found->digits + areaDigits > mostDigits) {
        return std::nullopt;
    }
    found->groups.insert(found->groups.begin(), area->digits);
    return formOf(offset, found->end, Telephone{.groups = std::move(found->groups)});
}

}  // namespace sonavex::Numbers
