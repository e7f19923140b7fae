#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"

namespace sonavex::Numbers {

namespace unit_symbols {
namespace {

struct SymbolEntry {
    std::string_view symbol;
    Measure measure;
};

constexpr auto symbols = std::to_array<SymbolEntry>({
    {"µg", Measure::microgram},
    {"μg", Measure::microgram},
    {"mg", Measure::milligram},
    {"g", Measure::gram},
    {"kg", Measure::kilogram},
    {"t", Measure::tonne},
    {"oz", Measure::ounce},
    {"lb", Measure::pound},
    {"lbs", Measure::pound},
    {"µm", Measure::micrometre},
    {"μm", Measure::micrometre},
    {"mm", Measure::millimetre},
    {"cm", Measure::centimetre},
    {"m", Measure::metre},
    {"km", Measure::kilometre},
    {"in", Measure::inch},
    {"ft", Measure::foot},
    {"yd", Measure::yard},
    {"mi", Measure::mile},
    {"cm²", Measure::squareCentimetre},
    {"cm2", Measure::squareCentimetre},
    {"m²", Measure::squareMetre},
    {"m2", Measure::squareMetre},
    {"km²", Measure::squareKilometre},
    {"km2", Measure::squareKilometre},
    {"ft²", Measure::squareFoot},
    {"ha", Measure::hectare},
    {"cm³", Measure::cubicCentimetre},
    {"cm3", Measure::cubicCentimetre},
    {"m³", Measure::cubicMetre},
    {"m3", Measure::cubicMetre},
    {"ml", Measure::millilitre},
    {"mL", Measure::millilitre},
    {"cl", Measure::centilitre},
    {"cL", Measure::centilitre},
    {"dl", Measure::decilitre},
    {"dL", Measure::decilitre},
    {"l", Measure::litre},
    {"L", Measure::litre},
    {"km/h", Measure::kilometresPerHour},
    {"kph", Measure::kilometresPerHour},
    {"m/s", Measure::metresPerSecond},
    {"mph", Measure::milesPerHour},
    {"W", Measure::watt},
    {"kW", Measure::kilowatt},
    {"MW", Measure::megawatt},
    {"GW", Measure::gigawatt},
    {"kWh", Measure::kilowattHour},
    {"V", Measure::volt},
    {"mAh", Measure::milliampHour},
    {"Hz", Measure::hertz},
    {"kHz", Measure::kilohertz},
    {"MHz", Measure::megahertz},
    {"GHz", Measure::gigahertz},
    {"kcal", Measure::kilocalorie},
    {"dB", Measure::decibel},
    {"KB", Measure::kilobyte},
    {"kB", Measure::kilobyte},
    {"MB", Measure::megabyte},
    {"GB", Measure::gigabyte},
    {"TB", Measure::terabyte},
    {"Ko", Measure::kilooctet},
    {"Mo", Measure::megaoctet},
    {"Go", Measure::gigaoctet},
    {"To", Measure::teraoctet},
    {"ms", Measure::millisecond},
    {"s", Measure::second},
    {"min", Measure::minute},
    {"h", Measure::hour},
});

// The symbols indexed by their first byte: the positions in the table of those that start with
// each byte, in the table's order, from `first[byte]` to `first[byte + 1]` of `positions`. The
// word after most numbers ("personas", "euros", "years") starts with no symbol and is passed at
// once; after the others only the few symbols with their first byte are compared.
struct SymbolsByFirstByte {
    std::array<std::uint8_t, 257> first{};
    std::array<std::uint8_t, symbols.size()> positions{};
};

constexpr auto symbolsByFirstByte = [] {
    static_assert(symbols.size() < 256);
    SymbolsByFirstByte index;
    std::size_t next = 0;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        index.first[byte] = static_cast<std::uint8_t>(next);
        for (std::size_t position = 0; position < symbols.size(); ++position) {
            if (static_cast<unsigned char>(symbols[position].symbol.front()) == byte) {
                index.positions[next++] = static_cast<std::uint8_t>(position);
            }
        }
    }
    index.first[256] = static_cast<std::uint8_t>(next);
    return index;
}();

bool isApostrophe(char32_t scalar) {
    return scalar == U'\'' || scalar == 0x2019;
}

// Whether a unit of the writing's rates stands at the offset, after a slash ("kg" of "mg/kg").
bool rateUnitAt(const ScannedText& text, std::size_t offset) {
    const RateWords* rates = text.writing().rateWords;
    return rates != nullptr && rateWordAtStartOf(*rates, text.view().substr(offset)) != nullptr;
}

// Whether the symbol that ends at the offset stands whole: nothing that carries a word goes on
// after it, and no mark that would join it to more, save a slash before the unit of a rate
// ("5 km/day", "10 mg/kg").
bool endsSymbol(const ScannedText& text, std::size_t offset) {
    const Character next = text.at(offset);
    if (next.length == 0 || isIdeographOrKana(next.scalar)) {
        return true;
    }
    const char32_t scalar = next.scalar;
    if (platform::text::isAlphanumeric(scalar) || isApostrophe(scalar) || isPercentSign(scalar) ||
        currencyOfSign(scalar) || scalar == U'_' || scalar == U'&' || scalar == U'@' ||
        scalar == U'#' || scalar == 0xB0) {
        return false;
    }
    if (scalar == U'-' || scalar == U'/' || scalar == U'.') {
        return !isAlphabetLetter(text.scalarAt(offset + next.length)) ||
               (scalar == U'/' && rateUnitAt(text, offset + next.length));
    }
    return true;
}

// Whether "ft", with at most a point after it, and one blank stand right before the number at
// the offset, after digits: the inches of "5 ft 10 in".
bool followsFeet(const ScannedText& text, std::size_t start) {
    const std::string_view before = text.view().substr(0, start);
    std::size_t at = before.size();
    const auto blank = text.before(at);
    if (!blank || !isAmountBlank(*blank)) {
        return false;
    }
    at = previousStart(before, at);
    if (at > 0 && before[at - 1] == '.') {
        --at;
    }
    if (at < 2 || before.substr(at - 2, 2) != "ft") {
        return false;
    }
    at -= 2;
    if (at > 0 && isAmountBlank(*text.before(at))) {
        at = previousStart(before, at);
    }
    return at > 0 && digitValue(*text.before(at)).has_value();
}

// Whether a capitalised word follows the symbol that ends at the offset, after one blank.
bool capitalisedWordFollows(const ScannedText& text, std::size_t offset) {
    const std::size_t blank = text.blankLengthAt(offset);
    return blank > 0 && platform::text::hasUppercaseProperty(text.scalarAt(offset + blank));
}

// Whether a second's "s" stands as a unit after the amount from `start`: after a blank, or glued
// to a number with decimals, which no plural or decade is ("4 s", "1.5s"; "1990s", "4s" are
// written so), and not as the "s." that follows a page's number after an abbreviated word, the
// pages after it («p. 45 s.»).
bool secondStandsAlone(const ScannedText& text, const Amount& amount, std::size_t start,
                       std::size_t blank, std::size_t symbolEnd) {
    if (blank == 0 && !amount.quantity.decimals) {
        return false;
    }
    if (text.scalarAt(symbolEnd) != U'.') {
        return true;
    }
    const auto before = text.before(start);
    if (!before || !isAmountBlank(*before)) {
        return true;
    }
    return text.before(text.startBefore(start)) != U'.';
}

bool isSingleCapital(std::string_view symbol) {
    return symbol.size() == 1 && symbol.front() >= 'A' && symbol.front() <= 'Z';
}

}  // namespace
}  // namespace unit_symbols

std::optional<UnitSymbol> unitSymbolAfter(const ScannedText& text, const Amount& amount,
                                          std::size_t start, std::size_t end) {
    using namespace unit_symbols;
    if (amount.currency || amount.unit != Unit::none || amount.scale || amount.power ||
        amount.quantity.style != NumeralStyle::plain) {
        return std::nullopt;
    }
    const std::size_t blank = text.blankLengthAt(end);
    const std::size_t symbolStart = end + blank;
    const std::string_view rest = text.view().substr(std::min(symbolStart, text.view().size()));
    if (rest.empty()) {
        return std::nullopt;
    }
    const auto byte = static_cast<unsigned char>(rest.front());
    const SymbolEntry* found = nullptr;
    for (std::size_t at = symbolsByFirstByte.first[byte]; at < symbolsByFirstByte.first[byte + 1];
         ++at) {
        const SymbolEntry& entry = symbols[symbolsByFirstByte.positions[at]];
        if ((found == nullptr || entry.symbol.size() > found->symbol.size()) &&
            rest.starts_with(entry.symbol) && endsSymbol(text, symbolStart + entry.symbol.size())) {
            found = &entry;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    const std::size_t symbolEnd = symbolStart + found->symbol.size();
    if (found->measure == Measure::inch && blank > 0 && !followsFeet(text, start)) {
        return std::nullopt;
    }
    if (blank > 0 && isSingleCapital(found->symbol) && capitalisedWordFollows(text, symbolEnd)) {
        return std::nullopt;
    }
    if (found->measure == Measure::second &&
        !secondStandsAlone(text, amount, start, blank, symbolEnd)) {
        return std::nullopt;
    }
    return UnitSymbol{.measure = found->measure,
                      .written = text.view().substr(end, symbolEnd - end)};
}

}  // namespace sonavex::Numbers
