#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace bracketed_weekdays {

// The days from Monday, each one character: 月 (the moon), 火, 水, 木, 金, 土, 日 (the sun).
constexpr auto days = std::to_array<char32_t>({U'月', U'火', U'水', U'木', U'金', U'土', U'日'});

// What may follow a day's character inside the brackets: 曜日 or 曜, the longer first.
constexpr auto dayEndings = std::to_array<std::string_view>({"曜日", "曜"});

constexpr auto openingBrackets = std::to_array<char32_t>({U'(', U'（'});
constexpr auto closingBrackets = std::to_array<char32_t>({U')', U'）'});

bool isOneOf(char32_t scalar, const auto& scalars) {
    return std::ranges::find(scalars, scalar) != scalars.end();
}

}  // namespace bracketed_weekdays

std::optional<BracketedWeekday> bracketedWeekdayAt(std::string_view text, std::size_t offset) {
    using namespace bracketed_weekdays;
    BracketedWeekday weekday{.start = offset};
    std::size_t at = offset;
    if (const Character blank = characterAt(text, at); isAmountBlank(blank.scalar)) {
        at += blank.length;
    }
    const Character opening = characterAt(text, at);
    if (!isOneOf(opening.scalar, openingBrackets)) {
        return std::nullopt;
    }
    weekday.nameStart = at + opening.length;
    const Character name = characterAt(text, weekday.nameStart);
    const auto day = std::ranges::find(days, name.scalar);
    if (name.length == 0 || day == days.end()) {
        return std::nullopt;
    }
    weekday.day = static_cast<std::size_t>(day - days.begin());
    at = weekday.nameStart + name.length;
    const std::string_view rest = text.substr(at);
    if (const auto ending = std::ranges::find_if(
            dayEndings, [rest](std::string_view written) { return rest.starts_with(written); });
        ending != dayEndings.end()) {
        at += ending->size();
    }
    weekday.nameEnd = at;
    const Character closing = characterAt(text, at);
    if (!isOneOf(closing.scalar, closingBrackets)) {
        return std::nullopt;
    }
    weekday.end = at + closing.length;
    return weekday;
}

}  // namespace sonavex::Numbers
