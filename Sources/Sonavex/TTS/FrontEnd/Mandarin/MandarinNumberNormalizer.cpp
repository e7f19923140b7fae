#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinNumberNormalizer.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "Platform/Text/NumberParsing.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"

namespace sonavex::MandarinNumberNormalizer {

namespace {

namespace text = platform::text;

constexpr std::array<std::string_view, 10> hanziDigits = {"零", "一", "二", "三", "四",
                                                          "五", "六", "七", "八", "九"};
// The units of the four-digit groups, lowest first.
constexpr std::array<std::string_view, 4> groupUnits = {"", "万", "亿", "兆"};

std::string_view hanziDigit(std::int64_t digit) {
    return hanziDigits[static_cast<std::size_t>(digit)];
}

// A match read as the number reader reads it on its own.
std::string readMatch(const Captures& captures) {
    return normalize(captures[0]);
}

// The Hanzi numeral of a magnitude; `cardinal` adds the sign.
std::string magnitudeInHanzi(std::uint64_t magnitude) {
    if (magnitude == 0) {
        return std::string(hanziDigits[0]);
    }
    std::array<int, groupUnits.size()> groups{};
    std::uint64_t rest = magnitude;
    for (int& group : groups) {
        group = static_cast<int>(rest % 10000);
        rest /= 10000;
    }
    if (rest > 0) {
        return digitString(std::to_string(magnitude));
    }
    std::string reading;
    bool wroteHigherGroup = false;
    for (std::size_t index = groups.size(); index-- > 0;) {
        const int group = groups[index];
        if (group == 0) {
            continue;
        }
        if (wroteHigherGroup && group < 1000) {
            reading += hanziDigits[0];
        }
        reading += fourDigitChunk(group, !wroteHigherGroup);
        reading += groupUnits[index];
        wroteHigherGroup = true;
    }
    return reading;
}

// The reading of a decimal's integer part: as a number when it is one, else digit by digit.
std::string integerPartInHanzi(std::string_view digits) {
    if (const auto value = text::wholeNumberAllowingPlus<std::int64_t>(digits)) {
        return cardinal(*value);
    }
    return digitString(digits);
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

std::string cardinal(std::int64_t value) {
    if (value < 0) {
        // The magnitude is taken unsigned, so the most negative value has one too.
        return "负" + magnitudeInHanzi(0 - static_cast<std::uint64_t>(value));
    }
    return magnitudeInHanzi(static_cast<std::uint64_t>(value));
}

std::string decimal(std::string_view digits) {
    const std::size_t point = digits.find('.');
    if (point == std::string_view::npos) {
        return integerPartInHanzi(digits);
    }
    std::string_view fractionDigits = digits.substr(point + 1);
    while (fractionDigits.size() >= 2 && fractionDigits.back() == '0') {
        fractionDigits.remove_suffix(1);
    }
    std::string reading = integerPartInHanzi(digits.substr(0, point));
    if (!fractionDigits.empty() && fractionDigits != "0") {
        reading += "点" + digitString(fractionDigits);
    }
    return reading;
}

std::string intToHanzi(std::string_view source) {
    if (const auto value = text::wholeNumberAllowingPlus<std::int64_t>(source)) {
        return cardinal(*value);
    }
    return std::string(source);
}

std::string digitString(std::string_view source) {
    // At most three bytes a byte of the source, in room made once: a long run is walked where
    // it stands and its reading never grows through copies.
    std::string reading;
    reading.reserve(source.size() * 3);
    for (std::size_t at = 0; at < source.size();) {
        const std::string_view rest = source.substr(at);
        const char32_t scalar = text::firstScalar(rest);
        at += text::firstScalarLength(rest);
        if (const auto digit = text::decimalDigitValue(scalar)) {
            reading += hanziDigit(*digit);
        } else if (scalar == U'-') {
            reading += "负";
        } else if (scalar == U'.') {
            reading += "点";
        }
    }
    return reading;
}

std::string fourDigitChunk(int value, bool isHighest) {
    const int thousands = value / 1000;
    const int hundreds = value / 100 % 10;
    const int tens = value / 10 % 10;
    const int ones = value % 10;
    std::string reading;
    const auto appendOnes = [&] {
        if (ones > 0) {
            reading += hanziDigit(ones);
        }
    };
    // After a written hundreds place: the tens, or "零" before lone ones.
    const auto appendTensAfterHundreds = [&] {
        if (tens > 0) {
            reading += hanziDigit(tens);
            reading += "十";
            appendOnes();
        } else if (ones > 0) {
            reading += hanziDigits[0];
            appendOnes();
        }
    };
    if (value >= 1000) {
        reading += hanziDigit(thousands);
        reading += "千";
        if (hundreds > 0) {
            reading += hanziDigit(hundreds);
            reading += "百";
        } else if (tens > 0) {
            // The skipped hundreds place is spoken as "零" before the tens.
            reading += hanziDigits[0];
        }
        appendTensAfterHundreds();
    } else if (value >= 100) {
        reading += hanziDigit(hundreds);
        reading += "百";
        appendTensAfterHundreds();
    } else if (value >= 10) {
        if (tens != 1 || !isHighest) {
            reading += hanziDigit(tens);
        }
        reading += "十";
        appendOnes();
    } else {
        appendOnes();
    }
    return reading;
}

}  // namespace sonavex::MandarinNumberNormalizer
