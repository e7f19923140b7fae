/*
 * Decodes characters and counts digit runs where the inline ASCII paths of ScannedText do not
 * suffice, and judges whether a form is joined to the text around it. Runs are counted first and
 * copied only when wanted: exactRunAt and shortRunAt rest on runAt, which rests on spanAt. The
 * const methods write to the mutable caches, so even reading one object from two threads at once
 * is a data race.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/ScannedText.h"

#include <utility>

namespace sonavex::Numbers {

Character ScannedText::decodedAt(std::size_t offset) const {
    if (offset != decodedOffset_) {
        decoded_ = characterAt(text_, offset);
        // The marks are added to the length here so that after() lands beyond them.
        decoded_.length += combiningMarksLength(text_, offset + decoded_.length);
        decodedOffset_ = offset;
    }
    return decoded_;
}

std::size_t ScannedText::blankLengthBeyondASCIIAt(std::size_t offset) const {
    const Character character = at(offset);
    return isAmountBlank(character.scalar) ? character.length : 0;
}

bool ScannedText::hasDigitBeyondASCIIAt(std::size_t offset) const {
    return digitAt(text_, offset).has_value();
}

DigitSpan ScannedText::countedSpanAt(std::size_t offset, std::size_t limit) const {
    // The run kept before the last one, counted again, becomes the last.
    if (offset == previousSpanOffset_ && previousSpan_.count <= limit) {
        // A kept run is whole, so it answers any limit not below its count. Swapping keeps both
        // runs, so rules that ask for two in turn do not push either out.
        std::swap(spanOffset_, previousSpanOffset_);
        std::swap(span_, previousSpan_);
        return span_;
    }
    // ASCII digits with no mark's first byte (0xCC or above) after them, nearly every run, are
    // counted here with no call, so that this path saves no registers; the rest of a run goes on
    // in the general count.
    DigitSpan span{0, offset};
    while (span.count < limit && span.end < text_.size()) {
        const char byte = text_[span.end];
        if (byte < '0' || byte > '9') {
            if (static_cast<unsigned char>(byte) >= 0x80) {
                return countedSpanFrom(span, offset, limit);
            }
            break;
        }
        ++span.end;
        ++span.count;
        if (span.end < text_.size() && static_cast<unsigned char>(text_[span.end]) >= 0xCC) {
            span.end += combiningMarksLength(text_, span.end);
            return countedSpanFrom(span, offset, limit);
        }
    }
    // countedSpanFrom keeps its own result, so a run is kept once on either path. "2024" counted
    // to a limit of 2 stops at the limit and is not kept, as more digits may follow.
    keepSpan(span, offset, limit);
    return span;
}

DigitSpan ScannedText::countedSpanFrom(DigitSpan span, std::size_t offset,
                                       std::size_t limit) const {
    while (span.count < limit && span.end < text_.size()) {
        const char byte = text_[span.end];
        if (byte >= '0' && byte <= '9') {
            ++span.end;
            // A mark's first byte is 0xCC or above: the byte after most digits is told at once.
            if (span.end < text_.size() && static_cast<unsigned char>(text_[span.end]) >= 0xCC) {
                span.end += combiningMarksLength(text_, span.end);
            }
        } else if (static_cast<unsigned char>(byte) < 0x80) {
            break;
        } else if (const auto digit = digitAt(text_, span.end)) {
            span.end += digit->second;
        } else {
            break;
        }
        ++span.count;
    }
    keepSpan(span, offset, limit);
    return span;
}

DigitRun ScannedText::runAt(std::size_t offset, std::size_t limit) const {
    const DigitSpan span = spanAt(offset, limit);
    // ASCII digits, the most frequent, are taken in one copy; digits of other scripts one by one.
    if (span.end - offset == span.count) {
        // One byte per digit means unmarked ASCII: a mark or another script's digit makes the span
        // longer than its count.
        return {std::string(text_.substr(offset, span.count)), span.end};
    }
    DigitRun run{{}, span.end};
    run.digits.reserve(span.count);
    for (std::size_t at = offset; at < span.end;) {
        const auto digit = digitAt(text_, at);
        // Read without a test, since the count accepted a digit at each of these offsets. This
        // needs digitAt's length to take in the marks, as the count did.
        run.digits += static_cast<char>('0' + digit->first);
        at += digit->second;
    }
    return run;
}

std::optional<DigitRun> ScannedText::exactRunAt(std::size_t offset, std::size_t count) const {
    // One digit more than wanted is asked for, to see whether the run goes on: for a count of 4,
    // "20245" gives five digits and is refused.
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
    // A joint alone does not continue the form: "12:30" is whole before a full stop that ends the
    // sentence, but not before ":45".
    const Character next = at(offset);
    return !(isJoint(next.scalar) && hasDigitAt(offset + next.length));
}

bool standsAlone(const ScannedText& text, std::size_t start, std::size_t end, const Joining& before,
                 const Joining& after) {
    if (const auto beside = text.before(start)) {
        if (before.beside != nullptr && before.beside(*beside)) {
            return false;
        }
        if (before.mark != nullptr && before.mark(*beside)) {
            // For "2-3" in "1-2-3", the mark beside it is "-" and the character beyond is "1". A
            // Joining that sets `mark` must set `beyond` too, as it is called untested.
            const auto beyond = text.before(text.startBefore(start));
            if (beyond && before.beyond(*beyond)) {
                return false;
            }
        }
    }
    const Character beside = text.at(end);
    if (after.beside != nullptr && after.beside(beside.scalar)) {
        return false;
    }
    return !(after.mark != nullptr && after.mark(beside.scalar) &&
             after.beyond(text.scalarAt(end + beside.length)));
}

}  // namespace sonavex::Numbers
