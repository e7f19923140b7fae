#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseRates.h"

#include <algorithm>
#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers {

namespace japanese_rates {
namespace {

// The marks of a rate's tenths, hundredths and thousandths, and the widest blank that may part
// the hundredths' number from its mark.
constexpr std::string_view tenthsMark = "割";
constexpr std::string_view hundredthsMark = "分";
constexpr std::string_view thousandthsMark = "厘";
constexpr std::string_view ideographicSpace = "\u3000";

// The names of the rates written in tenths, hundredths and thousandths.
constexpr auto rateNames = std::to_array<std::string_view>({"打率", "勝率", "出塁率", "長打率"});

// Whether digits, then the mark, stand at the start of the text ("5厘").
bool startsWithDigitsAndMark(std::string_view text, std::string_view mark) {
    std::size_t end = 0;
    while (const auto digit = digitAt(text, end)) {
        end += digit->second;
    }
    return end > 0 && text.substr(end).starts_with(mark);
}

// Whether the text ends with digits, then the mark ("3割").
bool endsWithDigitsAndMark(std::string_view text, std::string_view mark) {
    if (!text.ends_with(mark)) {
        return false;
    }
    const std::string_view digits = text.substr(0, text.size() - mark.size());
    const auto last = characterBefore(digits, digits.size());
    return last && digitValue(*last).has_value();
}

}  // namespace
}  // namespace japanese_rates

bool japaneseCountsRateHundredths(std::string_view before, std::string_view afterNumber) {
    using namespace japanese_rates;
    static const JapaneseCounter* const minutes = japaneseCounter(hundredthsMark);
    // Most numbers are followed by something else: 分 or a blank and 分 is looked for in the few
    // bytes they take before the counters are.
    if (afterNumber.substr(0, hundredthsMark.size() + ideographicSpace.size())
            .find(hundredthsMark) == std::string_view::npos) {
        return false;
    }
    const JapaneseCounterMatch counter = japaneseCounterAfterNumber(afterNumber);
    if (counter.counter != minutes) {
        return false;
    }
    return endsWithDigitsAndMark(before, tenthsMark) ||
           startsWithDigitsAndMark(afterNumber.substr(counter.length), thousandthsMark) ||
           std::ranges::any_of(rateNames,
                               [before](std::string_view name) { return before.ends_with(name); });
}

const JapaneseCounter& japaneseRateHundredths() {
    static const JapaneseCounter hundredths{.spellings = {"分"},
                                            .reading = "ぶ",
                                            .counts = {},
                                            .endings = {},
                                            .base = {},
                                            .pastCounts = {}};
    return hundredths;
}

}  // namespace sonavex::Numbers
