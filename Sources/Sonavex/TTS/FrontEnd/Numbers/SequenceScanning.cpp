#include "Sonavex/TTS/FrontEnd/Numbers/SequenceScanning.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Text/GeneralCategory.h"
#include "Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h"
#include "Sonavex/TTS/FrontEnd/Numbers/DayNameWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FractionInContext.h"
#include "Sonavex/TTS/FrontEnd/Numbers/PairWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/WordAfterNumber.h"

namespace sonavex::Numbers {

namespace sequence_scanning {
namespace {

// Numbers parted by one separator, each at least one digit: the parts and where they end.
std::pair<std::vector<std::string>, std::size_t> partsAt(const ScannedText& text,
                                                         std::size_t offset, char32_t separator) {
    std::vector<std::string> parts;
    DigitRun run = text.runAt(offset);
    parts.push_back(std::move(run.digits));
    std::size_t end = run.end;
    while (text.scalarAt(end) == separator && text.hasDigitAt(text.after(end))) {
        run = text.runAt(text.after(end));
        parts.push_back(std::move(run.digits));
        end = run.end;
    }
    return {std::move(parts), end};
}

// Whether the numbers from the offset are thousands parted by the separator: one to three
// digits not led by 0, then groups of exactly three. Walked without keeping the groups, since a
// long grouped number is read whole as one amount.
bool groupsThousandsAt(const ScannedText& text, std::size_t offset, char32_t separator) {
    const DigitSpan first = text.spanAt(offset, 4);
    if (first.count == 0 || first.count > 3 || digitAt(text.view(), offset)->first == 0) {
        return false;
    }
    std::size_t end = first.end;
    while (text.scalarAt(end) == separator && text.hasDigitAt(text.after(end))) {
        const DigitSpan group = text.spanAt(text.after(end), 4);
        if (group.count != 3) {
            return false;
        }
        end = group.end;
    }
    return true;
}

// The sequence's form, with the sign of a unit after it as an amount takes one ("1.5.5%").
NumberForm sequenceForm(const ScannedText& text, std::size_t start, std::size_t end,
                        NumberSequence sequence) {
    if (const auto unit = unitSignAfter(text, end)) {
        sequence.unit = unit->unit;
        end = unit->end;
    }
    return formOf(start, end, std::move(sequence));
}

// Whether a noun that makes two numbers a name stands right after the offset, past the blanks on
// its line: a whole word of letters, or the start of words written without blanks
// ("7-11便利店").
bool namingNounAfter(const ScannedText& text, std::size_t end) {
    const auto nouns = text.writing().pairWords->namingNouns;
    const WordAfterNumber after = wordAfterNumber(text.view(), end);
    if (after.kind == WordAfterNumber::Kind::word) {
        return listsWord(nouns, after.word);
    }
    return after.kind == WordAfterNumber::Kind::other &&
           unspacedWordAt(text.view(), after.start, nouns, {}).has_value();
}

// Whether the pair from the offset to `end` is a place one buys at: a verb of buying right after
// it, and a word of going or being somewhere right before it where the writing lists any
// ("去7-11买水", "7-11で買った").
bool boughtAt(const ScannedText& text, std::size_t offset, std::size_t end) {
    const PairWords& words = *text.writing().pairWords;
    const std::string_view before = text.view().substr(0, offset);
    return unspacedWordAt(text.view(), end, words.buyingWordsAfter, {}).has_value() &&
           (words.placeWordsBefore.empty() ||
            std::ranges::any_of(words.placeWordsBefore, [before](std::string_view word) {
                return before.ends_with(word);
            }));
}

// The second of two numbers joined by the hyphen after the first, which starts at the offset,
// where the pair stands alone: no letter before them and no digits joined to them on either side.
std::optional<DigitRun> secondOfPairAlone(const ScannedText& text, std::size_t offset,
                                          std::size_t hyphen) {
    const auto before = text.before(offset);
    if (before &&
        (isAlphabetLetter(*before) || *before == U'-' || *before == U'/' || *before == U'.')) {
        return std::nullopt;
    }
    DigitRun second = text.runAt(text.after(hyphen));
    const Character after = text.at(second.end);
    if ((after.scalar == U'-' || after.scalar == U'/' || after.scalar == U'.') &&
        text.hasDigitAt(second.end + after.length)) {
        return std::nullopt;
    }
    return second;
}

// The name the pair from the offset to the second number is: its two numbers and the hyphen.
NumberForm namedPair(const ScannedText& text, std::size_t offset, DigitRun second) {
    return formOf(offset, second.end,
                  NumberSequence{.parts = {text.runAt(offset).digits, std::move(second.digits)},
                                 .separator = '-'});
}

// Two numbers joined by a hyphen before a noun that makes them a name, or where the words around
// them make them a place one buys at, alone (secondOfPairAlone).
std::optional<NumberForm> namedPairAt(const ScannedText& text, std::size_t offset,
                                      std::size_t hyphen) {
    const PairWords* words = text.writing().pairWords;
    if (words == nullptr || (words->namingNouns.empty() && words->buyingWordsAfter.empty())) {
        return std::nullopt;
    }
    auto second = secondOfPairAlone(text, offset, hyphen);
    if (!second || (!namingNounAfter(text, second->end) && !boughtAt(text, offset, second->end))) {
        return std::nullopt;
    }
    return namedPair(text, offset, std::move(*second));
}

// Whether the pair at the offset follows one of the writing's words that make it a noun, or opens
// its clause where the writing's pairs that do so are nouns: the text's start, a line's, or
// punctuation or a blank before it.
bool nounFrameBefore(const ScannedText& text, std::size_t offset, const PairWords& words) {
    const std::string_view before = text.view().substr(0, offset);
    if (std::ranges::any_of(words.nounWordsBefore,
                            [before](std::string_view word) { return before.ends_with(word); })) {
        return true;
    }
    const auto previous = text.before(offset);
    return words.nounOpensClause &&
           (!previous || isBlankBesideNumber(*previous) || isLineBreak(*previous) ||
            platform::text::isPunctuation(*previous));
}

// The length of one of the writing's marks that part the numbers of a day's name at the offset;
// 0 for anything else.
std::size_t nameMarkLengthAt(const ScannedText& text, std::size_t offset) {
    const PairWords* pairs = text.writing().pairWords;
    if (pairs == nullptr) {
        return 0;
    }
    const std::string_view rest = text.view().substr(offset);
    for (const std::string_view mark : pairs->nameMarks) {
        if (rest.starts_with(mark)) {
            return mark.size();
        }
    }
    return 0;
}

// Whether a day of the named day's kind stands beside it, joined to it by one of the joining
// words: after it ("618和双十一") or before it ("双十一、618").
bool joinedToCompanion(std::string_view before, std::string_view after, const NamedDay& day,
                       std::span<const std::string_view> joining) {
    return std::ranges::any_of(joining, [&](std::string_view join) {
        const std::string_view beforeJoin = before.ends_with(join)
                                                ? before.substr(0, before.size() - join.size())
                                                : std::string_view();
        const std::string_view afterJoin =
            after.starts_with(join) ? after.substr(join.size()) : std::string_view();
        return std::ranges::any_of(day.companions, [&](std::string_view companion) {
            return (!afterJoin.empty() && afterJoin.starts_with(companion)) ||
                   (!beforeJoin.empty() && beforeJoin.ends_with(companion));
        });
    });
}

// Whether the plain whole number of the form is one the writing names a day by, with a word
// right beside it that makes it the name, and no letter before it ("A618"): one of its words
// after it, or one before it where no word after it counts it ("京东618家门店").
bool namesDay(const ScannedText& text, const NumberForm& form, std::string_view digits) {
    const DayNameWords* names = text.writing().dayNames;
    if (names == nullptr) {
        return false;
    }
    const auto day = std::ranges::find(names->days, digits, &NamedDay::digits);
    if (day == names->days.end()) {
        return false;
    }
    const auto letterBefore = text.before(form.start);
    if (letterBefore && isAlphabetLetter(*letterBefore)) {
        return false;
    }
    const std::string_view after = withoutLeadingBlanks(text.view().substr(form.end));
    const std::string_view before = withoutEndingBlanks(text.view().substr(0, form.start));
    if (std::ranges::any_of(day->after,
                            [after](std::string_view word) { return after.starts_with(word); }) ||
        joinedToCompanion(before, after, *day, names->joining)) {
        return true;
    }
    return std::ranges::any_of(
               day->before, [before](std::string_view word) { return before.ends_with(word); }) &&
           !(names->countedBy != nullptr && names->countedBy(after));
}

// Whether a word of the writing's that names a version stands right before the offset, past one
// blank ("version 4.2", «versión 4.2»): the byte before the blank is told first, as most decimals
// follow no such word.
bool followsVersionWord(const ScannedText& text, std::size_t offset) {
    const PairWords* words = text.writing().pairWords;
    const std::string_view view = text.view();
    if (words == nullptr || offset < 2 || view[offset - 1] != ' ' ||
        std::ranges::none_of(words->versionWords, [last = view[offset - 2]](std::string_view word) {
            return word.back() == last;
        })) {
        return false;
    }
    return listsWord(words->versionWords, letterWordBefore(text.view(), offset).word);
}

}  // namespace
}  // namespace sequence_scanning

std::optional<NumberForm> dayNameAt(const ScannedText& text, const NumberForm& amountForm) {
    using namespace sequence_scanning;
    // Most writings name no day by its number and part no numbers by a mark: their amounts are
    // passed at once.
    const NumberWriting& writing = text.writing();
    const auto* amount = std::get_if<Amount>(&amountForm.value);
    if ((writing.dayNames == nullptr &&
         (writing.pairWords == nullptr || writing.pairWords->nameMarks.empty())) ||
        amount == nullptr || !isPlainWhole(*amount) || amount->scale || !amount->suffix.empty()) {
        return std::nullopt;
    }
    std::size_t mark = nameMarkLengthAt(text, amountForm.end);
    const bool dotted = mark > 0 && text.hasDigitAt(amountForm.end + mark);
    if (!(dotted || namesDay(text, amountForm, amount->quantity.whole))) {
        return std::nullopt;
    }
    NumberSequence name{.parts = {amount->quantity.whole}, .separator = middleDot};
    std::size_t end = amountForm.end;
    for (; mark > 0 && text.hasDigitAt(end + mark); mark = nameMarkLengthAt(text, end)) {
        DigitRun run = text.runAt(end + mark);
        name.parts.push_back(std::move(run.digits));
        end = run.end;
    }
    return formOf(amountForm.start, end, std::move(name));
}

std::optional<NumberForm> pairNamedByParticlesAt(const ScannedText& text, std::size_t offset) {
    using namespace sequence_scanning;
    const PairWords* words = text.writing().pairWords;
    if (words == nullptr || words->nounParticlesAfter.empty()) {
        return std::nullopt;
    }
    const DigitSpan first = text.spanAt(offset);
    if (text.scalarAt(first.end) != U'-' || !text.hasDigitAt(text.after(first.end))) {
        return std::nullopt;
    }
    auto second = secondOfPairAlone(text, offset, first.end);
    const std::string_view after = second ? text.view().substr(second->end) : std::string_view();
    if (!second || !nounFrameBefore(text, offset, *words) ||
        std::ranges::none_of(words->nounParticlesAfter, [after](std::string_view particle) {
            return after.starts_with(particle);
        })) {
        return std::nullopt;
    }
    return namedPair(text, offset, std::move(*second));
}

std::optional<NumberForm> sequenceAt(const ScannedText& text, std::size_t offset) {
    const DigitSpan lead = text.spanAt(offset);
    const char32_t separator = text.scalarAt(lead.end);
    if (separator == U'-' && text.hasDigitAt(text.after(lead.end))) {
        return sequence_scanning::namedPairAt(text, offset, lead.end);
    }
    if ((separator != U'.' && separator != U'/') || !text.hasDigitAt(text.after(lead.end))) {
        return std::nullopt;
    }
    if (separator == U'.') {
        // Points join three numbers or more, or two after a word that names a version where no
        // hyphen and a revision follow them ("version 4.0-1" reads its numbers apart), and none
        // that group thousands.
        const DigitSpan second = text.spanAt(text.after(lead.end));
        const char32_t next = text.scalarAt(second.end);
        const bool third = next == U'.' && text.hasDigitAt(text.after(second.end));
        const bool revision = next == U'-' && text.hasDigitAt(text.after(second.end));
        if ((!third && (revision || !sequence_scanning::followsVersionWord(text, offset))) ||
            sequence_scanning::groupsThousandsAt(text, offset, separator)) {
            return std::nullopt;
        }
    } else if (writtenFractionAt(text, offset)) {
        return std::nullopt;
    }
    auto [parts, end] = sequence_scanning::partsAt(text, offset, separator);
    if (text.hasDigitAt(end)) {
        return std::nullopt;
    }
    const bool reference =
        separator == U'/' && parts.size() == 2 && namesReference(parts[0], parts[1]);
    return sequence_scanning::sequenceForm(
        text, offset, end,
        NumberSequence{.parts = std::move(parts), .separator = separator, .reference = reference});
}

std::optional<NumberForm> versionAt(const ScannedText& text, std::size_t offset) {
    const auto before = text.before(offset);
    if ((before && (isAlphabetLetter(*before) || digitValue(*before))) ||
        !text.hasDigitAt(offset + 1)) {
        return std::nullopt;
    }
    auto [parts, end] = sequence_scanning::partsAt(text, offset + 1, U'.');
    if (parts.size() < 2 || text.hasDigitAt(end)) {
        return std::nullopt;
    }
    return sequence_scanning::sequenceForm(
        text, offset, end,
        NumberSequence{.parts = std::move(parts), .separator = '.', .versionMark = true});
}

}  // namespace sonavex::Numbers
