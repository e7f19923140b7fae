/*
 * Builds a fraction from a denominator that has already been read, the mark after it and the
 * digits that follow. The mark is matched first, then the denominator is checked, then the
 * numerator is read; failing any step gives none.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/DenominatorFirstFractions.h"

#include <algorithm>
#include <array>
#include <string>

namespace sonavex::Numbers {

namespace denominator_first_fractions {
namespace {

// The marks between the denominator and the numerator: Japanese, then Chinese.
constexpr auto marks = std::to_array<std::string_view>({"分の", "分之"});

// The most digits either number has: its value fits 64 bits.
constexpr std::size_t mostDigits = 18;

}  // namespace
}  // namespace denominator_first_fractions

std::optional<WrittenFraction> denominatorFirstFractionAfter(const ScannedText& text,
                                                             std::string_view denominator,
                                                             std::size_t offset) {
    using namespace denominator_first_fractions;
    const std::string_view rest = text.view().substr(offset);
    const auto mark = std::ranges::find_if(
        marks, [rest](std::string_view written) { return rest.starts_with(written); });
    // The empty test must come before front(). Eighteen nines stay below 2^63, about 9.2 × 10^18,
    // so std::stoll cannot overflow on either number.
    if (mark == marks.end() || denominator.empty() || denominator.size() > mostDigits ||
        denominator.front() == '0') {
        return std::nullopt;
    }
    // Offsets count bytes: either mark takes six in UTF-8, so in "3分の1" the mark is at 1 and the
    // numerator at 7.
    const auto numerator = text.shortRunAt(offset + mark->size(), mostDigits);
    if (!numerator) {
        return std::nullopt;
    }
    return WrittenFraction{
        .fraction = {std::stoll(numerator->digits), std::stoll(std::string(denominator))},
        .end = numerator->end};
}

}  // namespace sonavex::Numbers
