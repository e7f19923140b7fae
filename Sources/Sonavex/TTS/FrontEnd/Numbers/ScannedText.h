#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The text as the number scanner walks it, with the language's writing: characters and runs of
// digits at byte offsets, read without copying the text. The combining marks a character
// carries belong to it (isCombiningMark): `at` counts them in its length, a digit's with it,
// `after` steps past them, and `before` and `startBefore` look past them, so that a
// struck-through or underlined number, separators and all, reads as if unmarked.
// Shared by the scanner's parts (dates and times, telephone numbers, sequences, amounts), made
// for one scan: any thread, one at a time (it keeps the character it decoded last and the two
// runs of digits it counted last).
namespace sonavex::Numbers {

// A run of decimal digits: its digits in ASCII and where it ends.
struct DigitRun {
    std::string digits;
    std::size_t end = 0;
};

// A run of decimal digits looked at without copying them: how many, and where it ends.
struct DigitSpan {
    std::size_t count = 0;
    std::size_t end = 0;
};

class ScannedText {
  public:
    // The writing is kept by reference, not copied for each form looked for: it outlives the
    // scan.
    ScannedText(std::string_view text, const NumberWriting& writing)
        : text_(text), writing_(&writing) {}

    std::string_view view() const { return text_; }
    const NumberWriting& writing() const { return *writing_; }

    // The character at the offset, its length with the marks it carries. An ASCII character
    // with no mark's first byte after it, the most frequent, is answered inline; the rest by a
    // call, so that every rule that asks stays small.
    Character at(std::size_t offset) const {
        if (offset + 1 < text_.size() && static_cast<unsigned char>(text_[offset]) < 0x80 &&
            static_cast<unsigned char>(text_[offset + 1]) < 0xCC) {
            return {static_cast<unsigned char>(text_[offset]), 1};
        }
        return decodedAt(offset);
    }
    char32_t scalarAt(std::size_t offset) const { return characterAt(text_, offset).scalar; }
    // Where the character at the offset ends, past the marks it carries: the one step past a
    // separator, so that its marks are counted once wherever it is stepped over.
    std::size_t after(std::size_t offset) const { return offset + at(offset).length; }
    // The character before the offset, past the marks it carries. No mark is ASCII: an ASCII
    // byte before the offset, the most frequent, is the character, answered inline.
    [[gnu::always_inline]] std::optional<char32_t> before(std::size_t offset) const {
        if (offset > 0 && offset <= text_.size() &&
            static_cast<unsigned char>(text_[offset - 1]) < 0x80) {
            return static_cast<char32_t>(text_[offset - 1]);
        }
        return characterBeforeMarks(text_, offset);
    }
    // Where the character before the offset starts, past the marks it carries (offset > 0).
    std::size_t startBefore(std::size_t offset) const {
        if (offset <= text_.size() && static_cast<unsigned char>(text_[offset - 1]) < 0x80) {
            return offset - 1;
        }
        return startBeforeMarks(text_, offset);
    }
    // An ASCII byte, nearly every byte asked, is answered inline; a digit of another script by a
    // call.
    bool hasDigitAt(std::size_t offset) const {
        if (offset < text_.size() && static_cast<unsigned char>(text_[offset]) < 0x80) {
            return text_[offset] >= '0' && text_[offset] <= '9';
        }
        return hasDigitBeyondASCIIAt(offset);
    }

    // The digits from the offset, at most `limit` of them.
    DigitRun runAt(std::size_t offset, std::size_t limit = std::string::npos) const;
    // The same run, counted only: a form's shape is checked before its digits are copied. The
    // rules count the digits at a number's start one after another, each to its own limit: the
    // whole run counted last is kept, and a count within it is answered from it, inline; the
    // one counted before it is kept too, and answered by a call.
    DigitSpan spanAt(std::size_t offset, std::size_t limit = std::string::npos) const {
        if (offset == spanOffset_ && span_.count <= limit) {
            return span_;
        }
        return countedSpanAt(offset, limit);
    }
    // Exactly `count` digits from the offset with no digit after them.
    std::optional<DigitRun> exactRunAt(std::size_t offset, std::size_t count) const;
    // One to `most` digits from the offset with no digit after them.
    std::optional<DigitRun> shortRunAt(std::size_t offset, std::size_t most) const;

    // The length of the amount blank at the offset; 0 for anything else. Only the space among
    // ASCII is one, and beyond it only characters whose first byte is 0xC2 or 0xE2 (U+00A0,
    // U+2007, U+2009, U+202F): an ideograph or a kana after a number is told at once.
    std::size_t blankLengthAt(std::size_t offset) const {
        if (offset < text_.size()) {
            const auto lead = static_cast<unsigned char>(text_[offset]);
            if (lead < 0x80) {
                return lead == ' ' ? 1 + combiningMarksLength(text_, offset + 1) : 0;
            }
            if (lead != 0xC2 && lead != 0xE2) {
                return 0;
            }
        }
        return blankLengthBeyondASCIIAt(offset);
    }

    // Whether a date, time or telephone number ending at the offset is whole: no digit after
    // it, and no separator ("-", "/", ".", ":") with a digit after it.
    bool endsWhole(std::size_t offset) const;

    // Whether the scalar is the language's decimal mark.
    bool isDecimalMark(char32_t scalar) const {
        return writing_->decimalMark == DecimalMark::point ? scalar == U'.' : scalar == U',';
    }

  private:
    // What at(), blankLengthAt() and hasDigitAt() answer where the text holds more than ASCII.
    Character decodedAt(std::size_t offset) const;
    std::size_t blankLengthBeyondASCIIAt(std::size_t offset) const;
    bool hasDigitBeyondASCIIAt(std::size_t offset) const;
    // What spanAt() counts where it has not counted the run already.
    DigitSpan countedSpanAt(std::size_t offset, std::size_t limit) const;
    // The count of a run from `offset` that `span` has counted so far, gone on past its ASCII
    // digits.
    DigitSpan countedSpanFrom(DigitSpan span, std::size_t offset, std::size_t limit) const;
    // A run counted whole, one that ended before the limit, is kept for the next count, and the
    // one kept before it is kept behind it.
    void keepSpan(const DigitSpan& span, std::size_t offset, std::size_t limit) const {
        if (span.count < limit) {
            previousSpanOffset_ = spanOffset_;
            previousSpan_ = span_;
            spanOffset_ = offset;
            span_ = span;
        }
    }

    std::string_view text_;
    const NumberWriting* writing_;
    // The character decoded last and where it starts: the rules after a number ask for the one
    // after it in turn, a sign, a unit, a range's dash, and in Chinese and Japanese text that is
    // an ideograph or a kana each time. A text scanned is one number's, on one thread.
    mutable std::size_t decodedOffset_ = std::string_view::npos;
    mutable Character decoded_{};
    // The whole run of digits counted last and where it starts: the digits of one number are
    // counted by the rules for a date, a fraction and an amount in turn.
    mutable std::size_t spanOffset_ = std::string_view::npos;
    mutable DigitSpan span_{};
    // The whole run kept before it: a rule counts a number's first digits and then those after a
    // separator, and the next rule counts them both again.
    mutable std::size_t previousSpanOffset_ = std::string_view::npos;
    mutable DigitSpan previousSpan_{};
};

inline constexpr char32_t fullWidthColon = 0xFF1A;

// The marks that join digits into a date, a time or a code ("-", "/", ".", ":", "："), and so a
// number to the digits on their other side ("1-2-3", "12:30-45").
inline bool isJoint(char32_t scalar) {
    return scalar == U'-' || scalar == U'/' || scalar == U'.' || scalar == U':' ||
           scalar == fullWidthColon;
}

// A decimal digit of any script; a letter of an alphabet or such a digit.
inline bool isAnyDigit(char32_t scalar) {
    return digitValue(scalar).has_value();
}
inline bool isLetterOrAnyDigit(char32_t scalar) {
    return isAlphabetLetter(scalar) || isAnyDigit(scalar);
}

// What joins a form, a number or numbers written together, to the text on one side of it, so
// that it is part of more and not the form alone: a character right beside it (a letter, a
// digit), or a mark with a character beyond it ("A1-2", "1-2-3"). Forms differ in what joins
// them: each scanner that reads one says so with its own.
struct Joining {
    // A character that joins by standing right beside the form; none when null.
    bool (*beside)(char32_t) = nullptr;
    // A mark right beside the form that joins it where a character `beyond` stands past the mark;
    // none when null.
    bool (*mark)(char32_t) = nullptr;
    bool (*beyond)(char32_t) = nullptr;
};

// Whether the form from `start` to `end` stands alone: nothing of `before` joins it before its
// start, nothing of `after` after its end. Characters are looked at past the marks they carry.
bool standsAlone(const ScannedText& text, std::size_t start, std::size_t end, const Joining& before,
                 const Joining& after);

// A form of the value over the span.
template <typename Value>
NumberForm formOf(std::size_t start, std::size_t end, Value&& value) {
    return NumberForm{.start = start, .end = end, .value = std::forward<Value>(value)};
}

}  // namespace sonavex::Numbers
