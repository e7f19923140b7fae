/*
 * Changes tones in two passes over one syllable vector, with word ranges and tags matched by
 * position. The first pass compares neighbouring syllables even across words, and uses ranges and
 * tags just to recognise a numeral yi. The second raises third tones inside each word, then at the
 * borders between words, so its result depends on where the words are cut.
 */
#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinToneSandhiPOS.h"

#include <algorithm>
#include <optional>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinThirdToneRuns.h"

namespace sonavex::MandarinToneSandhiPOS {

namespace {

using MandarinPinyinNormalizer::Syllable;

// The syllables of a word, its range cut to the syllables there are.
std::span<Syllable> syllablesOf(std::vector<Syllable>& syllables, const WordRange& word) {
    // Cutting the end first and then the begin to it gives an empty span for a reversed or
    // outlying range, and the subtraction cannot wrap.
    const std::size_t end = std::min(word.end, syllables.size());
    const std::size_t begin = std::min(word.begin, end);
    return std::span<Syllable>(syllables).subspan(begin, end - begin);
}

void applyBuYiSandhi(std::vector<Syllable>& syllables, std::span<const WordRange> words,
                     std::span<const std::string> tags) {
    // The word covering each syllable: the last whose range holds it.
    std::vector<std::optional<std::size_t>> wordOf(syllables.size());
    for (std::size_t word = 0; word < words.size(); ++word) {
        for (std::size_t index = words[word].begin;
             index < std::min(words[word].end, syllables.size()); ++index) {
            wordOf[index] = word;
        }
    }
    for (std::size_t index = 0; index + 1 < syllables.size(); ++index) {
        auto& current = syllables[index];
        const auto& next = syllables[index + 1];
        if (current.base == "bu" && current.tone == 4 && next.tone == 4) {
            // Compares the bases alone, not the tones: in shi4 bu4 shi4 the bu keeps its fourth
            // tone.
            const bool questionForm = index > 0 && syllables[index - 1].base == next.base;
            if (!questionForm) {
                current.tone = 2;
            }
        } else if (current.base == "yi" && current.tone == 1) {
            const auto word = wordOf[index];
            // A yi that no range covers, or that shares its word with other syllables, is no
            // numeral here and changes like the rest.
            const bool numeral =
                word && words[*word].end - words[*word].begin == 1 && tags[*word] == "m";
            if (numeral) {
                continue;
            }
            if (next.tone >= 1 && next.tone <= 3) {
                current.tone = 4;
            } else if (next.tone == 4) {
                current.tone = 2;
            }
        }
    }
}

void applyThirdToneSandhi(std::vector<Syllable>& syllables, std::span<const WordRange> words) {
    for (const WordRange& word : words) {
        MandarinThirdToneRuns::raiseAllButLast(syllablesOf(syllables, word));
    }
    // Reads the tones the first loop left. Words of 2 and 1 third tones go from 2-3, 3 to 2-2-3,
    // but words of 1 and 2 stay 3, 2-3, because the border no longer has two third tones.
    for (std::size_t word = 0; word + 1 < words.size(); ++word) {
        const auto first = syllablesOf(syllables, words[word]);
        const auto second = syllablesOf(syllables, words[word + 1]);
        if (!first.empty() && !second.empty() && first.back().tone == 3 &&
            second.front().tone == 3) {
            first.back().tone = 2;
        }
    }
}

}  // namespace

void apply(std::vector<Syllable>& syllables, std::span<const WordRange> words,
           std::span<const std::string> tags) {
    // The tags are indexed by word number, so the two counts must agree before either pass runs.
    if (syllables.size() < 2 || words.empty() || words.size() != tags.size()) {
        return;
    }
    applyBuYiSandhi(syllables, words, tags);
    applyThirdToneSandhi(syllables, words);
}

}  // namespace sonavex::MandarinToneSandhiPOS
