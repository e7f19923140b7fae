#include "Sonavex/TTS/FrontEnd/Numbers/TelephoneWords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers::TelephoneWords {

namespace {

// One language's words around a telephone number or a postcode, in lower case.
struct LanguageWords {
    // After these a number is dialled, a service's short number too ("call", "拨打", "电话").
    std::span<const std::string_view> announcingServices;
    // After these only a telephone number is ("tel", "mobile", "手机"): a short number after
    // them counts ("手机120台").
    std::span<const std::string_view> announcingTelephones;
    // After these a postcode is, said digit by digit in its groups ("zip", "邮编", "〒").
    std::span<const std::string_view> announcingPostcodes;
    // Between such a word and the number ("at", "me", "al", "是").
    std::span<const std::string_view> connecting;
    // Written short with a point after them ("Tel.", "No.", "C.P."): after any other word a
    // point ends its sentence.
    std::span<const std::string_view> abbreviations;
    // Between two numbers, offering the second as another to call ("or", "或", «o»).
    std::span<const std::string_view> alternatives;
    // After a number called, the words that are no noun it counts: when and how to call, and
    // the words that join what follows ("now", "tonight", "or", "if", «ahora», «maintenant»),
    // those among them that end as a plural does too ("always", «después», «alors»). A phrase
    // is matched whole ("de inmediato").
    std::span<const std::string_view> followingCall;
    // The endings of an adverb ("quickly", «rápidamente», «rapidement»), of a word that says
    // what the caller does ("asking", «llamando»), of a plural ("companies", «euros»,
    // «hôpitaux»), and of words that end as a plural does and are none in any language
    // ("address", "bus", "crisis", «fois»).
    std::span<const std::string_view> adverbEndings;
    std::span<const std::string_view> gerundEndings;
    std::span<const std::string_view> pluralEndings;
    std::span<const std::string_view> singularEndings;
    // The nouns a number counts that no plural ending marks: the plurals that change their word
    // ("people", "children") and the words of a scale ("thousand", «mil»).
    std::span<const std::string_view> countedAsWritten;
    // The plurals after a service number that name what it reaches, and count nothing ("911
    // emergency services", «112 emergencias»).
    std::span<const std::string_view> namingService;
    // Right after a number, the counters that count it besides the Chinese measure words
    // (MandarinMeasureWords.h): traditional characters and Japanese counters ("個", "円", "通").
    std::span<const std::string_view> counting;
};

constexpr auto englishServices =
    std::to_array<std::string_view>({"call", "dial", "phone", "hotline"});
constexpr auto englishTelephones =
    std::to_array<std::string_view>({"telephone", "tel", "fax", "mobile", "cell"});
constexpr auto englishPostcodes = std::to_array<std::string_view>({"zip", "zipcode", "postcode"});
constexpr auto englishConnecting =
    std::to_array<std::string_view>({"at", "on", "me", "us", "number", "no", "is", "code"});
constexpr auto englishAbbreviations = std::to_array<std::string_view>({"tel", "no"});
constexpr auto englishAlternatives = std::to_array<std::string_view>({"or", "and", ","});
constexpr auto englishFollowingCall = std::to_array<std::string_view>(
    {// When and how to call.
     "now", "immediately", "right", "first", "instead", "straight", "directly", "again", "too",
     "also", "only", "yourself", "anytime", "today", "tonight", "tomorrow", "soon", "later", "once",
     "asap", "fast", "always", "sometimes", "please", "yes", "no",
     // The words that join what follows.
     "at", "in", "on", "for", "if", "to", "from", "when", "with", "without", "before", "after",
     "as", "by", "or", "and", "but", "then", "because", "so", "until", "unless", "while", "is",
     "was", "has", "does", "this", "its", "his", "us", "across", "towards", "besides", "whereas",
     "plus", "thus"});
constexpr auto englishAdverbEndings = std::to_array<std::string_view>({"ly"});
constexpr auto englishGerundEndings = std::to_array<std::string_view>({"ing"});
constexpr auto englishPluralEndings = std::to_array<std::string_view>({"s"});
constexpr auto englishSingularEndings = std::to_array<std::string_view>({"ss", "us", "is"});
constexpr auto englishCountedAsWritten = std::to_array<std::string_view>(
    {"people", "men", "women", "children", "police", "staff", "feet", "teeth", "hundred",
     "thousand", "million", "billion", "dozen", "percent"});
constexpr auto englishNamingService = std::to_array<std::string_view>({"services", "lines"});

constexpr auto spanishServices = std::to_array<std::string_view>(
    {"llámame", "llámanos", "llame", "llámenos", "llama", "llamar", "llamad", "teléfono"});
// «número», whose number is one of seven digits or more in the groups a telephone number is
// written in: «Mi número es el 600 123 456».
constexpr auto spanishTelephones = std::to_array<std::string_view>(
    {"tel", "tlf", "tfno", "móvil", "celular", "fax", "marca", "marque", "marcar", "número"});
constexpr auto spanishPostcodes = std::to_array<std::string_view>({"postal", "c.p", "cp"});
constexpr auto spanishConnecting = std::to_array<std::string_view>({"al", "el", "es", "número"});
constexpr auto spanishAbbreviations =
    std::to_array<std::string_view>({"tel", "tlf", "tfno", "c.p", "cp"});
constexpr auto spanishAlternatives = std::to_array<std::string_view>({"o", "u", "y", "e", ","});
constexpr auto spanishFollowingCall = std::to_array<std::string_view>(
    {// When and how to call.
     "ahora", "ya", "inmediatamente", "enseguida", "de inmediato", "de urgencia", "cuanto antes",
     "urgentemente", "rápidamente", "directamente", "gratis", "gratuitamente", "también", "hoy",
     "mañana", "pronto", "luego", "siempre", "además", "entonces", "jamás", "nunca", "todos",
     "todas",
     // The words that join what follows.
     "en", "para", "por", "si", "cuando", "desde", "con", "sin", "antes", "después", "o", "u", "y",
     "e", "ni", "pero", "más", "menos", "mientras", "pues", "tras", "es", "los", "las", "les",
     "nos", "sus", "mis", "tus"});
constexpr auto spanishAdverbEndings = std::to_array<std::string_view>({"mente"});
constexpr auto spanishGerundEndings = std::to_array<std::string_view>({"ando", "iendo"});
constexpr auto spanishPluralEndings = std::to_array<std::string_view>({"s"});
constexpr auto spanishCountedAsWritten = std::to_array<std::string_view>({"mil"});
constexpr auto spanishNamingService =
    std::to_array<std::string_view>({"emergencias", "urgencias", "servicios"});

constexpr auto frenchServices = std::to_array<std::string_view>(
    {"appelez", "appelle", "appeler", "composez", "composer", "téléphone"});
constexpr auto frenchTelephones =
    std::to_array<std::string_view>({"tél", "tel", "portable", "mobile", "fax"});
constexpr auto frenchPostcodes = std::to_array<std::string_view>({"postal"});
constexpr auto frenchConnecting =
    std::to_array<std::string_view>({"le", "au", "nous", "moi", "est", "numéro"});
constexpr auto frenchAbbreviations = std::to_array<std::string_view>({"tél", "tel"});
constexpr auto frenchAlternatives = std::to_array<std::string_view>({"ou", "et", ","});
constexpr auto frenchFollowingCall = std::to_array<std::string_view>(
    {// When and how to call.
     "maintenant", "immédiatement", "aussitôt", "tout de suite", "rapidement", "directement",
     "gratuitement", "aussi", "également", "vite", "ce soir", "demain", "toujours", "jamais",
     "alors", "puis", "plus", "tous", "toutes",
     // The words that join what follows.
     "en", "pour", "si", "quand", "dès", "depuis", "avant", "après", "avec", "sans", "à", "au",
     "ou", "et", "ni", "mais", "dans", "sous", "vers", "chez", "les", "des", "ses", "mes", "tes",
     "ces", "vos", "nos", "aux", "eux", "ceux", "mieux"});
constexpr auto frenchAdverbEndings = std::to_array<std::string_view>({"ment"});
constexpr auto frenchGerundEndings = std::to_array<std::string_view>({"ant"});
constexpr auto frenchPluralEndings = std::to_array<std::string_view>({"s", "x"});
constexpr auto frenchCountedAsWritten = std::to_array<std::string_view>({"mille"});
constexpr auto frenchNamingService =
    std::to_array<std::string_view>({"urgences", "secours", "services"});

// Simplified and traditional: 电话 and 電話, 拨打 and 撥打.
constexpr auto mandarinServices =
    std::to_array<std::string_view>({"拨打", "致电", "电话", "热线", "撥打", "電話", "熱線"});
constexpr auto mandarinTelephones =
    std::to_array<std::string_view>({"手机", "传真", "座机", "手機", "傳真"});
constexpr auto mandarinPostcodes =
    std::to_array<std::string_view>({"邮编", "邮政编码", "郵編", "郵政編碼"});
constexpr auto mandarinConnecting =
    std::to_array<std::string_view>({"是", "为", "号码", "号", "為", "號碼", "號"});
constexpr auto mandarinAlternatives = std::to_array<std::string_view>(
    {"或", "或者", "或是", "和", "及", "与", "與", "、", "，", ","});
// The traditional forms of the measure words whose simplified forms differ.
constexpr auto mandarinCounting = std::to_array<std::string_view>(
    {"個", "臺", "輛", "張", "隻", "條", "塊", "場", "筆", "層", "種", "萬", "億", "歲"});

constexpr auto japaneseServices = std::to_array<std::string_view>({"電話"});
constexpr auto japaneseTelephones =
    std::to_array<std::string_view>({"携帯", "フリーダイヤル", "ファックス"});
// The postal mark 〒 and the word for a postcode.
constexpr auto japanesePostcodes = std::to_array<std::string_view>({"〒", "郵便番号"});
constexpr auto japaneseConnecting = std::to_array<std::string_view>({"は", "番号"});
constexpr auto japaneseAlternatives = std::to_array<std::string_view>({"または", "か", "や", "、"});
// The counters that are no Chinese measure word as written.
constexpr auto japaneseCounting = std::to_array<std::string_view>(
    {"個", "円", "通", "社", "軒", "冊", "歳", "億", "日", "分", "時間", "ヶ所", "か所", "カ所"});

constexpr std::array<LanguageWords, 5> languages = {{
    {.announcingServices = englishServices,
     .announcingTelephones = englishTelephones,
     .announcingPostcodes = englishPostcodes,
     .connecting = englishConnecting,
     .abbreviations = englishAbbreviations,
     .alternatives = englishAlternatives,
     .followingCall = englishFollowingCall,
     .adverbEndings = englishAdverbEndings,
     .gerundEndings = englishGerundEndings,
     .pluralEndings = englishPluralEndings,
     .singularEndings = englishSingularEndings,
     .countedAsWritten = englishCountedAsWritten,
     .namingService = englishNamingService,
     .counting = {}},
    {.announcingServices = spanishServices,
     .announcingTelephones = spanishTelephones,
     .announcingPostcodes = spanishPostcodes,
     .connecting = spanishConnecting,
     .abbreviations = spanishAbbreviations,
     .alternatives = spanishAlternatives,
     .followingCall = spanishFollowingCall,
     .adverbEndings = spanishAdverbEndings,
     .gerundEndings = spanishGerundEndings,
     .pluralEndings = spanishPluralEndings,
     .singularEndings = {},
     .countedAsWritten = spanishCountedAsWritten,
     .namingService = spanishNamingService,
     .counting = {}},
    {.announcingServices = frenchServices,
     .announcingTelephones = frenchTelephones,
     .announcingPostcodes = frenchPostcodes,
     .connecting = frenchConnecting,
     .abbreviations = frenchAbbreviations,
     .alternatives = frenchAlternatives,
     .followingCall = frenchFollowingCall,
     .adverbEndings = frenchAdverbEndings,
     .gerundEndings = frenchGerundEndings,
     .pluralEndings = frenchPluralEndings,
     .singularEndings = {},
     .countedAsWritten = frenchCountedAsWritten,
     .namingService = frenchNamingService,
     .counting = {}},
    {.announcingServices = mandarinServices,
     .announcingTelephones = mandarinTelephones,
     .announcingPostcodes = mandarinPostcodes,
     .connecting = mandarinConnecting,
     .abbreviations = {},
     .alternatives = mandarinAlternatives,
     .followingCall = {},
     .adverbEndings = {},
     .gerundEndings = {},
     .pluralEndings = {},
     .singularEndings = {},
     .countedAsWritten = {},
     .namingService = {},
     .counting = mandarinCounting},
    {.announcingServices = japaneseServices,
     .announcingTelephones = japaneseTelephones,
     .announcingPostcodes = japanesePostcodes,
     .connecting = japaneseConnecting,
     .abbreviations = {},
     .alternatives = japaneseAlternatives,
     .followingCall = {},
     .adverbEndings = {},
     .gerundEndings = {},
     .pluralEndings = {},
     .singularEndings = {},
     .countedAsWritten = {},
     .namingService = {},
     .counting = japaneseCounting},
}};

// Words after a short number that name what it reaches: a website or a hotline.
constexpr auto serviceWords = std::to_array<std::string_view>(
    {"网站", "官网", "热线", "客服", "专线", "網站", "官網", "熱線", "專線"});

// The states, the capital's district and the territories of the United States, as street
// addresses write them before a ZIP code.
constexpr auto placeCodes = std::to_array<std::string_view>(
    {"AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL",
     "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE",
     "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD",
     "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "PR", "GU", "VI", "AS", "MP"});

// The most words looked through between an announcing word and the number, and the most blanks
// and marks between two words.
constexpr int mostConnectingWords = 3;
constexpr int mostMarks = 4;

// The marks that may stand between an announcing word and its number. A line break is none: the
// announcement ends with its line.
bool isMarkBetweenWords(char32_t scalar) {
    return isAmountBlank(scalar) || scalar == U'\t' || scalar == U':' ||
           scalar == 0xFF1A /* full-width colon */ || scalar == U'.' || scalar == U'-';
}

// The blanks and marks that end the text at `end`: where they start, and whether a point is
// among them.
struct Marks {
    std::size_t start = 0;
    bool point = false;
};

Marks marksBefore(std::string_view text, std::size_t end) {
    Marks marks{.start = end};
    for (int count = 0; count < mostMarks && marks.start > 0; ++count) {
        const auto before = characterBefore(text, marks.start);
        if (!before || !isMarkBetweenWords(*before)) {
            break;
        }
        marks.point = marks.point || *before == U'.';
        marks.start = previousStart(text, marks.start);
    }
    return marks;
}

// Where the blanks that end the text at `end` start.
std::size_t pastBlanks(std::string_view text, std::size_t end) {
    for (int count = 0; count < mostMarks && end > 0; ++count) {
        const auto before = characterBefore(text, end);
        if (!before || !isAmountBlank(*before)) {
            break;
        }
        end = previousStart(text, end);
    }
    return end;
}

// Whether the text at `start` holds the word, in lower case, in any ASCII letter case.
bool holdsWordAt(std::string_view text, std::size_t start, std::string_view word) {
    return start + word.size() <= text.size() &&
           equalsInLowerCase(text.substr(start, word.size()), word);
}

// Whether the word, in lower case, ends the text at `end` in any ASCII letter case; a word of an
// alphabet only where no letter stands right before it.
bool endsWithWord(std::string_view text, std::size_t end, std::string_view word) {
    if (word.size() > end || !holdsWordAt(text, end - word.size(), word)) {
        return false;
    }
    if (!isAlphabetLetter(characterAt(word, 0).scalar)) {
        return true;
    }
    const auto before = characterBefore(text, end - word.size());
    return !before || !isAlphabetLetter(*before);
}

// Whether the text starts with the word, in lower case, in any ASCII letter case, and no letter
// follows it.
bool startsWithWord(std::string_view text, std::string_view word) {
    return holdsWordAt(text, 0, word) && !isAlphabetLetter(characterAt(text, word.size()).scalar);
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

bool startsWithOneOf(std::string_view text,
                     std::span<const std::string_view> LanguageWords::*list) {
    return std::ranges::any_of(languages, [&](const LanguageWords& language) {
        return std::ranges::any_of(
            language.*list, [text](std::string_view word) { return text.starts_with(word); });
    });
}

bool startsWithWordOf(std::string_view text,
                      std::span<const std::string_view> LanguageWords::*list) {
    return std::ranges::any_of(languages, [&](const LanguageWords& language) {
        return std::ranges::any_of(
            language.*list, [text](std::string_view word) { return startsWithWord(text, word); });
    });
}

// The letters of an alphabet that start the text: a word.
std::string_view letterWordAt(std::string_view text) {
    std::size_t end = 0;
    for (Character letter = characterAt(text, 0);
         end < text.size() && isAlphabetLetter(letter.scalar); letter = characterAt(text, end)) {
        end += letter.length;
    }
    return text.substr(0, end);
}

// Whether the word ends, in any ASCII letter case, with one of the endings, and is longer than
// it.
bool endsWithOneOf(std::string_view word, std::span<const std::string_view> endings) {
    return std::ranges::any_of(endings, [word](std::string_view ending) {
        return word.size() > ending.size() &&
               equalsInLowerCase(word.substr(word.size() - ending.size()), ending);
    });
}

// The same, for the endings of one of the lists of any language.
bool endsWithOneOf(std::string_view word, std::span<const std::string_view> LanguageWords::*list) {
    return std::ranges::any_of(languages, [&](const LanguageWords& language) {
        return endsWithOneOf(word, language.*list);
    });
}

// Whether a language's list holds the word, in any ASCII letter case.
bool listedIn(std::string_view word, std::span<const std::string_view> LanguageWords::*list) {
    return std::ranges::any_of(
        languages, [&](const LanguageWords& language) { return listsWord(language.*list, word); });
}

// Whether a language counts with the word: a plural by its ending, that no ending of a singular
// explains ("companies", «euros», «hôpitaux»; not "address", "bus"), or a noun counted as written
// ("people", «mil»); not a plural that names what a service number reaches ("services").
bool isCountedNoun(std::string_view word) {
    if (word.empty() || listedIn(word, &LanguageWords::namingService)) {
        return false;
    }
    return listedIn(word, &LanguageWords::countedAsWritten) ||
           (endsWithOneOf(word, &LanguageWords::pluralEndings) &&
            !endsWithOneOf(word, &LanguageWords::singularEndings));
}

}  // namespace

Announcement announcementBefore(std::string_view textBefore) {
    std::size_t end = textBefore.size();
    for (int connecting = 0; connecting <= mostConnectingWords; ++connecting) {
        const Marks marks = marksBefore(textBefore, end);
        end = marks.start;
        if (marks.point && wordEnding(textBefore, end, &LanguageWords::abbreviations) == 0) {
            return Announcement::none;
        }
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

std::optional<std::size_t> alternativeBefore(std::string_view textBefore) {
    std::size_t end = pastBlanks(textBefore, textBefore.size());
    for (int connecting = 0; connecting <= mostConnectingWords; ++connecting) {
        if (const std::size_t alternative =
                wordEnding(textBefore, end, &LanguageWords::alternatives)) {
            return pastBlanks(textBefore, end - alternative);
        }
        const std::size_t connector = wordEnding(textBefore, end, &LanguageWords::connecting);
        if (connector == 0) {
            return std::nullopt;
        }
        end = pastBlanks(textBefore, end - connector);
    }
    return std::nullopt;
}

bool countsWordAfter(std::string_view textAfter) {
    if (MandarinMeasureWords::startsWithMeasureWord({}, textAfter) ||
        startsWithOneOf(textAfter, &LanguageWords::counting)) {
        return true;
    }
    const Character next = characterAt(textAfter, 0);
    if (isAlphabetLetter(next.scalar)) {
        return true;
    }
    if (!isAmountBlank(next.scalar)) {
        return false;
    }
    const std::string_view rest = textAfter.substr(next.length);
    const std::string_view first = letterWordAt(rest);
    if (first.empty() || startsWithWordOf(rest, &LanguageWords::followingCall)) {
        return false;
    }
    if (isCountedNoun(first)) {
        return true;
    }
    // One word may describe the noun before it ("911 emergency rooms"); an adverb or a word of
    // what the caller does tells how to call ("911 quickly", "911 asking for help").
    if (endsWithOneOf(first, &LanguageWords::adverbEndings) ||
        endsWithOneOf(first, &LanguageWords::gerundEndings)) {
        return false;
    }
    const std::string_view afterFirst = rest.substr(first.size());
    const Character blank = characterAt(afterFirst, 0);
    if (!isAmountBlank(blank.scalar)) {
        return false;
    }
    const std::string_view second = afterFirst.substr(blank.length);
    return !startsWithWordOf(second, &LanguageWords::followingCall) &&
           isCountedNoun(letterWordAt(second));
}

bool namesServiceAfter(std::string_view textAfter) {
    return std::ranges::any_of(
        serviceWords, [textAfter](std::string_view word) { return textAfter.starts_with(word); });
}

bool isServiceNumber(std::span<const std::string_view> numbers, std::string_view digits) {
    return std::ranges::any_of(numbers, [digits](std::string_view number) {
        return number.size() == digits.size() &&
               std::ranges::equal(number, digits, [](char shape, char digit) {
                   return shape == 'x' || shape == digit;
               });
    });
}

bool placeBefore(std::string_view textBefore) {
    const auto blank = characterBefore(textBefore, textBefore.size());
    if (!blank || !isAmountBlank(*blank)) {
        return false;
    }
    const std::string_view place =
        textBefore.substr(0, previousStart(textBefore, textBefore.size()));
    return std::ranges::any_of(placeCodes, [place](std::string_view code) {
        if (!place.ends_with(code)) {
            return false;
        }
        const auto before = characterBefore(place, place.size() - code.size());
        return !before || !isAlphabetLetter(*before);
    });
}

}  // namespace sonavex::Numbers::TelephoneWords
