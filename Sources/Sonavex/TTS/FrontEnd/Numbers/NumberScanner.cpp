#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"

#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SequenceScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"

namespace sonavex::Numbers {

namespace number_scanner {

constexpr char32_t rightSingleQuote = 0x2019;

// A letter right before the start, or a hyphen after a letter ("COVID-19").
bool followsLetter(const ScannedText& text, std::size_t start) {
    const auto before = text.before(start);
    if (!before) {
        return false;
    }
    if (isAlphabetLetter(*before)) {
        return true;
    }
    if (*before != U'-') {
        return false;
    }
    const auto beforeHyphen = text.before(start - 1);
    return beforeHyphen && isAlphabetLetter(*beforeHyphen);
}

// Whether the digits at the offset may start a date, a telephone number, a clock time or a
// sequence: each joins its first digits to more digits by a separator or a blank ("2024-05-06",
// "555 123 4567", "9:00", "14h30", "1.2.3", "24/7"), or is a run of ten digits or more (a
// telephone number). Any other digits start an amount, looked for at once.
bool mayJoinMoreDigits(const ScannedText& text, std::size_t offset) {
    constexpr std::size_t longestAmountRun = 9;
    const DigitSpan lead = text.spanAt(offset, longestAmountRun + 1);
    if (lead.count > longestAmountRun) {
        return true;
    }
    const std::size_t end = lead.end;
    const Character joint = text.at(end);
    const bool joins = joint.scalar == U'-' || joint.scalar == U'/' || joint.scalar == U'.' ||
                       joint.scalar == U':' || joint.scalar == fullWidthColon ||
                       joint.scalar == U'h' || isAmountBlank(joint.scalar);
    return joins && text.hasDigitAt(end + joint.length);
}

// At a digit, the forms in the order the rules try them.
std::optional<NumberForm> formStartingWithDigitAt(const ScannedText& text, std::size_t offset) {
    const bool joins = mayJoinMoreDigits(text, offset);
    if (joins) {
        for (const auto formAtDigit : {&dateAt, &telephoneAt}) {
            if (auto form = formAtDigit(text, offset)) {
                return form;
            }
        }
    }
    if (auto opening = rangeOpeningAt(text, offset)) {
        return opening;
    }
    if (joins) {
        for (const auto formAtDigit : {&clockTimeAt, &sequenceAt}) {
            if (auto form = formAtDigit(text, offset)) {
                return form;
            }
        }
    }
    auto form = amountFormAt(text, offset);
    // A year before 年 opens a date, alone or at the end of a range ("2021-2025年").
    Amount* last = form ? std::get_if<Amount>(&form->value) : nullptr;
    if (auto* range = form ? std::get_if<Range>(&form->value) : nullptr) {
        last = &range->to;
    }
    if (last) {
        last->markedDate = markedDateAfter(text, *last, form->end);
    }
    return form;
}

// A raised whole number right after a letter or a digit, with no sign, currency or unit.
bool isPower(const Amount& amount, const ScannedText& text, std::size_t start, bool afterLetter) {
    const Quantity& quantity = amount.quantity;
    if (quantity.style != NumeralStyle::superscript || quantity.whole.empty() ||
        quantity.decimals || quantity.fraction || amount.sign != Sign::none || amount.currency ||
        amount.unit != Unit::none) {
        return false;
    }
    const auto before = text.before(start);
    return afterLetter || (before && digitValue(*before).has_value());
}

std::optional<NumberForm> formStartingAt(const ScannedText& text, std::size_t offset) {
    const char32_t scalar = text.scalarAt(offset);
    // No ideograph or kana is a digit, a sign or a look-alike number: Chinese and Japanese
    // prose is passed over at the cost of decoding it.
    if (isIdeographOrKana(scalar)) {
        return std::nullopt;
    }
    if (digitValue(scalar)) {
        return formStartingWithDigitAt(text, offset);
    }
    switch (scalar) {
        case U'(':
            return parenthesisedTelephoneAt(text, offset);
        case U'v':
        case U'V':
            return versionAt(text, offset);
        case U'\'':
        case rightSingleQuote:
            return elidedDecadeAt(text, offset);
        case U'+':
        case 0xFF0B:  // full-width plus
            if (auto telephone = telephoneAt(text, offset)) {
                return telephone;
            }
            return amountFormAt(text, offset);
        default:
            return amountFormAt(text, offset);
    }
}

}  // namespace number_scanner

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing) {
    if (offset >= text.size() || !mayStartForm(text[offset])) {
        return std::nullopt;
    }
    const ScannedText scanned(text, writing);
    auto form = number_scanner::formStartingAt(scanned, offset);
    if (form) {
        form->afterLetter = number_scanner::followsLetter(scanned, form->start);
        Amount* first = std::get_if<Amount>(&form->value);
        if (auto* range = std::get_if<Range>(&form->value)) {
            first = &range->from;
        }
        if (first) {
            first->power = number_scanner::isPower(*first, scanned, form->start, form->afterLetter);
        }
    }
    return form;
}

}  // namespace sonavex::Numbers
