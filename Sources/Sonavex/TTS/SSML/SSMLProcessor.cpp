#include "Sonavex/TTS/SSML/SSMLProcessor.h"

#include <algorithm>
#include <array>
#include <variant>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusterViews.h"
#include "Platform/Text/Trimming.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/SeparatorSplitting.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SayAsInterpreter.h"
#include "Sonavex/TTS/SSML/SSMLTagParser.h"

namespace sonavex::SSMLProcessor {

namespace {

namespace text = platform::text;

// Apostrophes that keep a word together; the right single quotation mark U+2019 is not one.
constexpr std::array<char32_t, 5> phoneticApostropheCharacters = {U'\'', 0x02BC, 0x201B, 0x2035,
                                                                  0x2032};

bool isWordCharacter(std::string_view character) {
    const std::u32string scalars = text::unicodeScalars(character);
    if (scalars.empty()) {
        return false;
    }
    const char32_t first = scalars.front();
    if (text::isLetter(first) || text::hasNumericType(first) ||
        (scalars.size() == 1 && std::ranges::find(phoneticApostropheCharacters, first) !=
                                    phoneticApostropheCharacters.end())) {
        return true;
    }
    return std::ranges::any_of(scalars, [](char32_t scalar) {
        return text::hasEmojiProperty(scalar) || text::hasEmojiPresentation(scalar);
    });
}

// Counts the words that close as characters are read one after another.
class WordCounter {
  public:
    void read(std::string_view character) {
        if (isWordCharacter(character)) {
            open_ = true;
        } else if (open_) {
            ++count_;
            open_ = false;
        }
    }
    std::size_t count() const { return count_; }

  private:
    bool open_ = false;
    std::size_t count_ = 0;
};

std::vector<std::string> scalarStrings(std::string_view value) {
    std::vector<std::string> strings;
    for (const char32_t scalar : text::unicodeScalars(value)) {
        strings.push_back(text::utf8(scalar));
    }
    return strings;
}

// What the element becomes in the text.
std::string replacementOf(const SSMLTagParser::ParsedTag& tag) {
    return std::visit(
        [](const auto& element) -> std::string {
            using Element = std::decay_t<decltype(element)>;
            if constexpr (std::is_same_v<Element, SSMLTagParser::Sub>) {
                return element.alias;
            } else if constexpr (std::is_same_v<Element, SSMLTagParser::SayAs>) {
                return Numbers::SayAsInterpreter::interpret(element.content, element.interpretAs,
                                                            element.format);
            } else {
                return element.content;
            }
        },
        tag.type);
}

// Calls visit(character, bytes) for each user-perceived character of the text in order, with
// the number of bytes it takes in the text itself. Ill-formed bytes read as U+FFFD, which is
// longer than they are, so the characters are found in the repaired text and measured back in
// the text scalar by scalar: offsets stay those of the text.
template <typename Visit>
void forEachCharacter(std::string_view source, Visit visit) {
    if (text::isWellFormedUTF8(source)) {
        for (const std::string_view character : text::graphemeClusterViews(source)) {
            visit(character, character.size());
        }
        return;
    }
    const std::string repaired = text::repairedUTF8(source);
    std::string_view rest = source;
    for (const std::string_view character : text::graphemeClusterViews(repaired)) {
        std::size_t bytes = 0;
        for (std::string_view scalars = character; !scalars.empty();
             scalars.remove_prefix(text::firstScalarLength(scalars))) {
            bytes += text::firstScalarLength(rest.substr(bytes));
        }
        visit(character, bytes);
        rest.remove_prefix(bytes);
    }
}

// The word count at each byte offset (ascending) of the text, in one walk over its characters.
// An offset inside a character counts the words before that character.
std::vector<std::size_t> wordCountsAt(std::string_view source,
                                      const std::vector<std::size_t>& offsets) {
    std::vector<std::size_t> counts;
    counts.reserve(offsets.size());
    WordCounter counter;
    std::size_t offset = 0;
    auto next = offsets.begin();
    forEachCharacter(source, [&](std::string_view character, std::size_t bytes) {
        for (; next != offsets.end() && *next < offset + bytes; ++next) {
            counts.push_back(counter.count());
        }
        counter.read(character);
        offset += bytes;
    });
    for (; next != offsets.end(); ++next) {
        counts.push_back(counter.count());
    }
    return counts;
}

}  // namespace

std::size_t countWordsBeforeIndex(std::string_view source, std::size_t index) {
    // Walked whole: a cut at the index could split a character and read its pieces as others.
    return wordCountsAt(source, {index}).front();
}

std::vector<std::string> tokenizePhonemes(std::string_view ph) {
    const std::string trimmed = platform::text::trimmingSpacesAndTabs(ph);
    if (trimmed.find(' ') == std::string::npos) {
        return {trimmed};
    }
    const auto tokens = separatedPieces(trimmed, ' ');
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

SSMLProcessingResult process(std::string_view source) {
    if (source.find('<') == std::string_view::npos) {
        return {std::string(source), {}};
    }
    // The tags come last first; the text is put together front to back in one pass, and each
    // phoneme element's place is where its content lands in that finished text.
    const auto tags = SSMLTagParser::parse(source);
    std::string rewritten;
    rewritten.reserve(source.size());
    std::vector<std::size_t> contentOffsets(tags.size());
    std::size_t copied = 0;
    for (std::size_t index = tags.size(); index-- > 0;) {
        const auto& range = tags[index].range;
        rewritten.append(source.substr(copied, range.offset - copied));
        contentOffsets[index] = rewritten.size();
        rewritten += replacementOf(tags[index]);
        copied = range.end();
    }
    rewritten.append(source.substr(copied));

    std::vector<std::size_t> phonemeTags;
    for (std::size_t index = 0; index < tags.size(); ++index) {
        if (std::holds_alternative<SSMLTagParser::Phoneme>(tags[index].type)) {
            phonemeTags.push_back(index);
        }
    }
    // Offsets ascend in the reverse of the tags' order.
    std::vector<std::size_t> offsets;
    for (auto tag = phonemeTags.rbegin(); tag != phonemeTags.rend(); ++tag) {
        offsets.push_back(contentOffsets[*tag]);
    }
    const std::vector<std::size_t> counts = wordCountsAt(rewritten, offsets);

    std::vector<TtsPhoneticOverride> overrides;
    overrides.reserve(phonemeTags.size());
    for (std::size_t position = 0; position < phonemeTags.size(); ++position) {
        const auto& phoneme = std::get<SSMLTagParser::Phoneme>(tags[phonemeTags[position]].type);
        overrides.push_back({.wordIndex = counts[counts.size() - 1 - position],
                             .tokens = tokenizePhonemes(phoneme.ph),
                             .scalarTokens = scalarStrings(phoneme.ph),
                             .raw = phoneme.ph,
                             .word = platform::text::trimmingSpacesAndTabs(phoneme.content)});
    }
    std::ranges::stable_sort(overrides, std::less<>(), &TtsPhoneticOverride::wordIndex);
    return {std::move(rewritten), std::move(overrides)};
}

}  // namespace sonavex::SSMLProcessor
