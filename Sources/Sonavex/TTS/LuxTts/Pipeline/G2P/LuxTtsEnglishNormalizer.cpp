#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsEnglishNormalizer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/System/PagePopulation.h"
#include "Platform/Text/NumberParsing.h"
#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/LuxTts/Pipeline/G2P/LuxTtsAbbreviations.h"

namespace sonavex::LuxTtsEnglishNormalizer {
namespace {

namespace words = Numbers::LuxTtsNumberWords;

using MarkPair = std::pair<std::string_view, std::string_view>;

// The East Asian marks that end or part sentences and clauses, in ASCII.
constexpr std::array<MarkPair, 7> sentenceMarkPairs = {{
    {"\xEF\xBC\x8C", ","},  // U+FF0C
    {"\xE3\x80\x82", "."},  // U+3002
    {"\xEF\xBC\x81", "!"},  // U+FF01
    {"\xEF\xBC\x9F", "?"},  // U+FF1F
    {"\xEF\xBC\x9B", ";"},  // U+FF1B
    {"\xEF\xBC\x9A", ":"},  // U+FF1A
    {"\xE3\x80\x81", ","},  // U+3001
}};

// Typographic quotes as ASCII ones, and ellipses as one character; after the sentence marks,
// which make an ellipsis of "。。。".
constexpr std::array<MarkPair, 8> quoteAndEllipsisPairs = {{
    {"\xE2\x80\x98", "'"},                                     // U+2018
    {"\xE2\x80\x9C", "\""},                                    // U+201C
    {"\xE2\x80\x9D", "\""},                                    // U+201D
    {"\xE2\x80\x99", "'"},                                     // U+2019
    {"\xE2\x8B\xAF", "\xE2\x80\xA6"},                          // U+22EF as U+2026
    {"\xC2\xB7\xC2\xB7\xC2\xB7", "\xE2\x80\xA6"},              // three U+00B7
    {"\xE3\x83\xBB\xE3\x83\xBB\xE3\x83\xBB", "\xE2\x80\xA6"},  // three U+30FB
    {"...", "\xE2\x80\xA6"},
}};

// Every occurrence of `from`, left to right and never overlapping, replaced by `to`; the text is
// built once, front to back, so that many replacements in a long text stay linear.
std::string replacingEvery(std::string_view text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    std::string replaced;
    replaced.reserve(text.size());
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = text.find(from, copied)) {
        replaced.append(text.substr(copied, at - copied));
        replaced.append(to);
        copied = at + from.size();
    }
    replaced.append(text.substr(copied));
    return replaced;
}

// The text with each pair's first mark replaced by its second, pair after pair; nothing where it
// holds none of the marks. Copied only for a mark the text holds: a long text is not copied once
// per mark, nor once per call.
std::optional<std::string> mappedPairs(std::string_view text, std::span<const MarkPair> pairs) {
    std::optional<std::string> mapped;
    for (const auto& [from, to] : pairs) {
        const std::string_view current = mapped ? std::string_view(*mapped) : text;
        if (current.find(from) != std::string_view::npos) {
            mapped = replacingEvery(current, from, to);
        }
    }
    return mapped;
}

std::string mappingPairs(std::string text, std::span<const MarkPair> pairs) {
    std::optional<std::string> mapped = mappedPairs(text, pairs);
    return mapped ? std::move(*mapped) : std::move(text);
}

// Whether the text holds the first mark of one of the pairs.
bool holdsMarkOf(std::string_view text, std::span<const MarkPair> pairs) {
    return std::ranges::any_of(
        pairs, [text](const MarkPair& pair) { return text.find(pair.first) != text.npos; });
}

// The sentence marks, then the quotes and ellipses, mapped in the text itself.
std::string mappingPunctuations(std::string text) {
    return mappingPairs(mappingPairs(std::move(text), sentenceMarkPairs), quoteAndEllipsisPairs);
}

// A dollar or cent part as plain digits: its value, or the run as written when too long for 64
// bits; "0" when empty or not a digit run.
std::string moneyDigits(std::string_view part) {
    if (const std::optional<std::int64_t> value = platform::text::wholeNumber<std::int64_t>(part)) {
        return std::to_string(*value);
    }
    const bool digitsOnly =
        !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    return digitsOnly ? std::string(part) : "0";
}

}  // namespace

std::string normalize(std::string_view text) {
    // Each step makes a new text only where it changes the one before, which is read where it
    // stands: a long text is copied once at most where nothing in it changes, as each fresh text
    // is one more long buffer to fill.
    std::string changed;
    bool anyChange = false;
    const auto take = [&changed, &anyChange](std::optional<std::string>&& next) {
        if (next) {
            changed = std::move(*next);
            anyChange = true;
        }
    };
    const auto current = [&] { return anyChange ? std::string_view(changed) : text; };
    // The East Asian marks that end or part a sentence are mapped once the numbers are read, so
    // that the reader sees the sentence end a number stands after: "好。110人" mapped first would
    // read as "好.110人", the number's decimals.
    take(mappedPairs(current(), quoteAndEllipsisPairs));
    take(LuxTtsAbbreviations::expandedWhereAny(current()));
    std::optional<std::string> read =
        Numbers::numbersReadKeepingIllFormedBytes(current(), Numbers::luxTtsNumberSpeller());
    // Text whose quotes and ellipses were mapped holds none of them, nor do the abbreviations'
    // letters make one: where the numbers changed nothing and it holds no sentence mark either,
    // mapping both again would change nothing.
    if (!read && !holdsMarkOf(current(), sentenceMarkPairs)) {
        return anyChange ? std::move(changed) : platform::system::populatedCopy(text);
    }
    take(std::move(read));
    return mappingPunctuations(anyChange ? std::move(changed) : std::string(text));
}

std::string mapPunctuations(std::string_view text) {
    return mappingPunctuations(std::string(text));
}

std::string normalizeNumbers(std::string_view text) {
    return Numbers::readNumbersKeepingIllFormedBytes(text, Numbers::luxTtsNumberSpeller());
}

std::string cardinalWords(std::int64_t number) {
    return words::cardinal(number);
}

std::string ordinalWords(std::string_view text) {
    return words::ordinal(text);
}

std::string ordinalize(std::string_view cardinal) {
    return Numbers::EnglishNumberWords::ordinalOfLastWord(cardinal);
}

std::string countWords(std::string_view digits) {
    return words::count(digits);
}

std::string digitWords(std::string_view digits) {
    return words::digitByDigit(digits);
}

std::string expandNumber(std::string_view digits) {
    return words::numberOrYear(digits);
}

std::string expandFraction(std::string_view numerator, std::string_view denominator) {
    return words::fraction(numerator, denominator);
}

std::string expandDollars(std::string_view amount) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = amount.find('.', start);
        parts.push_back(amount.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    if (parts.size() >= 3) {
        return " " + std::string(amount) + " dollars ";
    }
    const std::string cents = parts.size() == 2 ? moneyDigits(parts[1]) : "";
    return words::moneyPhrase(moneyDigits(parts[0]), cents, Numbers::Currency::dollar, true,
                              words::MoneyCounts::digits);
}

}  // namespace sonavex::LuxTtsEnglishNormalizer
