#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "Platform/Text/NumberParsing.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace sonavex::MandarinNumberNormalizer {

namespace {

// A match read as the number reader reads it on its own.
std::string readMatch(const Captures& captures) {
    return normalize(captures[0]);
}

}  // namespace

const std::vector<PipelineEntry>& pipeline() {
    static const std::vector<PipelineEntry> entries = {
        {R"((\d{4})年(\d{1,2})月(\d{1,2})[日号])", &readMatch},
        {R"((\d{4})年(\d{1,2})月)", &readMatch},
        {R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})\b)", &readMatch},
        {R"((\d{4})年)", &readMatch},
        {R"((\d{1,2}):(\d{2}):(\d{2}))", &readMatch},
        {R"((\d{1,2}):(\d{2}))", &readMatch},
        // An amount's integer part may have digit-group commas ("1,000", not "1,0000").
        {R"([¥￥]((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &readMatch},
        {R"(\$((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &readMatch},
        {R"(€((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &readMatch},
        {R"(£((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?))", &readMatch},
        // A match of these three never starts inside a run of digits (where it would fail
        // whenever the run's start failed), nor a percentage or a decimal inside a grouped
        // number, and saying so keeps a long run from being searched again from each of its
        // digits or groups.
        {R"((?<!\d)(?<!\d,)((?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)(?:\.\d+)?)[%％])", &readMatch},
        {R"((?<!\d)(\d+)/(\d+))", &readMatch},
        {R"((?<!\d)(?<!\d,)(?:\d{1,3}(?:,\d{3})+(?!\d)|\d+)\.\d+)", &readMatch},
        {R"(\d{1,3}(?:,\d{3})+(?!\d)|\d+)", &readMatch},
    };
    return entries;
}

platform::text::RegularExpression compiledPattern(std::string_view pattern) {
    try {
        return platform::text::RegularExpression(pattern);
    } catch (const std::invalid_argument&) {
        AppLogger("MandarinG2P")
            .fault("MandarinNumberNormalizer: invalid regex " + std::string(pattern));
        std::abort();
    }
}

std::string normalize(std::string_view source) {
    return Numbers::readNumbers(source, Numbers::mandarinNumberSpeller());
}

std::string apply(const platform::text::RegularExpression& expression, Transform transform,
                  std::string_view source) {
    const auto matches = expression.matches(source);
    if (matches.empty()) {
        return std::string(source);
    }
    std::string output;
    output.reserve(source.size() * 2);
    Captures captures;
    std::size_t copiedUpTo = 0;
    for (const auto& match : matches) {
        output.append(source, copiedUpTo, match.range.offset - copiedUpTo);
        captures.assign(1, source.substr(match.range.offset, match.range.length));
        for (const auto& group : match.groups) {
            captures.push_back(group ? source.substr(group->offset, group->length)
                                     : std::string_view());
        }
        output += transform(captures);
        copiedUpTo = match.range.end();
    }
    output.append(source, copiedUpTo);
    return output;
}

std::string intToHanzi(std::string_view source) {
    if (const auto value = platform::text::wholeNumberAllowingPlus<std::int64_t>(source)) {
        return cardinal(*value);
    }
    return std::string(source);
}

}  // namespace sonavex::MandarinNumberNormalizer
