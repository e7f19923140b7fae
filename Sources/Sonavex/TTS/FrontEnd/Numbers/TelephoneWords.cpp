#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneWords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"

namespace sonavex::Numbers::TelephoneWords {

namespace {

// One language's words before a telephone number or a postcode, in lower case: those that
// announce one, and those that may stand between such a word and the number.
struct LanguageWords {
    // After these a number is dialled, a service's short number too ("call", "拨打", "电话").
    std::span<const std::string_view> announcingServices;
    // After these only a telephone number is ("tel", "mobile", "手机"): a short number after
    // them counts ("手机120台").
    std::span<const std::string_view> announcingTelephones;
    // After these a postcode is, said digit by digit in its groups ("zip", "邮编", "〒").
    std::span<const std::string_view> announcingPostcodes;
    std::span<const std::string_view> connecting;
};

constexpr auto englishServices =
    std::to_array<std::string_view>({"call", "dial", "phone", "hotline"});
constexpr auto englishTelephones =
    std::to_array<std::string_view>({"telephone", "tel", "fax", "mobile", "cell"});
constexpr auto englishPostcodes = std::to_array<std::string_view>({"zip", "zipcode", "postcode"});
constexpr auto englishConnecting =
    std::to_array<std::string_view>({"at", "on", "me", "us", "number", "no", "is", "code"});

constexpr auto spanishServices = std::to_array<std::string_view>(
    {"llámame", "llámanos", "llame", "llámenos", "llama", "llamar", "llamad", "teléfono"});
constexpr auto spanishTelephones = std::to_array<std::string_view>(
    {"tel", "tlf", "tfno", "móvil", "celular", "fax", "marca", "marque", "marcar"});
constexpr auto spanishPostcodes = std::to_array<std::string_view>({"postal", "c.p", "cp"});
constexpr auto spanishConnecting = std::to_array<std::string_view>({"al", "el", "es", "número"});

constexpr auto frenchServices = std::to_array<std::string_view>(
    {"appelez", "appelle", "appeler", "composez", "composer", "téléphone"});
constexpr auto frenchTelephones =
    std::to_array<std::string_view>({"tél", "tel", "portable", "mobile", "fax"});
constexpr auto frenchPostcodes = std::to_array<std::string_view>({"postal"});
constexpr auto frenchConnecting =
    std::to_array<std::string_view>({"le", "au", "nous", "moi", "est", "numéro"});

// Simplified and traditional: 电话 and 電話, 拨打 and 撥打.
constexpr auto mandarinServices =
    std::to_array<std::string_view>({"拨打", "致电", "电话", "热线", "撥打", "電話", "熱線"});
constexpr auto mandarinTelephones =
    std::to_array<std::string_view>({"手机", "传真", "座机", "手機", "傳真"});
constexpr auto mandarinPostcodes =
    std::to_array<std::string_view>({"邮编", "邮政编码", "郵編", "郵政編碼"});
constexpr auto mandarinConnecting =
    std::to_array<std::string_view>({"是", "为", "号码", "号", "為", "號碼", "號"});

constexpr auto japaneseServices = std::to_array<std::string_view>({"電話"});
constexpr auto japaneseTelephones =
    std::to_array<std::string_view>({"携帯", "フリーダイヤル", "ファックス"});
// The postal mark 〒 and the word for a postcode.
constexpr auto japanesePostcodes = std::to_array<std::string_view>({"〒", "郵便番号"});
constexpr auto japaneseConnecting = std::to_array<std::string_view>({"は", "番号"});

constexpr std::array<LanguageWords, 5> languages = {{
    {englishServices, englishTelephones, englishPostcodes, englishConnecting},
    {spanishServices, spanishTelephones, spanishPostcodes, spanishConnecting},
    {frenchServices, frenchTelephones, frenchPostcodes, frenchConnecting},
    {mandarinServices, mandarinTelephones, mandarinPostcodes, mandarinConnecting},
    {japaneseServices, japaneseTelephones, japanesePostcodes, japaneseConnecting},
}};

// Words after a short number that name what it reaches: a website or a hotline.
constexpr auto serviceWords = std::to_array<std::string_view>(
    {"网站", "官网", "热线", "客服", "专线", "網站", "官網", "熱線", "專線"});

// A short service number: how many digits it has, and the digits it starts with.
struct ServiceNumberShape {
    std::size_t digits;
    std::string_view lead;
};

constexpr auto serviceNumberShapes = std::to_array<ServiceNumberShape>({
    // Emergencies and public services: 110 police, 112, 114 directory, 119 fire, 120 ambulance,
    // 122 traffic; 911 and 999.
    {3, "11"},
    {3, "12"},
    {3, "911"},
    {3, "999"},
    // Chinese hotlines: the carriers (10086, 10010, 10000), public services (12306 railways,
    // 12315 consumers, 12345 city halls) and banks (95588).
    {5, "100"},
    {5, "123"},
    {5, "95"},
});

// The most words looked through between an announcing word and the number, and the most blanks
// and marks between two words.
constexpr int mostConnectingWords = 3;
constexpr int mostMarks = 4;

bool isMarkBetweenWords(char32_t scalar) {
    return isAmountBlank(scalar) || scalar == U'\t' || scalar == U'\n' || scalar == U':' ||
           scalar == 0xFF1A /* full-width colon */ || scalar == U'.' || scalar == U'-';
}

// Where the text before `end` ends once the blanks and marks before `end` are passed over.
std::size_t pastMarks(std::string_view text, std::size_t end) {
    for (int marks = 0; marks < mostMarks && end > 0; ++marks) {
        const auto before = characterBefore(text, end);
        if (!before || !isMarkBetweenWords(*before)) {
            break;
        }
        end = previousStart(text, end);
    }
    return end;
}

char lowercaseASCII(char byte) {
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Whether the word, in lower case, ends the text at `end` in any ASCII letter case; a word of an
// alphabet only where no letter stands right before it.
bool endsWithWord(std::string_view text, std::size_t end, std::string_view word) {
    if (word.size() > end) {
        return false;
    }
    const std::size_t start = end - word.size();
    for (std::size_t index = 0; index < word.size(); ++index) {
        if (lowercaseASCII(text[start + index]) != word[index]) {
            return false;
        }
    }
    if (!isAlphabetLetter(characterAt(word, 0).scalar)) {
        return true;
    }
    const auto before = characterBefore(text, start);
    return !before || !isAlphabetLetter(*before);
}

// The length of the longest word of the lists that ends the text at `end` ("番号" rather than
// its last character, "号"); 0 when none does.
std::size_t wordEnding(std::string_view text, std::size_t end,
                       std::span<const std::string_view> LanguageWords::*list) {
    std::size_t longest = 0;
    for (const LanguageWords& language : languages) {
        for (const std::string_view word : language.*list) {
            if (word.size() > longest && endsWithWord(text, end, word)) {
                longest = word.size();
            }
        }
    }
    return longest;
}

}  // namespace

Announcement announcementBefore(std::string_view textBefore) {
    std::size_t end = textBefore.size();
    for (int connecting = 0; connecting <= mostConnectingWords; ++connecting) {
        end = pastMarks(textBefore, end);
        if (wordEnding(textBefore, end, &LanguageWords::announcingServices) > 0) {
            return Announcement::telephoneOrService;
        }
        if (wordEnding(textBefore, end, &LanguageWords::announcingTelephones) > 0) {
            return Announcement::telephone;
        }
        if (wordEnding(textBefore, end, &LanguageWords::announcingPostcodes) > 0) {
            return Announcement::postcode;
        }
        const std::size_t connector = wordEnding(textBefore, end, &LanguageWords::connecting);
        if (connector == 0) {
            return Announcement::none;
        }
        end -= connector;
    }
    return Announcement::none;
}

bool namesServiceAfter(std::string_view textAfter) {
    return std::ranges::any_of(
        serviceWords, [textAfter](std::string_view word) { return textAfter.starts_with(word); });
}

bool isServiceNumber(std::string_view digits) {
    return std::ranges::any_of(serviceNumberShapes, [digits](const ServiceNumberShape& shape) {
        return digits.size() == shape.digits && digits.starts_with(shape.lead);
    });
}

}  // namespace sonavex::Numbers::TelephoneWords
