#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

namespace sonavex::Numbers {

DigitRun ScannedText::runAt(std::size_t offset, std::size_t limit) const {
    // ASCII digits, the most frequent, are taken in one copy; digits of other scripts one by one.
    std::size_t end = offset;
    while (end < text_.size() && end - offset < limit && text_[end] >= '0' && text_[end] <= '9') {
        ++end;
    }
    DigitRun run{std::string(text_.substr(offset, end - offset)), end};
    const bool beyondASCII = end < text_.size() && static_cast<unsigned char>(text_[end]) >= 0x80;
    while (beyondASCII && run.digits.size() < limit) {
        const auto digit = digitAt(text_, run.end);
        if (!digit) {
            break;
        }
        run.digits += static_cast<char>('0' + digit->first);
        run.end += digit->second;
    }
    return run;
}

std::optional<DigitRun> ScannedText::exactRunAt(std::size_t offset, std::size_t count) const {
    DigitRun run = runAt(offset, count + 1);
    if (run.digits.size() != count) {
        return std::nullopt;
    }
    return run;
}

std::optional<DigitRun> ScannedText::shortRunAt(std::size_t offset, std::size_t most) const {
    DigitRun run = runAt(offset, most + 1);
    if (run.digits.empty() || run.digits.size() > most) {
        return std::nullopt;
    }
    return run;
}

std::size_t ScannedText::blankLengthAt(std::size_t offset) const {
    const Character character = at(offset);
    return isAmountBlank(character.scalar) ? character.length : 0;
}

bool ScannedText::endsWhole(std::size_t offset) const {
    if (hasDigitAt(offset)) {
        return false;
    }
    const Character next = at(offset);
    const bool joins = next.scalar == U'-' || next.scalar == U'/' || next.scalar == U'.' ||
                       next.scalar == U':' || next.scalar == fullWidthColon;
    return !(joins && hasDigitAt(offset + next.length));
}

}  // namespace sonavex::Numbers
