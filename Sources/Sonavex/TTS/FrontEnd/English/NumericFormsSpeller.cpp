#include "Sonavex/TTS/FrontEnd/English/NumericFormsSpeller.h"

#include <optional>
#include <string>
#include <variant>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"

namespace sonavex::EnglishTextNormalizer {

namespace numeric_forms_speller {
namespace {

using namespace Numbers;

bool isASCIIDigit(char byte) {
    return byte >= '0' && byte <= '9';
}

bool isASCIILetterOrDigit(char byte) {
    return isASCIIDigit(byte) || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool isNumberJoint(char byte) {
    return byte == '.' || byte == ',' || byte == ':';
}

// Nothing a number goes on with around the reading from `start` to `end`: no letter, digit, ".",
// "," or ":" before it, and no letter or digit, nor a joint and a digit, after it.
bool standsFree(std::string_view text, std::size_t start, std::size_t end) {
    if (start > 0 && (isASCIILetterOrDigit(text[start - 1]) || isNumberJoint(text[start - 1]))) {
        return false;
    }
    if (end >= text.size()) {
        return true;
    }
    if (isASCIILetterOrDigit(text[end])) {
        return false;
    }
    return !(isNumberJoint(text[end]) && end + 1 < text.size() && isASCIIDigit(text[end + 1]));
}

// The ending of a whole number the rewrites read with it: a decade's "s" after two or four
// digits, or the number's own ordinal ending in lower case.
bool readsEnding(const Amount& amount) {
    const std::string& whole = amount.quantity.whole;
    if (amount.suffix.empty()) {
        return !amount.elidedCentury;
    }
    if (amount.suffix == "s") {
        return !amount.quantity.decimals && (whole.size() == 2 || whole.size() == 4);
    }
    return !amount.quantity.decimals && !amount.elidedCentury &&
           amount.suffix == EnglishNumberWords::ordinalSuffix(whole);
}

// The amount as the rewrites read it, or none when they leave it as written.
std::optional<Amount> rewrittenAmount(const Amount& amount) {
    const Quantity& quantity = amount.quantity;
    if (amount.sign != Sign::none || amount.currency || amount.unit != Unit::none || amount.scale ||
        amount.romanNumeral || amount.power || quantity.whole.empty() || quantity.fraction ||
        quantity.grouped || quantity.style != NumeralStyle::plain || !readsEnding(amount)) {
        return std::nullopt;
    }
    Amount plain = amount;
    plain.unitSymbol.reset();
    plain.markedDate.reset();
    return plain;
}

// A clock time written with a colon, minutes and a meridiem, its hours from 1 to 12 with no
// leading zero ("3:30 pm", "11:00AM"; not "01:00 am").
bool isMeridiemTime(const ClockTime& time, std::string_view written) {
    const std::size_t colon = written.find_first_not_of("0123456789");
    return time.meridiem != Meridiem::none && !time.hourMark && !time.seconds &&
           colon != std::string_view::npos && written[colon] == ':' && written.front() != '0';
}

// The form as the rewrites read it, or none when they leave it as written.
std::optional<NumberForm> rewrittenForm(const NumberForm& form, std::string_view text) {
    const std::string_view written = text.substr(form.start, form.end - form.start);
    if (form.afterLetter || written.empty() ||
        !(isASCIIDigit(written.front()) || written.front() == '\'')) {
        return std::nullopt;
    }
    if (const auto* time = std::get_if<ClockTime>(&form.value)) {
        return isMeridiemTime(*time, written) ? std::optional(form) : std::nullopt;
    }
    const auto* amount = std::get_if<Amount>(&form.value);
    if (!amount) {
        return std::nullopt;
    }
    const auto plain = rewrittenAmount(*amount);
    if (!plain) {
        return std::nullopt;
    }
    NumberForm rewritten = form;
    rewritten.value = *plain;
    return rewritten;
}

}  // namespace
}  // namespace numeric_forms_speller

Numbers::NumberWriting NumericFormsSpeller::writing() const {
    return Numbers::englishNumberSpeller().writing();
}

bool NumericFormsSpeller::partsWordsFromLetters() const {
    return false;
}

Numbers::SpelledNumber NumericFormsSpeller::spell(const Numbers::NumberForm& form,
                                                  std::string_view text) const {
    using namespace numeric_forms_speller;
    if (const auto rewritten = rewrittenForm(form, text)) {
        Numbers::SpelledNumber spelled = Numbers::englishNumberSpeller().spell(*rewritten, text);
        if (standsFree(text, form.start, spelled.end)) {
            return spelled;
        }
    }
    return {std::string(text.substr(form.start, form.end - form.start)), form.end};
}

}  // namespace sonavex::EnglishTextNormalizer
