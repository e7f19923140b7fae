#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

namespace sonavex::Numbers {

DigitRun ScannedText::runAt(std::size_t offset, std::size_t limit) const {
    // ASCII digits, nearly every run, are copied in one piece into room made for them; digits of
    // other scripts after them one by one.
    std::size_t ascii = offset;
    while (ascii < text_.size() && ascii - offset < limit && text_[ascii] >= '0' &&
           text_[ascii] <= '9') {
        ++ascii;
    }
    DigitRun run{.digits = std::string(text_.substr(offset, ascii - offset)), .end = ascii};
    while (run.digits.size() < limit) {
        const auto digit = digitAt(text_, run.end);
        if (!digit) {
            break;
        }
        run.digits += static_cast<char>('0' + digit->first);
        run.end += digit->second;
    }
    return run;
}

std::size_t ScannedText::runEndAt(std::size_t offset) const {
    std::size_t end = offset;
    while (const auto digit = digitAt(text_, end)) {
        end += digit->second;
    }
    return end;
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
