#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

namespace sonavex::Numbers {

Character ScannedText::decodedAt(std::size_t offset) const {
    if (offset != decodedOffset_) {
        decoded_ = characterAt(text_, offset);
        decoded_.length += combiningMarksLength(text_, offset + decoded_.length);
        decodedOffset_ = offset;
    }
    return decoded_;
}

std::size_t ScannedText::blankLengthBeyondASCIIAt(std::size_t offset) const {
    const Character character = at(offset);
    return isAmountBlank(character.scalar) ? character.length : 0;
}

DigitRun ScannedText::runAt(std::size_t offset, std::size_t limit) const {
    const DigitSpan span = spanAt(offset, limit);
    // ASCII digits, the most frequent, are taken in one copy; digits of other scripts one by one.
    if (span.end - offset == span.count) {
        return {std::string(text_.substr(offset, span.count)), span.end};
    }
    DigitRun run{{}, span.end};
    run.digits.reserve(span.count);
    for (std::size_t at = offset; at < span.end;) {
        const auto digit = digitAt(text_, at);
        run.digits += static_cast<char>('0' + digit->first);
        at += digit->second;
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
