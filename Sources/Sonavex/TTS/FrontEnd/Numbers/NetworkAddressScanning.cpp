#include "Sonavex/TTS/FrontEnd/Numbers/NetworkAddressScanning.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"

namespace sonavex::Numbers {

namespace network_address_scanning {
namespace {

constexpr std::size_t numbers = 4;
constexpr int largestNumber = 255;

// Whether the one to three digits of a number of an address are one: none led by a zero but a
// lone zero, at most 255.
bool isNetworkAddressNumber(std::string_view digits) {
    int value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    return (digits.size() == 1 || digits.front() != '0') && value <= largestNumber;
}

// Whether nothing joins the numbers to more: no letter, digit or point right before them, and
// after them no digit, no point before a digit, no letter and no unit's sign. A port after a
// colon or the length of a prefix after a slash may follow ("192.168.0.1:8080", "10.0.0.0/8").
bool numbersStandAlone(const ScannedText& text, std::size_t start, std::size_t end) {
    constexpr Joining before{
        .beside = [](char32_t scalar) { return isLetterOrAnyDigit(scalar) || scalar == U'.'; },
    };
    constexpr Joining after{
        .beside = isLetterOrAnyDigit,
        .mark = [](char32_t scalar) { return scalar == U'.'; },
        .beyond = isAnyDigit,
    };
    return standsAlone(text, start, end, before, after) && !unitSignAfter(text, end);
}

// Whether the writing groups thousands with points and the numbers after the first are three
// digits each, as a grouped amount's are («192.168.100.200»).
bool groupsThousands(const ScannedText& text, const std::vector<std::string>& parts) {
    return text.writing().decimalMark == DecimalMark::comma &&
           std::all_of(parts.begin() + 1, parts.end(),
                       [](const std::string& part) { return part.size() == 3; });
}

}  // namespace
}  // namespace network_address_scanning

std::optional<NumberForm> networkAddressAt(const ScannedText& text, std::size_t offset) {
    using namespace network_address_scanning;
    // The shape is checked before any digit is copied: most numbers that a point follows are
    // decimals ("3.14").
    std::array<DigitSpan, numbers> spans{};
    std::size_t at = offset;
    for (std::size_t index = 0; index < numbers; ++index) {
        if (index > 0) {
            if (text.scalarAt(at) != U'.') {
                return std::nullopt;
            }
            at = text.after(at);
        }
        spans[index] = text.spanAt(at, 4);
        if (spans[index].count == 0 || spans[index].count > 3) {
            return std::nullopt;
        }
        at = spans[index].end;
    }
    const std::size_t end = at;
    const bool hundreds =
        std::ranges::any_of(spans, [](const DigitSpan& span) { return span.count == 3; });
    if (!hundreds || !numbersStandAlone(text, offset, end)) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    parts.reserve(numbers);
    at = offset;
    for (const DigitSpan& span : spans) {
        parts.push_back(text.runAt(at, span.count).digits);
        if (!isNetworkAddressNumber(parts.back())) {
            return std::nullopt;
        }
        at = text.after(span.end);
    }
    if (groupsThousands(text, parts)) {
        return std::nullopt;
    }
    return formOf(
        offset, end,
        NumberSequence{.parts = std::move(parts), .separator = U'.', .networkAddress = true});
}

}  // namespace sonavex::Numbers
