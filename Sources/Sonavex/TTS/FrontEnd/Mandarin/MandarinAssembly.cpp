/*
 * Joins segments into one output string, holding syllables back until a segment of another kind,
 * or the end, closes the stretch. That lets erhua merging and tone sandhi work across the borders
 * between neighbouring syllable segments. assemble passes each segment to the matching add
 * overload; syllables gather in the pending list, while other text first flushes that list and is
 * then appended unchanged. An assembler serves one call, as finish moves its output away.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinAssembly.h"

#include <type_traits>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinBopomofoMap.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinErhua.h"
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinToneSandhi.h"

namespace sonavex::MandarinAssembly {

namespace {

using MandarinPinyinNormalizer::Syllable;
using MandarinSegmentation::BopomofoOverrideSegment;
using MandarinSegmentation::LiteralSegment;
using MandarinSegmentation::PinyinSegment;
using MandarinSegmentation::PunctuationSegment;
using MandarinSegmentation::Segment;
using MandarinSegmentation::SyllablesSegment;

// The output and the stretch of syllables since the last non-syllable segment.
class PhonemeAssembler {
  public:
    explicit PhonemeAssembler(const AppLogger& logger) : logger_(logger) {}

    void add(const PinyinSegment& segment) {
        const std::size_t first = pendingSyllables_.size();
        for (const auto& reading : segment.readings) {
            pendingSyllables_.push_back(MandarinPinyinNormalizer::normalize(reading));
        }
        const std::size_t added = pendingSyllables_.size() - first;
        // The counts must match so that the last syllable belongs to the last character; two
        // characters with three readings are left unmarked.
        if (added > 0 && segment.characters.size() == added &&
            pendingSyllables_.back().base == "er" &&
            MandarinErhua::isSuffix(segment.characters, pendingCharacters_)) {
            pendingSyllables_.back().isErhuaSuffix = true;
        }
        // Added only after the suffix test, which takes this list as the characters before the
        // segment.
        pendingCharacters_.insert(pendingCharacters_.end(), segment.characters.begin(),
                                  segment.characters.end());
    }

    void add(const SyllablesSegment& segment) {
        pendingSyllables_.insert(pendingSyllables_.end(), segment.syllables.begin(),
                                 segment.syllables.end());
        // These syllables come without characters, so the older ones no longer stand directly
        // before whatever follows. The syllables themselves stay pending, and sandhi still reaches
        // across.
        pendingCharacters_.clear();
    }

    void add(const PunctuationSegment& segment) { appendAsIs(segment.character); }
    void add(const LiteralSegment& segment) { appendAsIs(segment.text); }
    void add(const BopomofoOverrideSegment& segment) { appendAsIs(segment.bopomofo); }

    std::string finish() {
        flush();
        return std::move(output_);
    }

  private:
    void appendAsIs(const std::string& text) {
        // Pending syllables precede this text in the input, so they must be written first.
        flush();
        output_ += text;
    }

    void flush() {
        if (!pendingSyllables_.empty()) {
            // Both steps change the list in place, and sandhi works on what the merge leaves.
            MandarinErhua::merge(pendingSyllables_);
            MandarinToneSandhi::apply(pendingSyllables_);
            for (const Syllable& syllable : pendingSyllables_) {
                if (const auto encoded =
                        MandarinBopomofoMap::encode(syllable.base, syllable.tone, syllable.erhua)) {
                    output_ += *encoded;
                } else {
                    // A syllable without an encoding is skipped with a warning, and the rest of
                    // the stretch is still written.
                    logger_.warning("Mandarin G2P dropped untranslatable syllable '" +
                                    syllable.base + std::to_string(syllable.tone) + "'");
                }
            }
            pendingSyllables_.clear();
        }
        // Outside the condition because a segment with characters but no readings leaves
        // characters behind with no syllables pending.
        pendingCharacters_.clear();
    }

    const AppLogger& logger_;
    std::string output_;
    std::vector<Syllable> pendingSyllables_;
    std::vector<std::string> pendingCharacters_;
};

}  // namespace

std::string assemble(std::span<const Segment> segments, const AppLogger& logger) {
    PhonemeAssembler assembler(logger);
    for (const Segment& segment : segments) {
        std::visit([&](const auto& piece) { assembler.add(piece); }, segment);
    }
    return assembler.finish();
}

}  // namespace sonavex::MandarinAssembly
