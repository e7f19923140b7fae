/*
 * Turns the unit written after a slash into the words said for it, from one constant table per
 * language. The caller passes the table of its language to the look-up, which walks it once and
 * hands back a pointer to the longest unit that fits the start of the text, or null. Each table at
 * the end of the code is a view over an array above it. The arrays are constant and live as long
 * as the program, so views and returned pointers stay valid and no call changes shared state.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberCharacters.h"
#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

namespace sonavex::Numbers {

namespace rate_words {
namespace {

// A price is "a" unit ("$9.99 a month", "two euros a kilo"), a count "per" unit ("sixty words per
// minute", "ten milligrams per kilogram").
constexpr auto english = std::to_array<RateWord>({
    {"mo", "a month", "per month"},
    {"mth", "a month", "per month"},
    {"month", "a month", "per month"},
    {"yr", "a year", "per year"},
    {"year", "a year", "per year"},
    {"wk", "a week", "per week"},
    {"week", "a week", "per week"},
    {"day", "a day", "per day"},
    {"h", "an hour", "per hour"},
    {"hr", "an hour", "per hour"},
    {"hour", "an hour", "per hour"},
    {"min", "a minute", "per minute"},
    {"minute", "a minute", "per minute"},
    {"sec", "a second", "per second"},
    {"second", "a second", "per second"},
    {"person", "a person", "per person"},
    {"pp", "per person", "per person"},
    {"head", "a head", "per head"},
    {"night", "a night", "per night"},
    {"user", "a user", "per user"},
    {"seat", "a seat", "per seat"},
    {"unit", "a unit", "per unit"},
    {"item", "an item", "per item"},
    {"piece", "a piece", "per piece"},
    {"serving", "a serving", "per serving"},
    {"kg", "a kilo", "per kilogram"},
    {"lb", "a pound", "per pound"},
    {"oz", "an ounce", "per ounce"},
    {"gal", "a gallon", "per gallon"},
    {"m²", "per square meter", "per square meter"},
    {"m2", "per square meter", "per square meter"},
});

// Where the two forms differ, as for "h" or "kg", a price takes the article and a count takes
// "por": «la hora», «por hora». Rows such as "mes" and "persona" repeat one phrase so that both
// fields are filled. The order of rows is free, since the look-up compares lengths, but a second
// row with the same `written` would never be returned.
constexpr auto spanish = std::to_array<RateWord>({
    {"mes", "al mes", "al mes"},
    {"año", "al año", "al año"},
    {"día", "al día", "al día"},
    {"dia", "al día", "al día"},
    {"semana", "a la semana", "a la semana"},
    {"h", "la hora", "por hora"},
    {"hora", "la hora", "por hora"},
    {"min", "el minuto", "por minuto"},
    {"minuto", "el minuto", "por minuto"},
    {"seg", "el segundo", "por segundo"},
    {"segundo", "el segundo", "por segundo"},
    {"persona", "por persona", "por persona"},
    {"pers", "por persona", "por persona"},
    {"noche", "la noche", "por noche"},
    {"unidad", "la unidad", "por unidad"},
    {"ud", "la unidad", "por unidad"},
    {"kg", "el kilo", "por kilo"},
    {"kilo", "el kilo", "por kilo"},
    {"l", "el litro", "por litro"},
    {"litro", "el litro", "por litro"},
    {"m²", "el metro cuadrado", "por metro cuadrado"},
    {"m2", "el metro cuadrado", "por metro cuadrado"},
});

// A wage is «de l'heure», a price by the minute, the night, the kilo or the litre «la minute»,
// «le kilo».
constexpr auto french = std::to_array<RateWord>({
    {"mois", "par mois", "par mois"},
    {"an", "par an", "par an"},
    {"année", "par an", "par an"},
    {"j", "par jour", "par jour"},
    {"jour", "par jour", "par jour"},
    {"semaine", "par semaine", "par semaine"},
    {"h", "de l'heure", "par heure"},
    {"heure", "de l'heure", "par heure"},
    {"min", "la minute", "par minute"},
    {"mn", "la minute", "par minute"},
    {"minute", "la minute", "par minute"},
    {"seconde", "la seconde", "par seconde"},
    {"personne", "par personne", "par personne"},
    {"pers", "par personne", "par personne"},
    {"nuit", "la nuit", "par nuit"},
    {"nuitée", "la nuitée", "par nuitée"},
    {"unité", "l'unité", "par unité"},
    {"kg", "le kilo", "par kilo"},
    {"kilo", "le kilo", "par kilo"},
    {"l", "le litre", "par litre"},
    {"litre", "le litre", "par litre"},
    {"m²", "le mètre carré", "par mètre carré"},
    {"m2", "le mètre carré", "par mètre carré"},
});

// 每 and the unit, after the amount ("8元/斤" 八元每斤).
constexpr auto mandarin = std::to_array<RateWord>({
    {"月", "每月", "每月"},
    {"年", "每年", "每年"},
    {"天", "每天", "每天"},
    {"日", "每日", "每日"},
    {"周", "每周", "每周"},
    {"小时", "每小时", "每小时"},
    {"h", "每小时", "每小时"},
    {"分钟", "每分钟", "每分钟"},
    {"秒", "每秒", "每秒"},
    {"人", "每人", "每人"},
    {"位", "每位", "每位"},
    {"次", "每次", "每次"},
    {"晚", "每晚", "每晚"},
    {"斤", "每斤", "每斤"},
    {"公斤", "每公斤", "每公斤"},
    {"千克", "每千克", "每千克"},
    {"kg", "每公斤", "每公斤"},
    {"克", "每克", "每克"},
    {"吨", "每吨", "每吨"},
    {"升", "每升", "每升"},
    {"l", "每升", "每升"},
    {"度", "每度", "每度"},
    {"个", "每个", "每个"},
    {"件", "每件", "每件"},
    {"台", "每台", "每台"},
    {"张", "每张", "每张"},
    {"瓶", "每瓶", "每瓶"},
    {"盒", "每盒", "每盒"},
    {"股", "每股", "每股"},
    {"公里", "每公里", "每公里"},
    {"平方米", "每平方米", "每平方米"},
    {"平米", "每平米", "每平米"},
    {"㎡", "每平方米", "每平方米"},
    {"m²", "每平方米", "每平方米"},
});

// One of the unit, said before the amount as Japanese prices it ("2000円/人" ひとりにせんえん,
// "3000円/月" つきさんぜんえん).
constexpr auto japanese = std::to_array<RateWord>({
    {"人", "ひとり", "ひとり"},
    {"名", "いちめい", "いちめい"},
    {"月", "つき", "つき"},
    {"年", "ねん", "ねん"},
    {"日", "いちにち", "いちにち"},
    {"週", "いっしゅう", "いっしゅう"},
    {"時間", "いちじかん", "いちじかん"},
    {"h", "いちじかん", "いちじかん"},
    {"分", "いっぷん", "いっぷん"},
    {"泊", "いっぱく", "いっぱく"},
    {"回", "いっかい", "いっかい"},
    {"個", "いっこ", "いっこ"},
    {"枚", "いちまい", "いちまい"},
    {"本", "いっぽん", "いっぽん"},
    {"台", "いちだい", "いちだい"},
    {"杯", "いっぱい", "いっぱい"},
    {"食", "いっしょく", "いっしょく"},
    {"袋", "ひとふくろ", "ひとふくろ"},
    {"箱", "ひとはこ", "ひとはこ"},
    {"キロ", "いちキロ", "いちキロ"},
    {"kg", "いちキロ", "いちキロ"},
    {"g", "いちグラム", "いちグラム"},
    {"グラム", "いちグラム", "いちグラム"},
    {"l", "リットルあたり", "リットルあたり"},
    {"ℓ", "リットルあたり", "リットルあたり"},
    {"リットル", "リットルあたり", "リットルあたり"},
    {"m", "メートルあたり", "メートルあたり"},
    {"メートル", "メートルあたり", "メートルあたり"},
    {"km", "いちキロメートル", "いちキロメートル"},
    {"kwh", "いちキロワットアワー", "いちキロワットアワー"},
});

// Whether a word of an alphabet ends at the offset: no letter or digit goes on after it.
bool endsWord(std::string_view text, std::size_t offset) {
    // The offset equals the text's size when the unit is the last thing written ("$9.99/mo"), so
    // this call relies on characterAt accepting the end of the text.
    const Character next = characterAt(text, offset);
    return !isAlphabetLetter(next.scalar) && !digitValue(next.scalar);
}

}  // namespace
}  // namespace rate_words

// For "month" the English row "mo" matches the first two letters but is refused because "n" goes
// on after it; the row "month" then matches and ends the word, so its entry is returned.
const RateWord* rateWordAtStartOf(const RateWords& words, std::string_view text) {
    const RateWord* found = nullptr;
    for (const RateWord& unit : words.units) {
        const std::string_view written = unit.written;
        // The length test comes first, so a row no longer than the one already found is passed
        // over without comparing text, and of two equally long rows the earlier stays. Sizes are
        // in bytes, which ranks the rows correctly because each match starts at the same place.
        // The size test refuses a unit longer than what is left of the text, and with it every
        // unit when the text is empty.
        if ((found != nullptr && found->written.size() >= written.size()) ||
            text.size() < written.size() ||
            !equalsInLowerCase(text.substr(0, written.size()), written)) {
            continue;
        }
        // Chinese and Japanese put no blank between words, so a unit such as "斤" counts even with
        // more characters right after it, while "h" must not match the start of "hr".
        if (!isAlphabetWord(written) || rate_words::endsWord(text, written.size())) {
            // The address is of the table's own entry: the loop has to bind by reference, as a
            // pointer to a copy would dangle after the iteration.
            found = &unit;
        }
    }
    return found;
}

// A constexpr variable at namespace scope is by default visible in its own source file only. The
// extern declarations in the included header give these five external linkage, so without that
// include other files could not link to them. Being constant expressions, they are ready before
// any code runs at start-up.
constexpr RateWords englishRateWords{rate_words::english};
constexpr RateWords spanishRateWords{rate_words::spanish};
constexpr RateWords frenchRateWords{rate_words::french};
constexpr RateWords mandarinRateWords{rate_words::mandarin};
constexpr RateWords japaneseRateWords{rate_words::japanese};

}  // namespace sonavex::Numbers
