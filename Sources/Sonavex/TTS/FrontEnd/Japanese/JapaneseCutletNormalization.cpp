#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseCutletNormalization.h"

#include <map>
#include <optional>
#include <vector>

#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/Normalization.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/TTS/FrontEnd/Japanese/JapaneseNumberReader.h"

namespace sonavex::JapaneseCutlet {

namespace {

constexpr char32_t waveDash = 0x301C;
constexpr char32_t fullWidthTilde = 0xFF5E;

const std::map<std::string, std::string, std::less<>>& katakanaPhoneticExtensions() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"ㇰ", "ク"}, {"ㇱ", "シ"}, {"ㇲ", "ス"}, {"ㇳ", "ト"}, {"ㇴ", "ヌ"}, {"ㇵ", "ハ"},
        {"ㇶ", "ヒ"}, {"ㇷ", "フ"}, {"ㇸ", "ヘ"}, {"ㇹ", "ホ"}, {"ㇺ", "ム"}, {"ㇻ", "ラ"},
        {"ㇼ", "リ"}, {"ㇽ", "ル"}, {"ㇾ", "レ"}, {"ㇿ", "ロ"},
    };
    return table;
}

bool isDecimalScalar(char32_t scalar) {
    return platform::text::generalCategory(scalar) ==
           platform::text::GeneralCategory::decimalNumber;
}

// The ASCII digit of a character that is one decimal digit of any script (NFKC has already
// made the full-width ones ASCII; Arabic-Indic, Devanagari and the like stay); none otherwise.
std::optional<char> asciiDigitOf(std::string_view character) {
    if (character.size() == 1) {
        return character[0] >= '0' && character[0] <= '9' ? std::optional(character[0])
                                                          : std::nullopt;
    }
    if (!isDecimalDigit(character)) {
        return std::nullopt;
    }
    const auto value = platform::text::decimalDigitValue(platform::text::firstScalar(character));
    return static_cast<char>('0' + value.value_or(0));
}

bool isDigitAt(const std::vector<std::string>& characters, std::size_t index) {
    return index < characters.size() && asciiDigitOf(characters[index]).has_value();
}

// Whether the characters from `index` on are exactly three digits not followed by a fourth.
bool startsThousandsGroup(const std::vector<std::string>& characters, std::size_t index) {
    for (std::size_t offset = 0; offset < 3; ++offset) {
        if (!isDigitAt(characters, index + offset)) {
            return false;
        }
    }
    return !isDigitAt(characters, index + 3);
}

// The reading of a run of digits that may hold thousands separators and one decimal point.
std::string readingOfNumber(std::string_view run) {
    const std::size_t point = run.find('.');
    if (point == std::string_view::npos) {
        return JapaneseNumberReader::hiragana(run);
    }
    std::string reading = JapaneseNumberReader::hiragana(run.substr(0, point)) + "てん";
    for (const char digit : run.substr(point + 1)) {
        reading += JapaneseNumberReader::hiragana(std::string_view(&digit, 1));
    }
    return reading;
}

std::string replacingTildesAndSmallKatakana(std::string_view text) {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    const auto& extensions = katakanaPhoneticExtensions();
    std::string result;
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string& character = characters[index];
        const bool tilde = character == platform::text::utf8(waveDash) ||
                           character == platform::text::utf8(fullWidthTilde);
        if (tilde && index + 1 < characters.size() && isDecimalDigit(characters[index + 1])) {
            result += "から";
        } else if (const auto found = extensions.find(character); found != extensions.end()) {
            result += found->second;
        } else {
            result += character;
        }
    }
    return result;
}

std::string spellingOutNumbers(std::string_view text) {
    const std::vector<std::string> characters = platform::text::graphemeClusters(text);
    std::string result;
    std::string run;
    const auto endRun = [&] {
        if (!run.empty()) {
            result += " " + readingOfNumber(run);
            run.clear();
        }
    };
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string& character = characters[index];
        if (const auto digit = asciiDigitOf(character)) {
            run += *digit;
            continue;
        }
        const bool hasPoint = run.find('.') != std::string::npos;
        const bool digitFollows = isDigitAt(characters, index + 1);
        const bool separator = character == "," && !run.empty() && !hasPoint &&
                               startsThousandsGroup(characters, index + 1);
        const bool point = character == "." && !run.empty() && !hasPoint && digitFollows;
        if (separator || point) {
            run += character;
            continue;
        }
        endRun();
        result += character;
    }
    endRun();
    return result;
}

}  // namespace

bool isDecimalDigit(std::string_view character) {
    const std::u32string scalars = platform::text::unicodeScalars(character);
    return scalars.size() == 1 && isDecimalScalar(scalars[0]);
}

std::string normalize(std::string_view text) {
    return spellingOutNumbers(
        platform::text::compatibilityComposition(replacingTildesAndSmallKatakana(text)));
}

std::string foldingHalfWidthForms(std::string_view text) {
    const std::u32string scalars = platform::text::unicodeScalars(text);
    std::string result;
    std::u32string pending;
    const auto flush = [&] {
        if (!pending.empty()) {
            result += platform::text::compatibilityComposition(platform::text::utf8(pending));
            pending.clear();
        }
    };
    for (std::size_t index = 0; index < scalars.size(); ++index) {
        const char32_t scalar = scalars[index];
        if (scalar >= 0xFF61 && scalar <= 0xFF9F) {
            pending.push_back(scalar);
            continue;
        }
        flush();
        const bool digitFollows = index + 1 < scalars.size() && isDecimalScalar(scalars[index + 1]);
        result +=
            platform::text::utf8(scalar == fullWidthTilde && digitFollows ? waveDash : scalar);
    }
    flush();
    return result;
}

}  // namespace sonavex::JapaneseCutlet
