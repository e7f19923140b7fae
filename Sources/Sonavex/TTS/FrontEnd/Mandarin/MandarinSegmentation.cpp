/*
 * Cuts a sequence of characters into segments of punctuation, literal text, pinyin readings and
 * ready syllables, in one walk from left to right. At each position punctuation and ASCII come
 * first, then the custom lexicon, then the longest dictionary phrase. What none of them takes
 * joins a pending run, which is later split into words by the segmenter if there is one, or else
 * read character by character. Literal text and the run are both buffered, so they must be flushed
 * in text order before a later segment is added.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinSegmentation.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"

namespace sonavex::MandarinSegmentation {

namespace {

// The walk over the characters: the segments so far, the literal buffer and the pending run
// of Hanzi, which always spans consecutive characters.
class SegmentationWalk {
  public:
    // Keeps a view of the characters and a reference to the sources, so both must outlive the
    // walk.
    SegmentationWalk(std::span<const std::string> chars, const SegmentationSources& sources)
        : chars_(chars),
          sources_(sources),
          phraseLimit_(std::max<std::size_t>(sources.dict.maxPhraseCharCount(), 2)) {}

    SegmentResult run() {
        const auto& punctuation = MandarinBopomofoMap::allowedPunctuation();
        std::size_t position = 0;
        while (position < chars_.size()) {
            const std::string& character = chars_[position];
            const bool isPunctuation = punctuation.contains(character);
            if (isPunctuation || platform::text::firstScalar(character) < 0x80) {
                // The run must go out before the literal buffer grows, so buffered literal text is
                // always older than a pending run; flushRun relies on this.
                flushRun();
                if (isPunctuation) {
                    flushLiteral();
                    result_.segments.emplace_back(PunctuationSegment{character});
                } else {
                    literal_ += character;
                }
                position += 1;
            } else if (const auto hit = sources_.customLexicon.longestMatch(chars_, position)) {
                flushRun();
                flushLiteral();
                emitLexiconHit(hit->tokens, result_.segments);
                position += hit->length;
            } else if (const auto phrase = phraseAt(position)) {
                flushRun();
                flushLiteral();
                result_.segments.emplace_back(
                    PinyinSegment{*phrase->readings, chars_.subspan(position, phrase->length)});
                position += phrase->length;
            } else {
                // Equal bounds mean an empty run. The other branches all flush the run, so one
                // being extended ends exactly at this position.
                if (runStart_ == runEnd_) {
                    runStart_ = position;
                }
                runEnd_ = position + 1;
                position += 1;
            }
        }
        flushRun();
        flushLiteral();
        return std::move(result_);
    }

  private:
    struct PhraseHit {
        const MandarinPinyinDict::Readings* readings;
        std::size_t length;
    };

    // The longest phrase that starts at the position, when one does.
    std::optional<PhraseHit> phraseAt(std::size_t position) {
        const std::size_t left = chars_.size() - position;
        if (left < 2) {
            return std::nullopt;
        }
        // With a limit of 4 and 3 characters left, the key starts at 3 characters and the loop
        // tries 3, then 2.
        const std::size_t longest = std::min(left, phraseLimit_);
        key_.clear();
        for (std::size_t index = position; index < position + longest; ++index) {
            key_ += chars_[index];
        }
        for (std::size_t length = longest; length >= 2; --length) {
            const auto found = sources_.dict.phrases().find(std::string_view(key_));
            if (found != sources_.dict.phrases().end()) {
                return PhraseHit{&found->second, length};
            }
            // Cuts off the bytes of the last character, so the next shorter key needs no
            // rebuilding.
            key_.resize(key_.size() - chars_[position + length - 1].size());
        }
        return std::nullopt;
    }

    void flushLiteral() {
        if (!literal_.empty()) {
            result_.segments.emplace_back(LiteralSegment{std::move(literal_)});
            literal_.clear();
        }
    }

    void flushRun() {
        if (runStart_ == runEnd_) {
            return;
        }
        // Any literal text still buffered stands before the run.
        flushLiteral();
        const auto run = chars_.subspan(runStart_, runEnd_ - runStart_);
        if (sources_.jiebaHmm) {
            std::string text;
            for (const auto& character : run) {
                text += character;
            }
            // A word takes the characters whose first byte lies inside it, so words always
            // cover the run whatever their cuts.
            std::size_t next = 0;
            std::size_t wordEnd = 0;
            std::size_t charStart = 0;
            for (const auto& word : sources_.jiebaHmm->segment(text)) {
                // Word sizes are in bytes. With three characters of 3 bytes each and words of 6
                // and 3, the first word takes the characters starting at 0 and 3, the second the
                // one at 6. A word that holds no character's first byte gets a count of 0 and
                // emits nothing.
                wordEnd += word.size();
                const std::size_t first = next;
                while (next < run.size() && charStart < wordEnd) {
                    charStart += run[next].size();
                    ++next;
                }
                emitWord(word, first, next - first);
            }
            // Words that add up to fewer bytes than the run leave characters over, which still get
            // their segments here.
            if (next < run.size()) {
                emitWord({}, next, run.size() - next);
            }
        } else {
            for (std::size_t offset = 0; offset < run.size(); ++offset) {
                emitSingle(runStart_ + offset);
            }
        }
        // Comes last, because the emit methods count from runStart_.
        runStart_ = runEnd_ = 0;
    }

    // A word of the run: `count` characters from `offset` within it.
    void emitWord(std::string_view word, std::size_t offset, std::size_t count) {
        if (count > 1) {
            const auto found = sources_.dict.phrases().find(word);
            if (found != sources_.dict.phrases().end()) {
                result_.segments.emplace_back(
                    PinyinSegment{found->second, chars_.subspan(runStart_ + offset, count)});
                return;
            }
        }
        // A word without a phrase entry is read by character, so its characters with several
        // readings still become targets.
        for (std::size_t index = 0; index < count; ++index) {
            emitSingle(runStart_ + offset + index);
        }
    }

    void emitSingle(std::size_t position) {
        const std::string& character = chars_[position];
        const auto found = sources_.dict.singles().find(platform::text::firstScalar(character));
        // A character with no entry, or with an empty list of readings, passes through as literal
        // text rather than being lost.
        if (found == sources_.dict.singles().end() || found->second.empty()) {
            result_.segments.emplace_back(LiteralSegment{character});
            return;
        }
        // Recorded before the segment is added, so the current size is the index it will get: with
        // two segments so far, the target holds 2. The segment itself carries just the default
        // reading.
        if (found->second.size() > 1) {
            result_.targets.push_back({result_.segments.size(), position});
        }
        result_.segments.emplace_back(
            PinyinSegment{std::span(found->second).first(1), chars_.subspan(position, 1)});
    }

    std::span<const std::string> chars_;
    const SegmentationSources& sources_;
    const std::size_t phraseLimit_;
    SegmentResult result_;
    std::string literal_;
    std::string key_;
    std::size_t runStart_ = 0;
    std::size_t runEnd_ = 0;
};

}  // namespace

SegmentResult segment(std::span<const std::string> chars, const SegmentationSources& sources) {
    return SegmentationWalk(chars, sources).run();
}

// Appends the tokens in order, joining neighbours of the same kind: two syllables, a bopomofo
// token and another syllable give three segments. Each kind flushes the other first, so at most
// one buffer is filled at a time and the order of the two final calls does not matter.
void emitLexiconHit(std::span<const MandarinCustomLexicon::Token> tokens,
                    std::vector<Segment>& into) {
    std::vector<MandarinPinyinNormalizer::Syllable> syllables;
    std::string bopomofo;
    const auto emitSyllables = [&] {
        if (!syllables.empty()) {
            into.emplace_back(SyllablesSegment{std::move(syllables)});
            syllables.clear();
        }
    };
    const auto emitBopomofo = [&] {
        if (!bopomofo.empty()) {
            into.emplace_back(LiteralSegment{std::move(bopomofo)});
            bopomofo.clear();
        }
    };
    for (const auto& token : tokens) {
        if (token.isSyllable()) {
            emitBopomofo();
            syllables.push_back(token.asSyllable());
        } else {
            emitSyllables();
            bopomofo += token.asBopomofo();
        }
    }
    emitSyllables();
    emitBopomofo();
}

}  // namespace sonavex::MandarinSegmentation
