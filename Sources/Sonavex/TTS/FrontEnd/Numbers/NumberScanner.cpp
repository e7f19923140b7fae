#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace {

constexpr std::size_t fewestTelephoneDigits = 7;
constexpr std::size_t mostTelephoneDigits = 15;
constexpr std::size_t mostTelephoneGroups = 8;

constexpr char32_t fullWidthComma = 0xFF0C;
constexpr char32_t fullWidthColon = 0xFF1A;
constexpr char32_t enDash = 0x2013;
constexpr char32_t rightSingleQuote = 0x2019;

// The denominators a fraction written with a slash may have; "9/11" and "24/7" are two numbers.
constexpr std::array<std::int64_t, 14> commonDenominators = {2, 3,  4,  5,  6,  7,  8,
                                                             9, 10, 12, 16, 32, 64, 100};

// A run of decimal digits: its digits in ASCII and where it ends.
struct Run {
    std::string digits;
    std::size_t end = 0;
};

// How the digits of a telephone number's groups are parted.
enum class GroupSeparator { none, blank, hyphen, point };

class Scanner {
  public:
    Scanner(std::string_view text, const NumberWriting& writing) : text_(text), writing_(writing) {}

    std::optional<NumberForm> formAt(std::size_t offset) const {
        const Character first = characterAt(text_, offset);
        const char32_t scalar = first.scalar;
        // No ideograph or kana is a digit, a sign or a look-alike number: Chinese and Japanese
        // prose is passed over at the cost of decoding it.
        if (isIdeographOrKana(scalar)) {
            return std::nullopt;
        }
        std::optional<NumberForm> form;
        if (digitValue(scalar)) {
            form = numberStartingWithDigitAt(offset);
        } else if (scalar == U'(') {
            form = parenthesisedTelephoneAt(offset);
        } else if (scalar == U'v' || scalar == U'V') {
            form = versionAt(offset);
        } else if (scalar == U'\'' || scalar == rightSingleQuote) {
            form = elidedDecadeAt(offset);
        } else if (scalar == U'+' || scalar == 0xFF0B) {
            form = telephoneAt(offset);
            if (!form) {
                form = amountFormAt(offset);
            }
        } else {
            form = amountFormAt(offset);
        }
        if (form) {
            form->afterLetter = followsLetter(form->start);
        }
        return form;
    }

  private:
    Character at(std::size_t offset) const { return characterAt(text_, offset); }
    char32_t scalarAt(std::size_t offset) const { return characterAt(text_, offset).scalar; }
    bool digitAtOffset(std::size_t offset) const { return digitAt(text_, offset).has_value(); }

    bool followsLetter(std::size_t start) const {
        const auto before = characterBefore(text_, start);
        if (!before) {
            return false;
        }
        if (isAlphabetLetter(*before)) {
            return true;
        }
        if (*before != U'-') {
            return false;
        }
        const auto beforeHyphen = characterBefore(text_, start - 1);
        return beforeHyphen && isAlphabetLetter(*beforeHyphen);
    }

    // The digits from the offset, at most `limit` of them.
    Run runAt(std::size_t offset, std::size_t limit = std::string::npos) const {
        Run run;
        run.end = offset;
        while (run.digits.size() < limit) {
            const auto digit = digitAt(text_, run.end);
            if (!digit) {
                break;
            }
            run.digits += static_cast<char>('0' + digit->first);
            run.end += digit->second;
        }
        return run;
    }

    // Exactly `count` digits from the offset with no digit after them.
    std::optional<Run> exactRunAt(std::size_t offset, std::size_t count) const {
        Run run = runAt(offset, count + 1);
        if (run.digits.size() != count) {
            return std::nullopt;
        }
        return run;
    }

    // One to `most` digits from the offset with no digit after them.
    std::optional<Run> shortRunAt(std::size_t offset, std::size_t most) const {
        Run run = runAt(offset, most + 1);
        if (run.digits.empty() || run.digits.size() > most) {
            return std::nullopt;
        }
        return run;
    }

    std::size_t blankLengthAt(std::size_t offset) const {
        const Character character = at(offset);
        return isAmountBlank(character.scalar) ? character.length : 0;
    }

    static NumberForm formOf(std::size_t start, std::size_t end, auto value) {
        NumberForm form;
        form.start = start;
        form.end = end;
        form.value = std::move(value);
        return form;
    }

    std::optional<NumberForm> numberStartingWithDigitAt(std::size_t offset) const {
        if (auto date = dateAt(offset)) {
            return date;
        }
        if (auto telephone = telephoneAt(offset)) {
            return telephone;
        }
        if (auto time = clockTimeAt(offset)) {
            return time;
        }
        if (auto sequence = sequenceAt(offset)) {
            return sequence;
        }
        return amountFormAt(offset);
    }

    // ---- Dates ----

    static bool isDateSeparator(char32_t scalar) {
        return scalar == U'-' || scalar == U'/' || scalar == U'.';
    }

    // Whether a date, time or telephone number ending at the offset is whole: no digit after
    // it, and no separator with a digit after it.
    bool endsWhole(std::size_t offset) const {
        if (digitAtOffset(offset)) {
            return false;
        }
        const Character next = at(offset);
        const bool joins = next.scalar == U'-' || next.scalar == U'/' || next.scalar == U'.' ||
                           next.scalar == U':' || next.scalar == fullWidthColon;
        return !(joins && digitAtOffset(offset + next.length));
    }

    std::optional<NumberForm> dateAt(std::size_t offset) const {
        const Run first = runAt(offset, 5);
        const Character separator = at(first.end);
        if (!isDateSeparator(separator.scalar)) {
            return std::nullopt;
        }
        const auto second = shortRunAt(first.end + separator.length, 2);
        if (!second || scalarAt(second->end) != separator.scalar) {
            return std::nullopt;
        }
        const std::size_t thirdStart = second->end + separator.length;
        Date date;
        std::size_t end = 0;
        if (first.digits.size() == 4) {
            const auto third = shortRunAt(thirdStart, 2);
            if (!third) {
                return std::nullopt;
            }
            date.yearFirst = true;
            date.yearDigits = first.digits;
            date.month = std::stoi(second->digits);
            date.day = std::stoi(third->digits);
            end = third->end;
        } else if (first.digits.size() <= 2) {
            const auto third = exactRunAt(thirdStart, 4);
            if (!third) {
                return std::nullopt;
            }
            const int a = std::stoi(first.digits);
            const int b = std::stoi(second->digits);
            const bool monthFirstFits = a >= 1 && a <= 12 && b >= 1 && b <= 31;
            const bool dayFirstFits = b >= 1 && b <= 12 && a >= 1 && a <= 31;
            const bool monthFirst = writing_.dateOrder == DateOrder::monthFirst
                                        ? monthFirstFits
                                        : monthFirstFits && !dayFirstFits;
            if (!monthFirstFits && !dayFirstFits) {
                return std::nullopt;
            }
            date.month = monthFirst ? a : b;
            date.day = monthFirst ? b : a;
            date.yearDigits = third->digits;
            end = third->end;
        } else {
            return std::nullopt;
        }
        date.year = std::stoi(date.yearDigits);
        if (date.year < 1000 || date.month < 1 || date.month > 12 || date.day < 1 ||
            date.day > 31 || !endsWhole(end)) {
            return std::nullopt;
        }
        return formOf(offset, end, std::move(date));
    }

    // ---- Telephone numbers ----

    GroupSeparator separatorAt(std::size_t offset, std::size_t& length) const {
        const Character character = at(offset);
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

    // The groups of digits from the offset, parted by one kind of separator; none once they
    // hold more digits or groups than a telephone number has.
    struct Groups {
        std::vector<std::string> groups;
        GroupSeparator separator = GroupSeparator::none;
        std::size_t digits = 0;
        std::size_t end = 0;
    };

    std::optional<Groups> groupsAt(std::size_t offset, bool anySeparator = false) const {
        Groups found;
        Run run = runAt(offset, mostTelephoneDigits + 1);
        found.end = run.end;
        found.digits = run.digits.size();
        found.groups.push_back(std::move(run.digits));
        while (found.digits <= mostTelephoneDigits && found.groups.size() <= mostTelephoneGroups) {
            std::size_t length = 0;
            const GroupSeparator separator = separatorAt(found.end, length);
            if (separator == GroupSeparator::none || !digitAtOffset(found.end + length) ||
                (!anySeparator && found.separator != GroupSeparator::none &&
                 separator != found.separator)) {
                break;
            }
            found.separator = separator;
            run = runAt(found.end + length, mostTelephoneDigits + 1);
            found.end = run.end;
            found.digits += run.digits.size();
            found.groups.push_back(std::move(run.digits));
        }
        if (found.digits > mostTelephoneDigits || found.groups.size() > mostTelephoneGroups) {
            return std::nullopt;
        }
        return found;
    }

    static bool sizesBetween(const std::vector<std::string>& groups, std::size_t from,
                             std::size_t least, std::size_t most) {
        return std::all_of(groups.begin() + static_cast<std::ptrdiff_t>(from), groups.end(),
                           [&](const std::string& group) {
                               return group.size() >= least && group.size() <= most;
                           });
    }

    static bool hasShape(const std::vector<std::string>& groups,
                         std::initializer_list<std::size_t> sizes) {
        return groups.size() == sizes.size() &&
               std::equal(
                   groups.begin(), groups.end(), sizes.begin(),
                   [](const std::string& group, std::size_t size) { return group.size() == size; });
    }

    // Whether groups of digits read as a telephone number rather than an amount or a list.
    static bool isTelephoneShape(const Groups& found) {
        const auto& groups = found.groups;
        if (found.digits < fewestTelephoneDigits) {
            return false;
        }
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

    // At a digit, or at "+" before the country code.
    std::optional<NumberForm> telephoneAt(std::size_t offset) const {
        const Character first = at(offset);
        const bool international = first.scalar == U'+' || first.scalar == 0xFF0B;
        if (international && !opensNumberAfter(characterBefore(text_, offset))) {
            return std::nullopt;
        }
        const std::size_t digitsStart = international ? offset + first.length : offset;
        if (!digitAtOffset(digitsStart)) {
            return std::nullopt;
        }
        auto found = groupsAt(digitsStart, international);
        if (!found || !endsWhole(found->end)) {
            return std::nullopt;
        }
        const bool shaped = international ? found->digits >= 8 && found->groups.front().size() <= 15
                                          : isTelephoneShape(*found);
        if (!shaped) {
            return std::nullopt;
        }
        return formOf(
            offset, found->end,
            Telephone{.international = international, .groups = std::move(found->groups)});
    }

    // "(555) 123-4567": an area code in parentheses and the number's groups.
    std::optional<NumberForm> parenthesisedTelephoneAt(std::size_t offset) const {
        const auto area = shortRunAt(offset + 1, 4);
        if (!area || area->digits.size() < 2 || scalarAt(area->end) != U')') {
            return std::nullopt;
        }
        std::size_t rest = area->end + 1;
        rest += blankLengthAt(rest);
        if (!digitAtOffset(rest)) {
            return std::nullopt;
        }
        auto found = groupsAt(rest, true);
        if (!found || found->groups.size() < 2 || !endsWhole(found->end) ||
            found->digits + area->digits.size() < fewestTelephoneDigits ||
            found->digits + area->digits.size() > mostTelephoneDigits) {
            return std::nullopt;
        }
        found->groups.insert(found->groups.begin(), area->digits);
        return formOf(offset, found->end, Telephone{.groups = std::move(found->groups)});
    }

    // ---- Clock times ----

    std::optional<NumberForm> clockTimeAt(std::size_t offset) const {
        const auto before = characterBefore(text_, offset);
        if (before && (*before == U':' || *before == fullWidthColon)) {
            return std::nullopt;
        }
        const auto hours = shortRunAt(offset, 2);
        if (!hours) {
            return std::nullopt;
        }
        const Character mark = at(hours->end);
        ClockTime time;
        time.hours = std::stoi(hours->digits);
        std::size_t end = 0;
        if (mark.scalar == U':' || mark.scalar == fullWidthColon) {
            const auto minutes = exactRunAt(hours->end + mark.length, 2);
            if (!minutes) {
                return std::nullopt;
            }
            time.minutes = std::stoi(minutes->digits);
            end = minutes->end;
            const Character secondMark = at(end);
            if (secondMark.scalar == mark.scalar) {
                if (const auto seconds = exactRunAt(end + secondMark.length, 2)) {
                    time.seconds = std::stoi(seconds->digits);
                    end = seconds->end;
                }
            }
            if (!endsWhole(end)) {
                return std::nullopt;
            }
            if (time.hours >= 1 && time.hours <= 12 && hours->digits.front() != '0') {
                end = meridiemAfter(end, time.meridiem);
            }
        } else if (mark.scalar == U'h') {
            const auto minutes = exactRunAt(hours->end + 1, 2);
            if (!minutes || isAlphabetLetter(scalarAt(minutes->end))) {
                return std::nullopt;
            }
            time.minutes = std::stoi(minutes->digits);
            time.hourMark = true;
            end = minutes->end;
        } else {
            return std::nullopt;
        }
        if (time.hours > 24 || time.minutes > 59 || (time.seconds && *time.seconds > 59)) {
            return std::nullopt;
        }
        return formOf(offset, end, time);
    }

    // "am", "a.m.", "AM", "p.m" after at most one blank: where it ends, or `end` when none is.
    std::size_t meridiemAfter(std::size_t end, Meridiem& meridiem) const {
        const std::size_t letter = end + blankLengthAt(end);
        const std::string_view rest = text_.substr(std::min(letter, text_.size()));
        if (rest.empty() || std::string_view("AaPp").find(rest.front()) == std::string_view::npos) {
            return end;
        }
        std::size_t length = 0;
        if (rest.size() >= 2 && (rest[1] == 'M' || rest[1] == 'm')) {
            length = 2;
        } else if (rest.size() >= 3 && rest[1] == '.' && (rest[2] == 'M' || rest[2] == 'm')) {
            length = rest.size() >= 4 && rest[3] == '.' ? 4 : 3;
        }
        if (length == 0 ||
            (length < rest.size() && isAlphabetLetter(characterAt(rest, length).scalar))) {
            return end;
        }
        meridiem = rest.front() == 'A' || rest.front() == 'a' ? Meridiem::am : Meridiem::pm;
        return letter + length;
    }

    // ---- Sequences ----

    // Numbers parted by one separator, each at least one digit: the parts and where they end.
    std::optional<std::pair<std::vector<std::string>, std::size_t>> partsAt(
        std::size_t offset, char32_t separator) const {
        std::vector<std::string> parts;
        Run run = runAt(offset);
        parts.push_back(std::move(run.digits));
        std::size_t end = run.end;
        while (scalarAt(end) == separator && digitAtOffset(end + 1)) {
            run = runAt(end + 1);
            parts.push_back(std::move(run.digits));
            end = run.end;
        }
        return std::pair(std::move(parts), end);
    }

    static bool groupsThousands(const std::vector<std::string>& parts) {
        return parts.front().size() <= 3 && parts.front().front() != '0' &&
               std::all_of(parts.begin() + 1, parts.end(),
                           [](const std::string& part) { return part.size() == 3; });
    }

    static bool isCommonFraction(std::string_view numerator, std::string_view denominator) {
        if (numerator.size() > 3 || denominator.size() > 3 || numerator.front() == '0') {
            return false;
        }
        const std::int64_t top = std::stoll(std::string(numerator));
        const std::int64_t bottom = std::stoll(std::string(denominator));
        return top < bottom &&
               std::ranges::find(commonDenominators, bottom) != commonDenominators.end();
    }

    std::optional<NumberForm> sequenceAt(std::size_t offset) const {
        const Run lead = runAt(offset);
        const char32_t separator = scalarAt(lead.end);
        if ((separator != U'.' && separator != U'/') || !digitAtOffset(lead.end + 1)) {
            return std::nullopt;
        }
        auto [parts, end] = *partsAt(offset, separator);
        if (separator == U'.') {
            if (parts.size() < 3 || groupsThousands(parts)) {
                return std::nullopt;
            }
        } else if (parts.size() == 2 && isCommonFraction(parts[0], parts[1])) {
            return std::nullopt;
        }
        if (digitAtOffset(end)) {
            return std::nullopt;
        }
        return formOf(
            offset, end,
            NumberSequence{.parts = std::move(parts), .separator = static_cast<char>(separator)});
    }

    // "v1.2", "V2.0.1": the mark after no letter or digit, then two or more numbers.
    std::optional<NumberForm> versionAt(std::size_t offset) const {
        const auto before = characterBefore(text_, offset);
        if ((before && (isAlphabetLetter(*before) || digitValue(*before))) ||
            !digitAtOffset(offset + 1)) {
            return std::nullopt;
        }
        auto [parts, end] = *partsAt(offset + 1, U'.');
        if (parts.size() < 2 || digitAtOffset(end)) {
            return std::nullopt;
        }
        return formOf(
            offset, end,
            NumberSequence{.parts = std::move(parts), .separator = '.', .versionMark = true});
    }

    // ---- Amounts ----

    // "'80s": an apostrophe, two digits and "s" after no letter or digit.
    std::optional<NumberForm> elidedDecadeAt(std::size_t offset) const {
        const auto before = characterBefore(text_, offset);
        if (before && (isAlphabetLetter(*before) || digitValue(*before))) {
            return std::nullopt;
        }
        const std::size_t digits = offset + at(offset).length;
        const auto decade = exactRunAt(digits, 2);
        if (!decade || scalarAt(decade->end) != U's' ||
            isAlphabetLetter(scalarAt(decade->end + 1)) || digitAtOffset(decade->end + 1)) {
            return std::nullopt;
        }
        Amount amount;
        amount.quantity.whole = decade->digits;
        amount.elidedCentury = true;
        amount.suffix = text_.substr(decade->end, 1);
        return formOf(offset, decade->end, std::move(amount));
    }

    struct Scanned {
        Quantity quantity;
        std::size_t end = 0;
    };

    // Thousands groups of `mark` after the lead: their digits appended, where they end, and how
    // many there are.
    struct Grouping {
        std::string digits;
        std::size_t end = 0;
        std::size_t count = 0;
    };

    template <typename IsMark>
    Grouping groupsAfter(std::size_t offset, IsMark isMark) const {
        Grouping grouping;
        grouping.end = offset;
        for (;;) {
            const Character mark = at(grouping.end);
            if (!isMark(mark.scalar)) {
                break;
            }
            const auto group = exactRunAt(grouping.end + mark.length, 3);
            if (!group) {
                break;
            }
            grouping.digits += group->digits;
            grouping.end = group->end;
            ++grouping.count;
        }
        return grouping;
    }

    static bool isComma(char32_t scalar) { return scalar == U',' || scalar == fullWidthComma; }

    bool isDecimalMark(char32_t scalar) const {
        return writing_.decimalMark == DecimalMark::point ? scalar == U'.' : scalar == U',';
    }

    // Whether blank groups may follow the lead starting at the offset: not in a list of numbers.
    bool blankGroupsAllowed(std::size_t offset) const {
        const auto before = characterBefore(text_, offset);
        if (!before || !isAmountBlank(*before)) {
            return true;
        }
        const auto beforeBlank = characterBefore(text_, previousStart(text_, offset));
        return !beforeBlank || !digitValue(*beforeBlank);
    }

    // The thousands groups after a lead of one to three digits ending at `end`, from `start`:
    // their digits appended to `whole`, `end` moved past them, and the mark that grouped them.
    // Each kind of group is looked for only when the one before was not taken, so that a long
    // number is read once for each kind at most.
    std::optional<char32_t> thousandsGroupsAfter(std::size_t start, std::size_t& end,
                                                 std::string& whole) const {
        const auto otherMarkFollows = [&](const Grouping& grouping, char32_t other) {
            return scalarAt(grouping.end) == other && digitAtOffset(grouping.end + 1);
        };
        const auto take = [&](Grouping grouping, char32_t mark) {
            whole += grouping.digits;
            end = grouping.end;
            return std::optional(mark);
        };
        const bool fullWidth = scalarAt(end) == fullWidthComma;
        Grouping commas = groupsAfter(end, isComma);
        if (commas.count > 0 && (commas.count >= 2 || fullWidth || otherMarkFollows(commas, U'.') ||
                                 !isDecimalMark(U','))) {
            return take(std::move(commas), U',');
        }
        Grouping points = groupsAfter(end, [](char32_t scalar) { return scalar == U'.'; });
        if (points.count > 0 &&
            (points.count >= 2 || otherMarkFollows(points, U',') || !isDecimalMark(U'.'))) {
            return take(std::move(points), U'.');
        }
        if (!blankGroupsAllowed(start)) {
            return std::nullopt;
        }
        Grouping blanks = groupsAfter(end, isAmountBlank);
        const std::size_t blankAfter = blankLengthAt(blanks.end);
        if (blanks.count > 0 && !(blankAfter > 0 && digitAtOffset(blanks.end + blankAfter))) {
            return take(std::move(blanks), U' ');
        }
        return std::nullopt;
    }

    // Digits with their thousands separators and decimal part, from a digit.
    Scanned digitsAt(std::size_t offset) const {
        Scanned scanned;
        Run lead = runAt(offset);
        scanned.quantity.whole = std::move(lead.digits);
        std::size_t end = lead.end;
        Quantity& quantity = scanned.quantity;
        // The mark that grouped the whole part, when one did.
        std::optional<char32_t> groupingMark;
        if (quantity.whole.size() <= 3 && quantity.whole.front() != '0') {
            groupingMark = thousandsGroupsAfter(offset, end, quantity.whole);
            quantity.grouped = groupingMark.has_value();
        }
        const char32_t mark = scalarAt(end);
        const bool decimal =
            groupingMark == U',' ? mark == U'.'
            : groupingMark == U'.'
                ? mark == U','
                : isDecimalMark(mark) || (!quantity.grouped && mark == U'.' &&
                                          writing_.decimalMark == DecimalMark::comma);
        if (decimal && digitAtOffset(end + 1)) {
            Run decimals = runAt(end + 1);
            quantity.decimals = std::move(decimals.digits);
            end = decimals.end;
        }
        scanned.end = end;
        return scanned;
    }

    // A fraction written with digits at the offset: numerator, the fraction slash or a slash
    // with a common denominator, denominator; where it ends.
    std::optional<std::pair<Fraction, std::size_t>> writtenFractionAt(std::size_t offset) const {
        const auto numerator = shortRunAt(offset, 6);
        if (!numerator) {
            return std::nullopt;
        }
        const Character slash = at(numerator->end);
        if (slash.scalar != fractionSlash && slash.scalar != U'/') {
            return std::nullopt;
        }
        const auto denominator = shortRunAt(numerator->end + slash.length, 6);
        if (!denominator ||
            (slash.scalar == U'/' &&
             (!isCommonFraction(numerator->digits, denominator->digits) ||
              (scalarAt(denominator->end) == U'/' && digitAtOffset(denominator->end + 1))))) {
            return std::nullopt;
        }
        const std::int64_t bottom = std::stoll(denominator->digits);
        if (bottom < 2) {
            return std::nullopt;
        }
        return std::pair(Fraction{std::stoll(numerator->digits), bottom}, denominator->end);
    }

    // A vulgar fraction or a written one at the offset.
    std::optional<std::pair<Fraction, std::size_t>> fractionAt(std::size_t offset) const {
        const Character character = at(offset);
        if (const auto vulgar = vulgarFraction(character.scalar)) {
            return std::pair(*vulgar, offset + character.length);
        }
        if (digitAtOffset(offset)) {
            return writtenFractionAt(offset);
        }
        return std::nullopt;
    }

    // The quantity at the offset, none when no number starts there. After a sign a bare decimal
    // mark opens a number whatever stands before the sign ("-.5").
    std::optional<Scanned> quantityAt(std::size_t offset, bool afterSign) const {
        const Character first = at(offset);
        if (const auto lookAlike = lookAlikeNumber(first.scalar)) {
            Scanned scanned;
            scanned.quantity.style = lookAlike->style;
            std::size_t end = offset + first.length;
            if (lookAlike->style == NumeralStyle::superscript ||
                lookAlike->style == NumeralStyle::subscript) {
                // A run of raised or lowered digits is one number ("10⁶" has one, "x¹⁰" two).
                std::string digits = std::to_string(lookAlike->value);
                for (Character next = at(end);; next = at(end)) {
                    const auto more = lookAlikeNumber(next.scalar);
                    if (!more || more->style != lookAlike->style) {
                        break;
                    }
                    digits += std::to_string(more->value);
                    end += next.length;
                }
                scanned.quantity.whole = std::move(digits);
            } else {
                scanned.quantity.whole = std::to_string(lookAlike->value);
            }
            scanned.end = end;
            return scanned;
        }
        if (const auto vulgar = vulgarFraction(first.scalar)) {
            Scanned scanned;
            scanned.quantity.fraction = *vulgar;
            scanned.end = offset + first.length;
            return scanned;
        }
        const bool leadingMark =
            first.scalar == U'.' || (first.scalar == U',' && isDecimalMark(U','));
        if (leadingMark) {
            if (!digitAtOffset(offset + 1) ||
                (!afterSign && !opensNumberAfter(characterBefore(text_, offset)))) {
                return std::nullopt;
            }
            Scanned scanned;
            Run decimals = runAt(offset + 1);
            scanned.quantity.decimals = std::move(decimals.digits);
            scanned.end = decimals.end;
            return scanned;
        }
        if (!digitValue(first.scalar)) {
            return std::nullopt;
        }
        if (const auto fraction = writtenFractionAt(offset)) {
            Scanned scanned;
            scanned.quantity.fraction = fraction->first;
            scanned.end = fraction->second;
            return scanned;
        }
        Scanned scanned = digitsAt(offset);
        if (scanned.quantity.whole.size() == 1 && !scanned.quantity.decimals) {
            // A keycap's marks belong to its digit.
            for (Character next = at(scanned.end); isKeycapPart(next.scalar);
                 next = at(scanned.end)) {
                scanned.end += next.length;
            }
        }
        if (!scanned.quantity.decimals && !scanned.quantity.grouped) {
            std::optional<std::pair<Fraction, std::size_t>> fraction;
            if (const auto vulgar = vulgarFraction(scalarAt(scanned.end))) {
                fraction = std::pair(*vulgar, scanned.end + at(scanned.end).length);
            } else if (const std::size_t blank = blankLengthAt(scanned.end)) {
                fraction = fractionAt(scanned.end + blank);
            }
            if (fraction) {
                scanned.quantity.fraction = fraction->first;
                scanned.end = fraction->second;
            }
        }
        return scanned;
    }

    // A currency sign, the sign of a unit, or the letters after a quantity.
    void readAfterQuantity(Amount& amount, std::size_t& end) const {
        const std::size_t blank = blankLengthAt(end);
        const std::size_t signAt = end + blank;
        const Character sign = at(signAt);
        std::size_t signEnd = signAt + sign.length;
        Unit unit = Unit::none;
        std::optional<Currency> currency;
        if (isPercentSign(sign.scalar)) {
            unit = Unit::percent;
        } else if (sign.scalar == 0x2103) {
            unit = Unit::degreesCelsius;
        } else if (sign.scalar == 0x2109) {
            unit = Unit::degreesFahrenheit;
        } else if (sign.scalar == 0xB0) {
            unit = Unit::degree;
            const char32_t scale = scalarAt(signEnd);
            if ((scale == U'C' || scale == U'F') && !isAlphabetLetter(scalarAt(signEnd + 1))) {
                unit = scale == U'C' ? Unit::degreesCelsius : Unit::degreesFahrenheit;
                signEnd += 1;
            }
        } else if (!amount.currency) {
            currency = currencyOfSign(sign.scalar);
        }
        if ((unit != Unit::none || currency) && !digitAtOffset(signEnd)) {
            amount.unit = unit;
            if (currency) {
                amount.currency = currency;
                amount.currencyFirst = false;
            }
            end = signEnd;
            return;
        }
        if (blank == 0) {
            amount.suffix = suffixAt(end);
        }
    }

    // The letters right after the digits, or an ordinal indicator with or without a point.
    std::string_view suffixAt(std::size_t offset) const {
        constexpr char32_t masculineOrdinal = 0xBA;
        constexpr char32_t feminineOrdinal = 0xAA;
        const auto isIndicator = [](char32_t scalar) {
            return scalar == masculineOrdinal || scalar == feminineOrdinal;
        };
        const Character first = at(offset);
        if (isIndicator(first.scalar)) {
            return text_.substr(offset, first.length);
        }
        if (first.scalar == U'.' && isIndicator(scalarAt(offset + 1))) {
            return text_.substr(offset, 1 + at(offset + 1).length);
        }
        std::size_t end = offset;
        for (Character next = at(end); isAlphabetLetter(next.scalar); next = at(end)) {
            end += next.length;
        }
        return text_.substr(offset, end - offset);
    }

    // An amount at the offset without a sign of its own (after one when `afterSign`): a currency
    // sign first or not.
    std::optional<std::pair<Amount, std::size_t>> unsignedAmountAt(std::size_t offset,
                                                                   bool afterSign = false) const {
        Amount amount;
        std::size_t quantityStart = offset;
        const Character first = at(offset);
        if (const auto currency = currencyOfSign(first.scalar);
            currency && *currency != Currency::cent) {
            quantityStart = offset + first.length;
            quantityStart += blankLengthAt(quantityStart);
            const char32_t next = scalarAt(quantityStart);
            if (!digitValue(next) && !(next == U'.' && digitAtOffset(quantityStart + 1))) {
                return std::nullopt;
            }
            amount.currency = currency;
            amount.currencyFirst = true;
        }
        std::optional<Scanned> scanned;
        if (!amount.currency) {
            scanned = quantityAt(quantityStart, afterSign);
        } else if (scalarAt(quantityStart) == U'.') {
            Run decimals = runAt(quantityStart + 1);
            scanned.emplace();
            scanned->quantity.decimals = std::move(decimals.digits);
            scanned->end = decimals.end;
        } else {
            scanned = digitsAt(quantityStart);
        }
        if (!scanned) {
            return std::nullopt;
        }
        amount.quantity = std::move(scanned->quantity);
        std::size_t end = scanned->end;
        if (amount.quantity.style == NumeralStyle::plain) {
            readAfterQuantity(amount, end);
        }
        return std::pair(std::move(amount), end);
    }

    Sign signAt(std::size_t offset, std::size_t& length) const {
        const Character first = at(offset);
        length = first.length;
        if (first.scalar == 0xB1) {
            return Sign::plusOrMinus;
        }
        if (first.scalar == 0x2212) {
            return Sign::minus;
        }
        const bool minus = isMinusLike(first.scalar);
        const bool plus = first.scalar == U'+' || first.scalar == 0xFF0B;
        if ((!minus && !plus) || !opensNumberAfter(characterBefore(text_, offset))) {
            return Sign::none;
        }
        return minus ? Sign::minus : Sign::plus;
    }

    std::optional<NumberForm> amountFormAt(std::size_t offset) const {
        std::size_t signLength = 0;
        const Sign sign = signAt(offset, signLength);
        const std::size_t amountStart = sign == Sign::none ? offset : offset + signLength;
        auto amount = unsignedAmountAt(amountStart, sign != Sign::none);
        if (!amount) {
            return std::nullopt;
        }
        amount->first.sign = sign;
        if (auto range = rangeAfter(amount->first, amount->second)) {
            return formOf(offset, range->second, std::move(range->first));
        }
        return formOf(offset, amount->second, std::move(amount->first));
    }

    // The second amount of a range after the first, which ends at the offset.
    std::optional<std::pair<Range, std::size_t>> rangeAfter(const Amount& from,
                                                            std::size_t offset) const {
        if (!from.suffix.empty()) {
            return std::nullopt;
        }
        const std::size_t blank = blankLengthAt(offset);
        const Character dash = at(offset + blank);
        std::size_t secondStart = 0;
        if (dash.scalar == enDash) {
            secondStart = offset + blank + dash.length;
            secondStart += blankLengthAt(secondStart);
        } else if (dash.scalar == U'-' && blank > 0) {
            secondStart = offset + blank + 1;
        } else {
            return std::nullopt;
        }
        auto to = unsignedAmountAt(secondStart);
        if (!to) {
            return std::nullopt;
        }
        return std::pair(Range{.from = from, .to = std::move(to->first)}, to->second);
    }

    std::string_view text_;
    const NumberWriting& writing_;
};

}  // namespace

bool mayStartForm(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 || (byte >= '0' && byte <= '9')) {
        return true;
    }
    switch (byte) {
        case '-':
        case '+':
        case '.':
        case ',':
        case '$':
        case '(':
        case '\'':
        case 'v':
        case 'V':
            return true;
        default:
            return false;
    }
}

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing) {
    if (offset >= text.size() || !mayStartForm(text[offset])) {
        return std::nullopt;
    }
    return Scanner(text, writing).formAt(offset);
}

}  // namespace sonavex::Numbers
