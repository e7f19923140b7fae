#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneWords.h"

namespace sonavex::Numbers {

namespace telephone_scanning {
namespace {

constexpr std::size_t fewestDigits = 7;
constexpr std::size_t mostDigits = 15;
constexpr std::size_t mostGroups = 8;
// A postcode's run of digits, the shortest a word around it makes a telephone number's or a
// postcode's of, save a service number's.
constexpr std::size_t fewestPostcodeDigits = 5;
static_assert(fewestPostcodeDigits <= fewestDigits);

// How the digits of a telephone number's groups are parted.
enum class GroupSeparator { none, blank, hyphen, point };

GroupSeparator separatorAt(const ScannedText& text, std::size_t offset, std::size_t& length) {
    const Character character = text.at(offset);
    length = character.length;
    if (isAmountBlank(character.scalar)) {
        return GroupSeparator::blank;
    }
    // Japanese and Chinese text writes the hyphen full-width ("03－1234－5678").
    if (character.scalar == U'-' || character.scalar == 0xFF0D) {
        return GroupSeparator::hyphen;
    }
    if (character.scalar == U'.') {
        return GroupSeparator::point;
    }
    return GroupSeparator::none;
}

// One group of digits: where it starts and how many digits it holds.
struct Group {
    std::size_t start = 0;
    std::size_t size = 0;
};

// Groups of digits parted by one kind of separator (any kind with `anySeparator`), looked at
// without copying their digits, which are copied only for a telephone number.
struct Groups {
    std::array<Group, mostGroups + 1> groups{};
    std::size_t count = 0;
    GroupSeparator separator = GroupSeparator::none;
    std::size_t digits = 0;
    std::size_t end = 0;

    std::span<const Group> all() const { return {groups.data(), count}; }
};

// The groups from the offset; none once they hold more digits or groups than a telephone
// number has, so that a long list of numbers is never walked to its end from each of them.
std::optional<Groups> groupsAt(const ScannedText& text, std::size_t offset, bool anySeparator) {
    Groups found;
    std::size_t start = offset;
    for (;;) {
        const DigitSpan span = text.spanAt(start, mostDigits + 1);
        found.groups[found.count++] = {start, span.count};
        found.end = span.end;
        found.digits += span.count;
        if (found.digits > mostDigits || found.count > mostGroups) {
            return std::nullopt;
        }
        std::size_t length = 0;
        const GroupSeparator separator = separatorAt(text, found.end, length);
        if (separator == GroupSeparator::none || !text.hasDigitAt(found.end + length) ||
            (!anySeparator && found.separator != GroupSeparator::none &&
             separator != found.separator)) {
            return found;
        }
        found.separator = separator;
        start = found.end + length;
    }
}

// The digits of each group, as written.
std::vector<std::string> digitsOf(const ScannedText& text, const Groups& found) {
    std::vector<std::string> digits;
    digits.reserve(found.count + 1);
    for (const Group& group : found.all()) {
        digits.push_back(text.runAt(group.start, group.size).digits);
    }
    return digits;
}

bool sizesBetween(std::span<const Group> groups, std::size_t least, std::size_t most) {
    return std::ranges::all_of(
        groups, [&](const Group& group) { return group.size >= least && group.size <= most; });
}

bool hasShape(std::span<const Group> groups, std::initializer_list<std::size_t> sizes) {
    return groups.size() == sizes.size() &&
           std::equal(groups.begin(), groups.end(), sizes.begin(),
                      [](const Group& group, std::size_t size) { return group.size == size; });
}

// The value of the digit at the offset.
int digitValueAt(const ScannedText& text, std::size_t offset) {
    return digitAt(text.view(), offset)->first;
}

// A grouping by blanks that a country writes its telephone numbers in and that no thousands
// grouping or list of numbers explains: the sizes of its groups, one digit each, and the digits
// a number so grouped starts with, parted by blanks (any when there are none).
struct CustomaryGrouping {
    std::string_view sizes;
    std::string_view leads;
};

constexpr auto customaryGroupings = std::to_array<CustomaryGrouping>({
    // North America: "555 123 4567".
    {"334", ""},
    // Spain, landlines and mobiles: "91 123 45 67", "912 34 56 78", "612 34 56 78".
    {"2322", "8 9"},
    {"3222", "6 7 8 9"},
    // China, mobiles: "139 1234 5678".
    {"344", "13 14 15 16 17 18 19"},
});

bool startsWithOneOf(std::string_view digits, std::string_view leads) {
    if (leads.empty()) {
        return true;
    }
    while (!leads.empty()) {
        const std::size_t blank = leads.find(' ');
        if (digits.starts_with(leads.substr(0, blank))) {
            return true;
        }
        leads.remove_prefix(blank == std::string_view::npos ? leads.size() : blank + 1);
    }
    return false;
}

bool isCustomaryGrouping(const ScannedText& text, std::span<const Group> groups) {
    return std::ranges::any_of(customaryGroupings, [&](const CustomaryGrouping& grouping) {
        return groups.size() == grouping.sizes.size() &&
               std::equal(groups.begin(), groups.end(), grouping.sizes.begin(),
                          [](const Group& group, char size) {
                              return group.size == static_cast<std::size_t>(size - '0');
                          }) &&
               startsWithOneOf(text.runAt(groups.front().start, 2).digits, grouping.leads);
    });
}

// An area code led by 0 and the number after it, parted by one hyphen or blank:
// "021-64381234", "0571 8888888", "03-12345678".
bool isAreaCodePair(const ScannedText& text, std::span<const Group> groups) {
    return groups.size() == 2 && groups[0].size >= 2 && groups[0].size <= 5 &&
           digitValueAt(text, groups[0].start) == 0 && groups[1].size >= 5 && groups[1].size <= 8;
}

// Whether groups of digits read as a telephone number rather than an amount or a list.
bool isTelephoneShape(const ScannedText& text, const Groups& found) {
    const std::span<const Group> groups = found.all();
    if (found.digits < fewestDigits) {
        return false;
    }
    const Group& first = groups.front();
    switch (found.separator) {
        case GroupSeparator::none: {
            const int lead = digitValueAt(text, first.start);
            return (first.size >= 10 && lead == 0) ||
                   (first.size == 11 && lead == 1 &&
                    digitValueAt(text, first.start + digitAt(text.view(), first.start)->second) >=
                        3);
        }
        case GroupSeparator::hyphen:
            return (groups.size() >= 3 && sizesBetween(groups, 1, 4) &&
                    sizesBetween(groups.subspan(1), 2, 4)) ||
                   isAreaCodePair(text, groups);
        case GroupSeparator::point:
            return hasShape(groups, {3, 3, 4});
        case GroupSeparator::blank:
            return (groups.size() >= 3 && found.digits >= 8 && sizesBetween(groups, 1, 4) &&
                    sizesBetween(groups.subspan(1), 2, 4) &&
                    (digitValueAt(text, first.start) == 0 || isCustomaryGrouping(text, groups))) ||
                   isAreaCodePair(text, groups);
    }
    return false;
}

// Whether groups make a telephone number after a word that announces one: a run of 7 to 15
// digits ("Call 5551234"), or groups parted by one kind of separator, 7 to 15 digits in all, the
// first of 1 to 4 digits and the others of 2 to 4 ("Call 555-1234"), that no thousands grouping
// explains ("call 1 000 000"), save three groups of three, a Spanish mobile ("Llámame al 612 345
// 678").
bool isAnnouncedShape(const Groups& found) {
    const std::span<const Group> groups = found.all();
    if (found.digits < fewestDigits) {
        return false;
    }
    if (found.separator == GroupSeparator::none) {
        return true;
    }
    if (!sizesBetween(groups.first(1), 1, 4) || !sizesBetween(groups.subspan(1), 2, 4)) {
        return false;
    }
    const bool thousands = found.separator != GroupSeparator::hyphen && groups.front().size <= 3 &&
                           sizesBetween(groups.subspan(1), 3, 3);
    return !thousands || hasShape(groups, {3, 3, 3});
}

// Whether a unit's or a currency's sign follows the number that ends at the offset, which
// makes it an amount whatever word stands before it.
bool signFollows(const ScannedText& text, std::size_t end) {
    return unitSignAfter(text, end).has_value() ||
           currencyOfSign(text.scalarAt(end + text.blankLengthAt(end))).has_value();
}

// Whether groups make a postcode after a word that announces one: a run of 5 to 7 digits
// ("90210", "邮编200030", "1000001"), or a code and its extension after one hyphen or blank
// ("02139-4307", "〒100-0001"); "zip 300 files" stays a count.
bool isPostcodeShape(const Groups& found) {
    const std::span<const Group> groups = found.all();
    if (found.count == 1) {
        return found.digits >= fewestPostcodeDigits && found.digits <= 7;
    }
    return found.separator != GroupSeparator::point &&
           (hasShape(groups, {5, 4}) || hasShape(groups, {3, 4}));
}

// Whether groups are a ZIP code and its four-digit extension ("02139-4307"): a postcode where a
// place's code stands before it, two numbers anywhere else ("Scores ranged 10000-9999").
bool isZipPlusFourShape(const Groups& found) {
    return found.separator == GroupSeparator::hyphen && hasShape(found.all(), {5, 4});
}

// Whether `size` digits from `start` have the size and first digit of one of the language's
// service numbers.
bool hasServiceNumberShape(const ScannedText& text, std::size_t start, std::size_t size) {
    const char lead = static_cast<char>('0' + digitValueAt(text, start));
    return std::ranges::any_of(
        text.writing().serviceNumbers, [size, lead](std::string_view number) {
            return number.size() == size && (number.front() == lead || number.front() == 'x');
        });
}

// Whether one group has the size and first digit of one of the language's service numbers: its
// digits are copied and the words after it looked at only then.
bool mayBeServiceNumber(const ScannedText& text, const Groups& found) {
    return found.count == 1 && hasServiceNumberShape(text, found.groups[0].start, found.digits);
}

// Whether the digits of one group are one of the language's service numbers, with no noun after
// them that they count ("拨打110", "call 911 now", "Call 911 quickly."; "电话120台", "call on 120
// companies").
bool isServiceNumberAt(const ScannedText& text, const Groups& found) {
    if (!mayBeServiceNumber(text, found)) {
        return false;
    }
    const std::span<const std::string_view> numbers = text.writing().serviceNumbers;
    const std::size_t size = found.digits;
    return TelephoneWords::isServiceNumber(numbers,
                                           text.runAt(found.groups[0].start, size).digits) &&
           !TelephoneWords::countsWordAfter(text.view().substr(found.end));
}

// Where the groups of digits that end at `end` start: back over digits and the separators
// between them, no further than a telephone number's groups reach; none past that.
std::optional<std::size_t> groupsStartBefore(const ScannedText& text, std::size_t end) {
    std::size_t start = end;
    for (std::size_t characters = 0; characters <= mostDigits + mostGroups; ++characters) {
        if (start == 0) {
            return start;
        }
        const std::size_t previous = text.startBefore(start);
        std::size_t length = 0;
        const bool separatorBetweenDigits =
            start != end && previous > 0 &&
            separatorAt(text, previous, length) != GroupSeparator::none &&
            text.hasDigitAt(text.startBefore(previous));
        if (!text.hasDigitAt(previous) && !separatorBetweenDigits) {
            return start;
        }
        start = previous;
    }
    return std::nullopt;
}

// The shapes of groups that have no telephone shape of their own and that a word around them
// may make a telephone number of: a postcode, a number after a word that announces one, a
// service number of the language with no noun after it that it counts. None for other groups,
// and for groups a unit's or a currency's sign follows.
struct Candidate {
    bool postcodeShape = false;
    bool announcedShape = false;
    bool service = false;
};

std::optional<Candidate> candidateOf(const ScannedText& text, const Groups& found) {
    if (found.digits < 3) {
        return std::nullopt;
    }
    // The words around a number are looked at only where its groups could make one of these, so
    // that most numbers pay nothing for them.
    const bool postcodeShape = isPostcodeShape(found);
    const bool announcedShape = isAnnouncedShape(found);
    if ((!postcodeShape && !announcedShape && !mayBeServiceNumber(text, found)) ||
        signFollows(text, found.end)) {
        return std::nullopt;
    }
    const bool service = isServiceNumberAt(text, found);
    if (!service && !postcodeShape && !announcedShape) {
        return std::nullopt;
    }
    return Candidate{
        .postcodeShape = postcodeShape, .announcedShape = announcedShape, .service = service};
}

// What a candidate is, with what announces it: a postcode after a word that announces one or a
// ZIP code and its extension after a place's code; a number after a word that announces a
// telephone number; a service number after a word that announces a call or before a word that
// names its service ("拨打110", "12306网站"). What it offers to a number after it as an
// alternative is what announced it.
struct Called {
    TelephoneWords::Announcement announcement = TelephoneWords::Announcement::none;
    bool service = false;
};

std::optional<Called> calledAs(const ScannedText& text, std::size_t offset, const Groups& found,
                               const Candidate& candidate,
                               TelephoneWords::Announcement announcement) {
    using TelephoneWords::Announcement;
    if (announcement == Announcement::postcode ||
        (isZipPlusFourShape(found) && TelephoneWords::placeBefore(text.view().substr(0, offset)))) {
        if (!candidate.postcodeShape) {
            return std::nullopt;
        }
        return Called{.announcement = Announcement::postcode};
    }
    if (candidate.announcedShape) {
        if (announcement == Announcement::none) {
            return std::nullopt;
        }
        return Called{.announcement = announcement};
    }
    if (!candidate.service || (announcement != Announcement::telephoneOrService &&
                               !TelephoneWords::namesServiceAfter(text.view().substr(found.end)))) {
        return std::nullopt;
    }
    return Called{.announcement = announcement, .service = true};
}

// A number before another, offered to it as an alternative, whose own announcement the other
// takes: its groups where they start, and its shapes (none for a telephone number's shape,
// which is called whatever announces it).
struct Alternative {
    std::size_t start = 0;
    Groups found;
    std::optional<Candidate> candidate;
};

// What announces the number at `start`: a word before it, or else, where it may be offered as
// an alternative (`offered`: a service number), what the number before it offers
// ("请拨打110或96110", "call 911 or 999", «llama al 112 o al 061»): a telephone number's shape
// what announces it in turn, a candidate what it is called as. The list is looked back through
// to its first number however long it is, save where the number before is the last candidate
// the scanner looked at, whose announcement it keeps: a reader in the text's order looks back
// one number at a time.
TelephoneWords::Announcement announcementOf(const ScannedText& text, std::size_t start,
                                            bool offered,
                                            const std::optional<CalledNumber>& lastCandidate) {
    using TelephoneWords::Announcement;
    std::vector<Alternative> alternatives;
    Announcement announcement = Announcement::none;
    for (;;) {
        const std::string_view before = text.view().substr(0, start);
        announcement = TelephoneWords::announcementBefore(before);
        if (announcement != Announcement::none || !offered) {
            break;
        }
        const auto previousEnd = TelephoneWords::alternativeBefore(before);
        const auto previousStart =
            previousEnd ? groupsStartBefore(text, *previousEnd) : std::optional<std::size_t>();
        if (!previousStart || *previousStart == *previousEnd) {
            break;
        }
        if (lastCandidate && lastCandidate->start == *previousStart &&
            lastCandidate->end == *previousEnd) {
            announcement = lastCandidate->announcement;
            break;
        }
        const auto previous = groupsAt(text, *previousStart, false);
        if (!previous || previous->end != *previousEnd) {
            break;
        }
        Alternative alternative{.start = *previousStart, .found = *previous, .candidate = {}};
        if (!isTelephoneShape(text, *previous)) {
            alternative.candidate = candidateOf(text, *previous);
            if (!alternative.candidate) {
                break;
            }
        }
        offered = !alternative.candidate || alternative.candidate->service;
        start = alternative.start;
        alternatives.push_back(alternative);
    }
    // From the first number of the list to the last, each offers the next what it was called
    // as.
    for (auto alternative = alternatives.rbegin(); alternative != alternatives.rend();
         ++alternative) {
        if (alternative->candidate) {
            const auto called = calledAs(text, alternative->start, alternative->found,
                                         *alternative->candidate, announcement);
            announcement = called ? called->announcement : Announcement::none;
        }
    }
    return announcement;
}

// A telephone number a word around it makes of groups that have no telephone shape of their
// own (see Candidate and calledAs), kept as the last candidate looked at.
std::optional<Telephone> announcedTelephone(const ScannedText& text, std::size_t offset,
                                            const Groups& found,
                                            std::optional<CalledNumber>& lastCandidate) {
    using TelephoneWords::Announcement;
    const auto candidate = candidateOf(text, found);
    if (!candidate) {
        return std::nullopt;
    }
    // Only a service number is taken as an alternative to the one before it: a longer number
    // after "or" or a comma counts as often as it is called.
    const Announcement announcement =
        announcementOf(text, offset, candidate->service, lastCandidate);
    const auto called = calledAs(text, offset, found, *candidate, announcement);
    lastCandidate =
        CalledNumber{.start = offset,
                     .end = found.end,
                     .announcement = called ? called->announcement : Announcement::none};
    if (!called) {
        return std::nullopt;
    }
    return Telephone{.groups = digitsOf(text, found), .service = called->service};
}

}  // namespace
}  // namespace telephone_scanning

std::optional<NumberForm> telephoneAt(const ScannedText& text, std::size_t offset,
                                      std::optional<CalledNumber>& lastCandidate) {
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
    const auto found = groupsAt(text, digitsStart, international);
    if (!found || !text.endsWhole(found->end)) {
        return std::nullopt;
    }
    if (international ? found->digits >= 8 : isTelephoneShape(text, *found)) {
        return formOf(offset, found->end,
                      Telephone{.international = international, .groups = digitsOf(text, *found)});
    }
    if (international) {
        return std::nullopt;
    }
    auto announced = announcedTelephone(text, offset, *found, lastCandidate);
    if (!announced) {
        return std::nullopt;
    }
    return formOf(offset, found->end, std::move(*announced));
}

bool mayBeTelephoneRunAt(const ScannedText& text, std::size_t offset, std::size_t digits) {
    using namespace telephone_scanning;
    return digits >= fewestPostcodeDigits || hasServiceNumberShape(text, offset, digits);
}

std::optional<NumberForm> parenthesisedTelephoneAt(const ScannedText& text, std::size_t offset) {
    using namespace telephone_scanning;
    const auto area = text.shortRunAt(text.after(offset), 4);
    if (!area || area->digits.size() < 2 || text.scalarAt(area->end) != U')') {
        return std::nullopt;
    }
    // A blank or a hyphen may part the area code from the number ("(617) 555-0134",
    // "(617)-555-0134").
    std::size_t rest = text.after(area->end);
    rest += text.scalarAt(rest) == U'-' ? text.at(rest).length : text.blankLengthAt(rest);
    if (!text.hasDigitAt(rest)) {
        return std::nullopt;
    }
    const auto found = groupsAt(text, rest, true);
    if (!found || found->count < 2 || !text.endsWhole(found->end) ||
        found->digits + area->digits.size() < fewestDigits ||
        found->digits + area->digits.size() > mostDigits) {
        return std::nullopt;
    }
    std::vector<std::string> groups = digitsOf(text, *found);
    groups.insert(groups.begin(), area->digits);
    return formOf(offset, found->end, Telephone{.groups = std::move(groups)});
}

}  // namespace sonavex::Numbers
