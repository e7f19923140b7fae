// A rate written with a slash after an amount, in every language: a price "a" unit and a count
// "per" unit in English, «al mes», «la hora», «de l'heure», «par jour», 每斤 after the amount,
// ひとり before it; the noun counted before the slash, or the unit's symbol, said as they are. The
// traps stay as they read without the rule: a slash between two words, a date or a fraction of
// digits, a unit written with a slash already, a second slash, a code.

#include <gtest/gtest.h>

#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/RateWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace rates_with_a_slash_tests {

using number_reading_expectations::expectRead;

// Checks the reading of an amount, a slash and a unit at two levels. Most tests give a speller and
// a table of written and spoken text to expectRead, one language at a time, with look-alikes that
// must not become rates. The last test goes beneath the spelling: it calls formAt with the English
// writing rules and looks at the rate stored in the amount, whose offsets no spoken text would
// reveal.
TEST(RatesWithASlashTests, EnglishSaysAPriceAUnitAndACountPerUnit) {
    // Money takes "a" or "an" by the sound of the unit, "an hour" but "a month", and counts take
    // "per". Two prices still use "per": $50/pp and €3,000/m². The same symbol can be worded both
    // ways: €2/kg is "a kilo", 10 mg/kg is "per kilogram". A magnitude is applied before the
    // currency, so $85k/yr is "eighty five thousand dollars a year", and a range says its rate
    // once, after the second end.
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"$9.99/mo", "nine dollars and ninety nine cents a month"},
                   {"60 words/minute", "sixty words per minute"},
                   {"$15/hour", "fifteen dollars an hour"},
                   {"€2/kg", "two euros a kilo"},
                   {"Rent is $1,200/month.", "Rent is one thousand two hundred dollars a month."},
                   {"Earn $20/h or more", "Earn twenty dollars an hour or more"},
                   {"$1/day", "one dollar a day"},
                   {"$85k/yr", "eighty five thousand dollars a year"},
                   {"$5 million/year", "five million dollars a year"},
                   {"$50/pp", "fifty dollars per person"},
                   {"$4.50/gal", "four dollars and fifty cents a gallon"},
                   {"€3,000/m²", "three thousand euros per square meter"},
                   {"The plan costs $9.99/Mo",
                    "The plan costs nine dollars and ninety nine cents a month"},
                   {"$10-15/hour", "ten to fifteen dollars an hour"},
                   // A count, its noun or its unit's symbol before the slash.
                   {"3 cups/day", "three cups per day"},
                   {"5 days/week", "five days per week"},
                   {"20-30 words/minute", "twenty to thirty words per minute"},
                   {"100 km/day", "one hundred kilometers per day"},
                   {"10 mg/kg twice a day", "ten milligrams per kilogram twice a day"},
                   {"25 kg/m²", "twenty five kilograms per square meter"},
                   {"1 GB/month", "one gigabyte per month"},
               });
}

// When no rate is made the numbers are still spelled and the slash stays in the text, as in "five
// dollars/person/night". A blank before the slash is enough to prevent a rate.
TEST(RatesWithASlashTests, EnglishLeavesASlashThatMakesNoRateAsItReads) {
    // Some slashes belong to another reading: 3/4 after "on" is a date, 24/7 drops its slash, and
    // km/h is a unit in its own right. 007 and A4 are codes, not amounts, so a unit after their
    // slash does not count.
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"and/or", "and/or"},
                   {"2 and/or 3", "two and/or three"},
                   {"the 2 men/women", "the two men/women"},
                   {"on 3/4 we left", "on March fourth we left"},
                   {"24/7 and 9/11", "twenty four seven and nine eleven"},
                   {"Drive at 130 km/h", "Drive at one hundred thirty kilometers per hour"},
                   {"100 Mbit/s", "one hundred Mbit/s"},
                   {"$5/person/night", "five dollars/person/night"},
                   {"$9.99 /mo", "nine dollars and ninety nine cents /mo"},
                   {"Agent 007/day", "Agent zero zero seven/day"},
                   {"A4/mo", "A four/mo"},
                   {"Windows 10/11", "Windows ten eleven"},
               });
}

// Dollars and cents are parted by a comma here, where the plain English speller says "and".
TEST(RatesWithASlashTests, LuxTtsSaysARateInItsWording) {
    // The rate goes inside the closing blank of the amount, so the spoken text ends in "a month"
    // and then one blank. In the range, the currency and the rate both wait for the second end.
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"$9.99/mo", "  nine  dollars,  ninety-nine  cents  a month "},
                   {"60 words/minute", " sixty  words per minute "},
                   {"$15/hour", "  fifteen  dollars  an hour "},
                   {"$10-15/hour", " ten  to   fifteen  dollars  an hour "},
                   {"100 km/day", " one hundred  kilometers per day "},
                   {"and/or", "and/or"},
               });
}

// The unit picks the linking word for a price: "al mes", "la hora", "el kilo", "por persona". One
// unit can differ between uses, since 15 €/hora is "la hora" but the speed km/h is "por hora".
TEST(RatesWithASlashTests, SpanishSaysARateAsItPricesIt) {
    // The point groups thousands and the comma marks decimals: 1.200 is twelve hundred, and 1,80 €
    // is one euro and eighty céntimos. Counts have a rate too, "por minuto" or "al día". After
    // "el", 3/4 is a fraction.
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"1.200 €/mes", "mil doscientos euros al mes"},
                   {"15 €/hora", "quince euros la hora"},
                   {"80 €/noche", "ochenta euros la noche"},
                   {"2 €/kg", "dos euros el kilo"},
                   {"12 €/persona", "doce euros por persona"},
                   {"1,80 €/l", "un euro con ochenta céntimos el litro"},
                   {"1.500 €/m²", "mil quinientos euros el metro cuadrado"},
                   {"60 palabras/minuto", "sesenta palabras por minuto"},
                   {"3 comidas/día", "tres comidas al día"},
                   {"5 km/día", "cinco kilómetros al día"},
                   // Traps.
                   {"y/o", "y/o"},
                   {"el 3/4", "el tres cuartos"},
                   {"100 km/h", "cien kilómetros por hora"},
               });
}

// Linking words again depend on the unit: "de l'heure" for both "heure" and "h", "par mois", "la
// nuit", "le kilo". A count uses "par" where a price may not, so a minute is "par minute" after
// words and "la minute" after cents.
TEST(RatesWithASlashTests, FrenchSaysARateAsItPricesIt) {
    // Zero euros go unsaid: 0,50 € is just "cinquante centimes". In 24 h/24 a number follows the
    // slash, which becomes "sur"; the spelled-out noun in "24 heures/24" does not trigger that and
    // keeps its slash.
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"15 €/heure", "quinze euros de l'heure"},
                   {"35 €/h", "trente-cinq euros de l'heure"},
                   {"1 200 €/mois", "mille deux cents euros par mois"},
                   {"30 000 €/an", "trente mille euros par an"},
                   {"80 €/nuit", "quatre-vingts euros la nuit"},
                   {"0,50 €/min", "cinquante centimes la minute"},
                   {"2 €/kg", "deux euros le kilo"},
                   {"12 €/personne", "douze euros par personne"},
                   {"60 mots/minute", "soixante mots par minute"},
                   {"100 km/jour", "cent kilomètres par jour"},
                   // A time out of the time there is, with a blank or without, is no rate.
                   {"24 h/24", "vingt-quatre heures sur vingt-quatre"},
                   {"24h/24", "vingt-quatre heures sur vingt-quatre"},
                   {"Ouvert 7 j/7 et 24 h/24.",
                    "Ouvert sept jours sur sept et vingt-quatre heures sur vingt-quatre."},
                   // Traps.
                   {"et/ou", "et/ou"},
                   {"24 heures/24", "vingt-quatre heures/vingt-quatre"},
               });
}

// 每 and the unit follow the amount, so the written order is kept. Latin symbols are put into
// Chinese words: kg becomes 公斤 and L becomes 升.
TEST(RatesWithASlashTests, MandarinSaysEachUnitAfterTheAmount) {
    // 2元 takes 两 but 2.5元 takes 二, and adding a rate must not disturb that. The sign in ¥30/人 is
    // said as 元 after the number, ahead of 每人. A plain fraction turns round instead, 3/4 giving
    // 四分之三.
    expectRead(sonavex::Numbers::mandarinNumberSpeller(), {
                                                              {"8元/斤", "八元每斤"},
                                                              {"2元/斤", "两元每斤"},
                                                              {"2.5元/斤", "二点五元每斤"},
                                                              {"3000元/月", "三千元每月"},
                                                              {"100公里/小时", "一百公里每小时"},
                                                              {"5万元/平方米", "五万元每平方米"},
                                                              {"8元/kg", "八元每公斤"},
                                                              {"5元/次", "五元每次"},
                                                              {"100元/晚", "一百元每晚"},
                                                              {"¥30/人", "三十元每人"},
                                                              {"10-20元/斤", "十到二十元每斤"},
                                                              {"油价8元/L", "油价八元每升"},
                                                              // Traps.
                                                              {"3/4", "四分之三"},
                                                              {"24/7", "二十四杠七"},
                                                              {"2024/05/06", "二零二四年五月六日"},
                                                          });
}

// The unit is spoken first although it is written last, so the reading cannot be built by adding
// words after the amount: 2000円/人 starts with ひとり. The blank stands before the unit, at the head
// of the whole phrase.
TEST(RatesWithASlashTests, JapaneseSaysOneOfTheUnitBeforeTheAmount) {
    // How "one" is said hangs on the unit: いっぱく for 泊, いっかい for 回, いちキロ for kg, and plain つき for
    // 月. Litres and metres take あたり instead. ¥2000 and 2000円 must give the same reading. The speed
    // 100km/h keeps its amount first.
    expectRead(
        sonavex::Numbers::japaneseNumberSpeller(),
        {
            {"2000円/人", " ひとりにせんえん"},
            {"¥2000/人", " ひとりにせんえん"},
            {"3000円/月", " つきさんぜんえん"},
            {"8000円/泊", " いっぱくはっせんえん"},
            {"1万円/泊", " いっぱくいちまんえん"},
            {"500円/回", " いっかいごひゃくえん"},
            {"1,000円/時間", " いちじかんせんえん"},
            {"500円/kg", " いちキロごひゃくえん"},
            // A price per litre, gram, metre or kilowatt-hour.
            {"ガソリンは168円/Lだった", "ガソリンは リットルあたりひゃくろくじゅうはちえんだった"},
            {"灯油は110円/ℓ", "灯油は リットルあたりひゃくじゅうえん"},
            {"168円/リットル", " リットルあたりひゃくろくじゅうはちえん"},
            {"牛肉は98円/gだった", "牛肉は いちグラムきゅうじゅうはちえんだった"},
            {"生地は500円/mで売る", "生地は メートルあたりごひゃくえんで売る"},
            {"電気代は31円/kWhです", "電気代は いちキロワットアワーさんじゅういちえんです"},
            // Traps.
            {"3/4", " よんぶんのさん"},
            {"100km/h", " ひゃくキロメートルまいじ"},
        });
}

// Where a rate's slash and unit stand; a rate is no part of its amount's form.
TEST(RatesWithASlashTests, TheScannerKeepsTheSlashAndTheUnitOfARate) {
    using namespace sonavex::Numbers;
    // The scanner reads by the rules of one language, so the unit words below, such as "minute"
    // and "mo", are the English ones.
    const NumberWriting writing = englishNumberSpeller().writing();
    // Gives nothing in three cases: no form at the offset, a form that is not an amount, or an
    // amount with no rate. The false checks below therefore do not tell which of these happened.
    // The rate is returned by value because the pointer to the amount leads into a local that ends
    // with the call.
    const auto rateAt = [&](std::string_view text, std::size_t offset) -> std::optional<Rate> {
        const auto form = formAt(text, offset, writing);
        const auto* amount = form ? std::get_if<Amount>(&form->value) : nullptr;
        return amount != nullptr ? amount->rate : std::nullopt;
    };
    const std::string_view words = "at 60 words/minute";
    // Offset 3 is the "6" of "60"; the scan starts right at the number.
    const auto perMinute = rateAt(words, 3);
    // Stops the test here if there is no rate, since the next lines dereference it.
    ASSERT_TRUE(perMinute);
    EXPECT_EQ(perMinute->unit->written, "minute");
    EXPECT_EQ(perMinute->slash, words.find('/'));
    // Offsets count from the start of the whole text, not from the number: the slash is at 11 and
    // the end is 18, one past the last letter of "minute".
    EXPECT_EQ(perMinute->end, words.size());
    // The form ends at 5, just after "60", although its rate reaches 18. Code that moves on from
    // the form's end alone would meet the noun and the slash again as plain text.
    EXPECT_EQ(formAt(words, 3, writing)->end, 5u);
    // The unit comes back in its lower-case spelling, whatever case the text used.
    EXPECT_EQ(rateAt("$9.99/Mo", 0)->unit->written, "mo");
    EXPECT_FALSE(rateAt("2 and/or 3", 0));
    EXPECT_FALSE(rateAt("60 words /minute", 0));
    // "days" gives no rate, while the singular in "3 cups/day" does.
    EXPECT_FALSE(rateAt("5 cups/days", 0));
    // A second slash cancels the first rate as well; the price is not kept as five dollars per
    // person.
    EXPECT_FALSE(rateAt("$5/person/night", 0));
}

}  // namespace rates_with_a_slash_tests
