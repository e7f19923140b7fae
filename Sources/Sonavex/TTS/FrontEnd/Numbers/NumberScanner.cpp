#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"

#include <array>

#include "Platform/Text/ASCIICharacters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Sonavex/TTS/FrontEnd/Numbers/AmountInContext.h"
#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ArithmeticScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/BracketedWeekdays.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CalendarScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/CodeWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayRangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DigitGroupScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EraAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EraScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/HeartScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/KeyedCodeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LetteredTelephoneScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MonthNameDateScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NetworkAddressScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberAbbreviations.h"
#include "Sonavex/TTS/FrontEnd/Numbers/OutOfScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RangeScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"
#include "Sonavex/TTS/FrontEnd/Numbers/ScoreScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SequenceScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SlashDateScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/UnitSymbols.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h"

namespace sonavex::Numbers {

namespace number_scanner {
namespace {

constexpr char32_t rightSingleQuote = 0x2019;
constexpr char32_t fullWidthOpeningBracket = 0xFF08;

// Whether the few ASCII letters that end at the offset are a unit's symbol after a number, right
// after it or after one blank ("5 km", "9h"); a longer run of letters is a word.
bool endsUnitAfterNumber(std::string_view text, std::size_t end) {
    constexpr std::size_t longestSymbol = 4;
    const auto asciiLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    std::size_t at = end;
    while (at > 0 && end - at < longestSymbol && asciiLetter(text[at - 1])) {
        --at;
    }
    if (at == end || (at > 0 && asciiLetter(text[at - 1]))) {
        return false;
    }
    if (at > 0 && text[at - 1] == ' ') {
        --at;
    }
    return at > 0 && text[at - 1] >= '0' && text[at - 1] <= '9';
}

// A letter right before the start, or a hyphen after a word ("COVID-19"); not a hyphen after a
// unit's symbol that follows a number, which ends the first of two measures ("5 km-10 km",
// "9h-18h").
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
    const std::size_t hyphen = text.startBefore(start);
    const auto beforeHyphen = text.before(hyphen);
    return beforeHyphen && isAlphabetLetter(*beforeHyphen) &&
           !endsUnitAfterNumber(text.view(), hyphen);
}

// The most digits an amount's run is looked at for before the forms of more digits are.
constexpr std::size_t longestAmountRun = 9;

// Whether the digits of the lead may start a date, a telephone number, a clock time or a
// sequence: each joins its first digits to more digits by a separator or a blank ("2024-05-06",
// "555 123 4567", "9:00", "14h30", "1.2.3", "24/7"; the middle dots, the katakana one and the
// hyphenation point too, which part a date in a writing that names days by dotted numbers,
// "2019·2·10"), or is a run of ten digits or more (a telephone number). Any other digits start
// an amount, looked for at once.
bool mayJoinMoreDigits(const ScannedText& text, const DigitSpan& lead) {
    if (lead.count > longestAmountRun) {
        return true;
    }
    const std::size_t end = lead.end;
    const Character joint = text.at(end);
    const bool joins = joint.scalar == U'-' || joint.scalar == 0xFF0D /* full-width hyphen */ ||
                       joint.scalar == U'/' || joint.scalar == U'.' || joint.scalar == U':' ||
                       joint.scalar == fullWidthColon || joint.scalar == U'h' ||
                       isAmountBlank(joint.scalar) || joint.scalar == middleDot ||
                       joint.scalar == 0x30FB || joint.scalar == 0x2027;
    return joins && text.hasDigitAt(end + joint.length);
}

// Whether digits that end at the offset may be an hour with a meridiem or an hour mark after them
// ("9am", "9 p.m.", "17 h 30", "2h 15m"): a clock time with no digit joined to the hour's.
bool mayBeHour(const ScannedText& text, std::size_t end) {
    const std::size_t blank = text.blankLengthAt(end);
    const char32_t next = text.scalarAt(end + blank);
    if (next == U'h') {
        const std::size_t markEnd = text.after(end + blank);
        return blank > 0 || text.hasDigitAt(markEnd + text.blankLengthAt(markEnd));
    }
    return next == U'a' || next == U'A' || next == U'p' || next == U'P';
}

// Whether the bytes after the digits of the lead may join them to a second number as a part out
// of a whole or a score does: a slash, or letters of a unit before one ("10/20", "24h/24"), or a
// blank and one letter before one ("24 h/24"); a hyphen, a dash or a colon, after a blank or not
// ("1-2", "1 - 2", "2:2", "1–2", "2：1"). Of the bytes beyond ASCII only those that start the en
// dash, the full-width hyphen and colon or a blank may (0xC2, 0xE2, 0xEF); a longer run is looked
// at by the rules themselves.
bool mayStartPair(std::string_view text, const DigitSpan& lead) {
    const auto byteAt = [text](std::size_t at) { return at < text.size() ? text[at] : '\0'; };
    const auto joinsPair = [&byteAt](std::size_t at) {
        const auto byte = static_cast<unsigned char>(byteAt(at));
        return byte == '-' || byte == ':' || byte == 0xC2 || byte == 0xE2 || byte == 0xEF;
    };
    using platform::text::isASCIILetter;
    if (lead.count > longestAmountRun || joinsPair(lead.end)) {
        return true;
    }
    const char byte = byteAt(lead.end);
    return byte == '/' || isASCIILetter(byte) ||
           (byte == ' ' && (joinsPair(lead.end + 1) ||
                            (isASCIILetter(byteAt(lead.end + 1)) && byteAt(lead.end + 2) == '/')));
}

// The abbreviation of the word "number" of the writing's that stands right before the amount's
// digits, or one blank before them, after no letter or digit and not after a question's or an
// exclamation's mark ("Exhibit No. 41", «el n.º 5»; not "Really? No. 5 people came"), with the
// blank; empty where none does.
std::string_view numberAbbreviationBefore(const ScannedText& text, std::size_t start) {
    const NumberAbbreviations* abbreviations = text.writing().numberAbbreviations;
    if (abbreviations == nullptr) {
        return {};
    }
    const std::string_view view = text.view();
    const std::size_t end = start > 0 && view[start - 1] == ' ' ? start - 1 : start;
    const std::string_view before = view.substr(0, end);
    if (before.empty() || !abbreviations->endings[static_cast<unsigned char>(before.back())]) {
        return {};
    }
    for (const std::string_view written : abbreviations->written) {
        if (!before.ends_with(written)) {
            continue;
        }
        const std::size_t at = end - written.size();
        const auto previous = text.before(at);
        if (previous && (isAlphabetLetter(*previous) || digitValue(*previous))) {
            continue;
        }
        std::size_t mark = at;
        while (mark > 0 && view[mark - 1] == ' ') {
            --mark;
        }
        if (mark > 0 && (view[mark - 1] == '?' || view[mark - 1] == '!')) {
            continue;
        }
        return view.substr(at, start - at);
    }
    return {};
}

// At a digit, an amount, or numbers parted by the writing's middle dots that name a day or an
// event ("3·15"); a year before 年 opens a date, alone or at the end of a range ("2021-2025年");
// a year after an era's capital is one of that era, the form taking the capital ("H.30",
// "H27年").
// The form is the one value returned, so that it is not moved on its way out.
std::optional<NumberForm> amountFormFromDigitAt(const ScannedText& text, std::size_t offset) {
    auto form = amountFormAt(text, offset);
    if (auto name = form ? dayNameAt(text, *form) : std::nullopt) {
        form = std::move(name);
        return form;
    }
    if (auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr) {
        if (const auto year =
                text.writing().eras.empty() ? std::nullopt : eraYearOf(text, *form, *amount)) {
            amount->era = year->era;
            form->start = year->start;
            return form;
        }
        amount->numberAbbreviation = numberAbbreviationBefore(text, form->start);
        form->start -= amount->numberAbbreviation.size();
    }
    Amount* last = form ? std::get_if<Amount>(&form->value) : nullptr;
    if (auto* range = form ? std::get_if<Range>(&form->value) : nullptr) {
        last = &range->to;
    }
    if (last) {
        last->markedDate = markedDateAfter(text, *last, form->end);
    }
    return form;
}

// Whether a hyphen, a slash or a point stands right after the digits [offset, digitsEnd) or
// right before them.
bool separatorAround(std::string_view text, std::size_t offset, std::size_t digitsEnd) {
    const auto separatorAt = [text](std::size_t at) {
        return at < text.size() && (text[at] == '-' || text[at] == '/' || text[at] == '.');
    };
    return separatorAt(digitsEnd) || (offset > 0 && separatorAt(offset - 1));
}

// At a digit, the forms in the order the rules try them.
std::optional<NumberForm> formStartingWithDigitAt(const ScannedText& text, std::size_t offset,
                                                  ScanMemory& memory) {
    // A code a noun before it names is read group by group whatever its digits would make
    // without the noun ("取件码为5-1-2038" is no date). Most writings name none so: they are told
    // here, not in a call.
    const CodeWords* codeWords = text.writing().codeWords;
    if (codeWords != nullptr && offset > 0 &&
        codeWords->keyedCodeLastBytes[static_cast<unsigned char>(text.view()[offset - 1])]) {
        if (auto code = keyedCodeAt(text, offset)) {
            return code;
        }
    }
    const DigitSpan digits = text.spanAt(offset, longestAmountRun + 1);
    // Digits joined to letters by a separator: a date with its month's name ("05-Jan-2024",
    // "Jan-05-2024") or a telephone number spelt with letters ("1-800-CALL-NOW"). Each stands
    // only where a separator is right after the digits or right before them, which most numbers
    // lack.
    if (separatorAround(text.view(), offset, digits.end)) {
        for (const auto formAtDigit : {&monthNameDateAt, &letteredTelephoneAt}) {
            if (auto form = formAtDigit(text, offset)) {
                return form;
            }
        }
    }
    const bool joins = mayJoinMoreDigits(text, digits);
    // Two numbers that a part out of a whole or a score joins are looked for only where the bytes
    // after the first can join them.
    const bool pair = mayStartPair(text.view(), digits);
    if (joins) {
        if (auto date = text.writing().eras.empty() ? std::nullopt : eraDateAt(text, offset)) {
            return date;
        }
        if (auto date = dateAt(text, offset)) {
            return date;
        }
        // A day and month start with one or two digits and a slash, groups of four digits with
        // four and a hyphen: after plain ASCII digits the byte that ends them tells at once.
        const bool plainDigits = digits.end - offset == digits.count;
        const char afterDigits = digits.end < text.view().size() ? text.view()[digits.end] : '\0';
        if (!plainDigits || (digits.count <= 2 && afterDigits == '/')) {
            if (auto day = dayAndMonthAt(text, offset)) {
                return day;
            }
        }
        if (auto telephone = telephoneAt(text, offset, memory.lastTelephoneCandidate)) {
            return telephone;
        }
        if (digits.count == 4 && (!plainDigits || afterDigits == '-')) {
            if (auto groups = fourDigitGroupsAt(text, offset)) {
                return groups;
            }
        }
    }
    if (auto opening = rangeOpeningAt(text, offset)) {
        return opening;
    }
    if (auto ratio = pair ? ratioAt(text, offset) : std::nullopt) {
        return ratio;
    }
    if (joins) {
        if (auto time = clockTimeAt(text, offset)) {
            return time;
        }
        if (auto outOf = pair ? outOfAt(text, offset) : std::nullopt) {
            return outOf;
        }
        if (auto address = networkAddressAt(text, offset)) {
            return address;
        }
        if (auto sequence = sequenceAt(text, offset)) {
            return sequence;
        }
    } else {
        // A run of three digits or more alone is a telephone number where a word around it says
        // so ("Call 5551234", "拨打110").
        if (digits.count >= 3 && mayBeTelephoneRunAt(text, offset, digits.count)) {
            if (auto telephone = telephoneAt(text, offset, memory.lastTelephoneCandidate)) {
                return telephone;
            }
        }
        // An hour has three digits at most ("9am", "17 h 30"); after a fourth there is none.
        if (digits.count <= 3 && mayBeHour(text, digits.end)) {
            if (auto form = clockTimeAt(text, offset)) {
                return form;
            }
        }
        // A part out of a whole whose part carries its unit ("24h/24").
        if (auto outOf = pair ? outOfAt(text, offset) : std::nullopt) {
            return outOf;
        }
    }
    if (auto score = pair ? scoreAt(text, offset) : std::nullopt) {
        return score;
    }
    if (auto name = pair ? pairNamedByParticlesAt(text, offset) : std::nullopt) {
        return name;
    }
    return amountFormFromDigitAt(text, offset);
}

// A raised whole number right after a letter or a digit, with a raised sign or none, and no
// currency or unit ("x²", "10⁻¹⁹").
bool isPower(const Amount& amount, const ScannedText& text, std::size_t start, bool afterLetter) {
    const Quantity& quantity = amount.quantity;
    if (quantity.style != NumeralStyle::superscript || quantity.whole.empty() ||
        quantity.decimals || quantity.fraction || amount.sign == Sign::plusOrMinus ||
        amount.currency || amount.unit != Unit::none) {
        return false;
    }
    const auto before = text.before(start);
    return afterLetter || (before && digitValue(*before).has_value());
}

// Whether a sentence ends after a point at the offset: the text or its line ends there, or a
// capital or an opening mark of a new sentence stands after the blanks there («Nació en el 63
// a. C. Luego»; not «63 a. C. en Nola»).
bool endsSentenceAfterPoint(const ScannedText& text, std::size_t offset) {
    const std::size_t next = offset + text.blankLengthAt(offset);
    const Character after = text.at(next);
    if (next >= text.view().size() || isLineBreak(after.scalar)) {
        return true;
    }
    return next > offset &&
           (platform::text::hasUppercaseProperty(after.scalar) || after.scalar == 0xBF /* ¿ */ ||
            after.scalar == 0xA1 /* ¡ */ || after.scalar == 0xAB /* « */);
}

// Whether one of the writing's abbreviations of an era may start one blank after the offset, told
// from the bytes there (readEraAfter): after most numbers none does.
inline bool mayHaveEraAfter(std::string_view text, std::size_t end, const NumberWriting& writing) {
    return writing.eraAbbreviations != nullptr && end + 1 < text.size() && text[end] == ' ' &&
           writing.eraAbbreviations->firstBytes[static_cast<unsigned char>(text[end + 1])];
}

// The abbreviation of an era of the writing's after a year, one blank after it, with no letter or
// digit joined after it (Amount::eraAfter): after a whole number as written or a Roman numeral,
// with nothing else around it («63 a. C.», «siglo III a. C.», «14 apr. J.-C.»). Kept out of the
// scanner's look at every form: most writings have no such abbreviations.
[[gnu::noinline]] void readEraAfter(const ScannedText& text, Amount& amount, std::size_t end) {
    const EraAbbreviations* eras = text.writing().eraAbbreviations;
    const std::string_view view = text.view();
    const Quantity& quantity = amount.quantity;
    if (amount.sign != Sign::none || amount.currency || amount.unit != Unit::none ||
        amount.unitSymbol || amount.scale || amount.code || quantity.whole.empty() ||
        quantity.decimals || quantity.fraction || !amount.suffix.empty()) {
        return;
    }
    for (const EraAbbreviation& era : eras->abbreviations) {
        if (!view.substr(end + 1).starts_with(era.written)) {
            continue;
        }
        std::size_t taken = 1 + era.written.size();
        const char32_t after = text.scalarAt(end + taken);
        if (isAlphabetLetter(after) || digitValue(after)) {
            continue;
        }
        if (era.written.back() == '.' && endsSentenceAfterPoint(text, end + taken)) {
            --taken;
        }
        amount.eraAfter = &era;
        amount.eraWritten = view.substr(end, taken);
        return;
    }
}

// The amount a unit's symbol after the form would measure: an amount, or the second of a range
// whose first carries no currency ("5–10 km"); none after a letter ("A4 m").
Amount* measuredAmount(NumberForm& form) {
    if (form.afterLetter) {
        return nullptr;
    }
    if (auto* range = std::get_if<Range>(&form.value)) {
        return range->from.currency ? nullptr : &range->to;
    }
    return std::get_if<Amount>(&form.value);
}

// The last amount of an amount's or a range's form, which a rate's slash may follow; none after a
// letter ("A4/mo").
Amount* lastAmount(NumberForm& form) {
    if (form.afterLetter) {
        return nullptr;
    }
    if (auto* range = std::get_if<Range>(&form.value)) {
        return &range->to;
    }
    return std::get_if<Amount>(&form.value);
}

// A sign of arithmetic or of comparison, or the root sign, at which an expression may start.
bool isArithmeticSign(char32_t scalar) {
    switch (scalar) {
        case U'-':
        case U'=':
        case U'<':
        case U'>':
        case 0xB1:    // plus-minus sign
        case 0xD7:    // multiplication sign
        case 0xF7:    // division sign
        case 0x2212:  // minus sign
        case 0x221A:  // square root
        case 0x2260:  // not equal to
        case 0x2264:  // less-than or equal to
        case 0x2265:  // greater-than or equal to
        case 0x2266:  // less-than over equal to
        case 0x2267:  // greater-than over equal to
        case 0x2A7D:  // less-than or slanted equal to
        case 0x2A7E:  // greater-than or slanted equal to
        case 0xFF0D:  // full-width hyphen-minus
        case 0xFF1C:  // full-width less-than sign
        case 0xFF1D:  // full-width equals sign
        case 0xFF1E:  // full-width greater-than sign
            return true;
        default:
            return false;
    }
}

// Days of the week in brackets that name days wherever they stand, in a writing that reads them
// so ("(日・月)", "(土日祝)"); a day's letter alone is left to the speller, which reads it after a
// date ("3/4（火）").
std::optional<NumberForm> bracketedWeekdaysAt(const ScannedText& text, std::size_t offset) {
    if (!text.writing().readsBracketedWeekdays) {
        return std::nullopt;
    }
    auto weekday = bracketedWeekdayAt(text.view(), offset);
    if (!weekday || !namesDaysWherever(*weekday)) {
        return std::nullopt;
    }
    const std::size_t start = weekday->start;
    const std::size_t end = weekday->end;
    return formOf(start, end, std::move(*weekday));
}

// Whether a reader asks the scanner for a form at the byte.
bool askedAt(char byte, const NumberWriting& writing) {
    return formStartingBytesOf(writing)[static_cast<unsigned char>(byte)];
}

std::optional<NumberForm> formStartingAt(const ScannedText& text, std::size_t offset,
                                         ScanMemory& memory, std::size_t readUpTo) {
    if (memory.mayHoldWebAddress) {
        if (auto address = webAddressAt(text, offset, readUpTo, formStartingBytesOf(text.writing()),
                                        memory.webAddressRun)) {
            return address;
        }
    }
    if (isMarkWithNoDigitAfter(text, offset)) {
        return std::nullopt;
    }
    const char32_t scalar = text.scalarAt(offset);
    // No ideograph or kana is a digit, a sign or a look-alike number: Chinese and Japanese
    // prose is passed over at the cost of decoding it.
    if (isIdeographOrKana(scalar)) {
        return std::nullopt;
    }
    if (digitValue(scalar)) {
        return formStartingWithDigitAt(text, offset, memory);
    }
    switch (scalar) {
        case U'(':
            if (auto days = bracketedWeekdaysAt(text, offset)) {
                return days;
            }
            return parenthesisedTelephoneAt(text, offset);
        case fullWidthOpeningBracket:
            return bracketedWeekdaysAt(text, offset);
        case U'x':
            return romanNumeralAt(text, offset);
        case U'v':
        case U'V':
            if (auto version = versionAt(text, offset)) {
                return version;
            }
            return romanNumeralAt(text, offset);
        case U'I':
        case U'X':
        case U'L':
            return romanNumeralAt(text, offset);
        case U'\'':
        case rightSingleQuote:
            return elidedCenturyAt(text, offset);
        case U'+':
        case 0xFF0B:  // full-width plus
            if (auto zone = zoneOffsetAt(text, offset)) {
                return zone;
            }
            if (auto telephone = telephoneAt(text, offset, memory.lastTelephoneCandidate)) {
                return telephone;
            }
            if (auto expression = expressionAt(text, offset)) {
                return expression;
            }
            return amountFormAt(text, offset);
        default:
            if (scalar == U'-' || scalar == 0x2013 /* en dash */) {
                if (auto days = dayRangeAt(text, offset)) {
                    return days;
                }
            }
            if (isMinusLike(scalar)) {
                if (auto zone = zoneOffsetAt(text, offset)) {
                    return zone;
                }
            }
            if (isArithmeticSign(scalar)) {
                if (auto expression = expressionAt(text, offset)) {
                    return expression;
                }
            }
            // A less-than sign and a three that compare nothing are a heart ("I <3 you").
            if (scalar == U'<') {
                return heartAt(text, offset);
            }
            return amountFormAt(text, offset);
    }
}

}  // namespace
}  // namespace number_scanner

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing) {
    ScanMemory memory;
    return formAt(text, offset, writing, memory, 0);
}

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, std::size_t readUpTo) {
    ScanMemory memory;
    return formAt(text, offset, writing, memory, readUpTo);
}

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, ScanMemory& memory) {
    return formAt(text, offset, writing, memory, 0);
}

std::optional<NumberForm> formAt(std::string_view text, std::size_t offset,
                                 const NumberWriting& writing, ScanMemory& memory,
                                 std::size_t readUpTo) {
    const ScannedText scanned(text, writing);
    // The form is the one value returned, so that it is not moved on its way out.
    auto form = offset < text.size() && number_scanner::askedAt(text[offset], writing)
                    ? number_scanner::formStartingAt(scanned, offset, memory, readUpTo)
                    : std::nullopt;
    if (form) {
        form->afterLetter = number_scanner::followsLetter(scanned, form->start);
        Amount* first = std::get_if<Amount>(&form->value);
        if (auto* range = std::get_if<Range>(&form->value)) {
            first = &range->from;
        }
        if (first) {
            first->power = number_scanner::isPower(*first, scanned, form->start, form->afterLetter);
        }
        if (Amount* last = number_scanner::measuredAmount(*form)) {
            last->unitSymbol = unitSymbolAfter(scanned, *last, form->start, form->end);
        }
        if (auto* amount = std::get_if<Amount>(&form->value);
            amount != nullptr && number_scanner::mayHaveEraAfter(text, form->end, writing)) {
            number_scanner::readEraAfter(scanned, *amount, form->end);
        }
        readWordsAroundAmounts(scanned, *form);
        if (Amount* last = number_scanner::lastAmount(*form)) {
            const std::size_t end =
                form->end + (last->unitSymbol ? last->unitSymbol->written.size() : 0);
            last->rate = rateAfter(scanned, *last, end);
        }
        if (auto expression = expressionFrom(scanned, *form)) {
            form = std::move(expression);
        }
    }
    return form;
}

}  // namespace sonavex::Numbers
