#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The text as the number scanner walks it, with the language's writing: characters and runs of
// digits at byte offsets, read without copying the text. Shared by the scanner's parts (dates
// and times, telephone numbers, sequences, amounts); pure, any thread.
namespace sonavex::Numbers {

// A run of decimal digits: its digits in ASCII and where it ends.
struct DigitRun {
    std::string digits;
    std::size_t end = 0;
};

class ScannedText {
  public:
    ScannedText(std::string_view text, const NumberWriting& writing)
        : text_(text), writing_(writing) {}

    std::string_view view() const { return text_; }
    const NumberWriting& writing() const { return writing_; }

    Character at(std::size_t offset) const { return characterAt(text_, offset); }
    char32_t scalarAt(std::size_t offset) const { return characterAt(text_, offset).scalar; }
    std::optional<char32_t> before(std::size_t offset) const {
        return characterBefore(text_, offset);
    }
    bool hasDigitAt(std::size_t offset) const { return digitAt(text_, offset).has_value(); }

    // The digits from the offset, at most `limit` of them.
    DigitRun runAt(std::size_t offset, std::size_t limit = std::string::npos) const;
    // Where the digits from the offset end, walked without copying them.
    std::size_t runEndAt(std::size_t offset) const;
    // Exactly `count` digits from the offset with no digit after them.
    std::optional<DigitRun> exactRunAt(std::size_t offset, std::size_t count) const;
    // One to `most` digits from the offset with no digit after them.
    std::optional<DigitRun> shortRunAt(std::size_t offset, std::size_t most) const;

    // The length of the amount blank at the offset; 0 for anything else.
    std::size_t blankLengthAt(std::size_t offset) const;

    // Whether a date, time or telephone number ending at the offset is whole: no digit after
    // it, and no separator ("-", "/", ".", ":") with a digit after it.
    bool endsWhole(std::size_t offset) const;

    // Whether the scalar is the language's decimal mark.
    bool isDecimalMark(char32_t scalar) const {
        return writing_.decimalMark == DecimalMark::point ? scalar == U'.' : scalar == U',';
    }

  private:
    std::string_view text_;
    NumberWriting writing_;
};

inline constexpr char32_t fullWidthColon = 0xFF1A;

// A form of the value over the span.
template <typename Value>
NumberForm formOf(std::size_t start, std::size_t end, Value value) {
    NumberForm form;
    form.start = start;
    form.end = end;
    form.value = std::move(value);
    return form;
}

}  // namespace sonavex::Numbers
