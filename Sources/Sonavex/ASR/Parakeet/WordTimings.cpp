/*
 * Joins token timings into words in one pass. Each token either opens a word, which first emits
 * the one under way, or extends it, and finish emits the last.
 */
#include "Sonavex/ASR/Parakeet/WordTimings.h"

#include <optional>
#include <string_view>
#include <utility>

#include "Platform/Text/Trimming.h"
#include "Sonavex/Shared/TokenText.h"

namespace sonavex {

namespace {

bool isIgnoredPiece(std::string_view piece) {
    return piece.empty() || piece == "<blank>" || piece == "<pad>";
}

// The piece's text after its word-start mark, or nothing when it opens no word.
std::optional<std::string_view> wordOpening(std::string_view piece) {
    if (!token_text::startsWord(piece)) {
        return std::nullopt;
    }
    return token_text::withoutWordStart(piece);
}

class WordCollector {
  public:
    // The emit must come first, as the assignment overwrites the word under way.
    void open(std::string_view text, const TokenTiming& timing) {
        emit();
        word_ = WordTiming{std::string(text), timing.startTime, timing.endTime};
    }

    void extendOrOpen(const TokenTiming& timing) {
        // The text is empty before the first word and also after an opening piece that held only
        // its mark. In that case the next piece supplies both text and start time.
        if (word_.word.empty()) {
            open(timing.token, timing);
            return;
        }
        // The start stays that of the opening piece: "▁hel" at 1.0 to 1.1 and "lo" at 1.1 to 1.2
        // give "hello", 1.0 to 1.2.
        word_.word += timing.token;
        word_.endTime = timing.endTime;
    }

    std::vector<WordTiming> finish() {
        emit();
        return std::move(words_);
    }

  private:
    void emit() {
        // Only spaces and tabs: a line break inside a word is kept.
        const auto trimmed = platform::text::trimmingCharacters(word_.word, " \t");
        if (!trimmed.empty()) {
            words_.push_back({std::string(trimmed), word_.startTime, word_.endTime});
        }
        word_ = {};
    }

    WordTiming word_;
    std::vector<WordTiming> words_;
};

}  // namespace

std::vector<WordTiming> buildWordTimings(std::span<const TokenTiming> tokenTimings) {
    WordCollector collector;
    for (const TokenTiming& timing : tokenTimings) {
        if (isIgnoredPiece(timing.token)) {
            continue;
        }
        if (const auto opening = wordOpening(timing.token)) {
            collector.open(*opening, timing);
        } else {
            collector.extendOrOpen(timing);
        }
    }
    return collector.finish();
}

}  // namespace sonavex
