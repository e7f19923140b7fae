// A scale written as a word or letters with an amount of money, a currency sign before the
// number or right after the scale, in every language: the number, its scale and then the
// currency («€5 millones» cinco millones de euros, «5 millions €» cinq millions d'euros,
// "$1.2万" 一点二万美元, "¥30 b" thirty billion yen). A word of a scale with no currency sign
// around it, or a word that only starts like one, reads as written. And every currency sign of the
// currency block a country uses, and the dollars, pesos and reais written with letters before the
// dollar sign, named in every language (a table per language, the names being a list): "30 ₽"
// trente roubles, "R$ 50" fifty reais; letters that name no country's dollar stay as written.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in one batch: the helpers live in a namespace of their own.
namespace scale_words_after_money_tests {
namespace {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(ScaleWordsAfterMoneyTests, EnglishReadsTheScaleBeforeTheCurrency) {
    expectRead(englishNumberSpeller(),
               {
                   {"$5 million", "five million dollars"},
                   {"£2bn", "two billion pounds"},
                   {"¥30 b", "thirty billion yen"},
                   {"$1.2 billion", "one point two billion dollars"},
                   {"$3 thousand", "three thousand dollars"},
                   {"€4.5 trillion", "four point five trillion euros"},
                   {"$5 Quadrillion", "five quadrillion dollars"},
                   {"$5million", "five million dollars"},
                   // Any blank of the line before the word, and the word in any letter case.
                   {"$5\u00A0million", "five million dollars"},
                   {"$5\tbillion", "five billion dollars"},
                   {"$5 MILLION", "five million dollars"},
                   {"$5 BILLION", "five billion dollars"},
                   {"$5 tHousand", "five thousand dollars"},
                   // Letters of a scale after one blank, as right after the digits.
                   {"$5 m", "five million dollars"},
                   {"$7 k", "seven thousand dollars"},
                   {"£2 bn", "two billion pounds"},
                   // A scale between the number and the currency sign after it.
                   {"5 million €", "five million euros"},
                   {"2 billion $", "two billion dollars"},
                   // A sign before the money, a range whose first amount carries the currency.
                   {"-$3 million", "minus three million dollars"},
                   {"$5–10 million", "five to ten million dollars"},
                   {"The deal is worth $12 billion.", "The deal is worth twelve billion dollars."},
                   // A scale word joined by a hyphen, as a compound is written.
                   {"from $26.5-billion in 1949",
                    "from twenty six point five billion dollars in "
                    "nineteen forty nine"},
                   {"to $44.3-billion", "to forty four point three billion dollars"},
                   {"$75-billion by 1970", "seventy five billion dollars by nineteen seventy"},
                   {"a $5-million deal", "a five million dollars deal"},
                   {"£2-Thousand", "two thousand pounds"},
                   // The words around them decide nothing: an odd line stays odd.
                   {"$5 million people", "five million dollars people"},
                   // No scale: a longer word, no currency sign, a word on the next line, a word
                   // of another language.
                   {"$5 millionaire", "five dollars millionaire"},
                   {"$5 bill", "five dollars bill"},
                   {"$5-bill", "five dollars-bill"},
                   {"$5-millionaire", "five dollars-millionaire"},
                   {"5-million", "five-million"},
                   {"$5- million", "five dollars- million"},
                   {"a) $5 b) $10", "a) five dollars b) ten dollars"},
                   {"5 million dollars", "five million dollars"},
                   {"5-10 million people", "five to ten million people"},
                   {"in 2010 million", "in twenty ten million"},
                   {"$5\nmillion", "five dollars\nmillion"},
                   {"€5 millones", "five euros millones"},
                   {"$1.2万", "one point two dollars 万"},
                   // A date with slashes, a hyphen and a slash between words stay as they read.
                   {"05/06/2024", "May sixth, twenty twenty four"},
                   {"a well-known 5 million", "a well-known five million"},
                   {"$5 and/or €6", "five dollars and/or six euros"},
               });
}

TEST(ScaleWordsAfterMoneyTests, LuxTtsReadsTheScaleBeforeTheCurrency) {
    expectRead(luxTtsNumberSpeller(),
               {
                   {"$5 million", "  five  million dollars "},
                   {"¥30 b", "  thirty  billion yen "},
                   {"$5 m", "  five  million dollars "},
                   {"5 million €", "  five  million euros "},
                   {"$5–10 million", " five  to   ten  million dollars "},
                   {"$5 millionaire", "  five  dollars  millionaire"},
                   {"$26.5-billion", "  twenty-six  point  five  billion dollars "},
                   {"$5-bill", "  five  dollars -bill"},
                   {"5-10 million people", " five  to  ten  million people"},
               });
}

TEST(ScaleWordsAfterMoneyTests, SpanishReadsTheScaleBeforeTheCurrency) {
    expectRead(
        spanishNumberSpeller(),
        {
            {"€5 millones", "cinco millones de euros"},
            {"€3 mil millones", "tres mil millones de euros"},
            {"$ 10 mil", "diez mil dólares"},
            {"€1 millón", "un millón de euros"},
            {"€2,5 millones", "dos coma cinco millones de euros"},
            {"$5 billones", "cinco billones de dólares"},
            {"€2 millardos", "dos mil millones de euros"},
            {"£7 MILLONES", "siete millones de libras"},
            {"€5 Millones", "cinco millones de euros"},
            {"€1 MILLÓN", "un millón de euros"},
            {"€3 Mil Millones", "tres mil millones de euros"},
            {"€5\u00A0millones", "cinco millones de euros"},
            {"€5\u202Fmillones", "cinco millones de euros"},
            {"€5\tmillones", "cinco millones de euros"},
            // A scale between the number and the currency sign after it.
            {"5 millones €", "cinco millones de euros"},
            {"1 millón €", "un millón de euros"},
            {"3 mil €", "tres mil euros"},
            {"5 mil millones €", "cinco mil millones de euros"},
            {"El fichaje costó €80 millones.", "El fichaje costó ochenta millones de euros."},
            {"Recaudó $ 10 mil en un día.", "Recaudó diez mil dólares en un día."},
            // No scale: a word that is none, a longer word, a currency written as a word.
            {"€5 más", "cinco euros más"},
            {"€5 milímetros", "cinco euros milímetros"},
            {"5 millones de euros", "cinco millones de euros"},
            {"5-10 millones de personas", "cinco a diez millones de personas"},
            {"en 2010 millones de personas", "en dos mil diez millones de personas"},
            {"el 05/06/2024", "el cinco de junio de dos mil veinticuatro"},
            {"la bien-estar de 5 millones", "la bien-estar de cinco millones"},
            {"€5 y/o €6", "cinco euros y/o seis euros"},
        });
}

TEST(ScaleWordsAfterMoneyTests, FrenchReadsTheScaleBeforeTheCurrency) {
    expectRead(
        frenchNumberSpeller(),
        {
            {"5 millions €", "cinq millions d'euros"},
            {"€5 millions", "cinq millions d'euros"},
            {"€5 Milliards", "cinq milliards d'euros"},
            {"5\u202Fmillions €", "cinq millions d'euros"},
            {"€ 5 milliards", "cinq milliards d'euros"},
            {"1 million €", "un million d'euros"},
            {"€2,5 milliards", "deux virgule cinq milliards d'euros"},
            {"3 mille €", "trois mille euros"},
            {"5 milliards $", "cinq milliards de dollars"},
            {"Le budget atteint 12 milliards €.", "Le budget atteint douze milliards d'euros."},
            {"5 millions d'euros", "cinq millions d'euros"},
            {"5 millions de personnes", "cinq millions de personnes"},
            {"5-10 millions de personnes", "cinq à dix millions de personnes"},
            {"en 2010 millions", "en deux mille dix millions"},
            {"le 05/06/2024", "le cinq juin deux mille vingt-quatre"},
            {"€5 et/ou €6", "cinq euros et/ou six euros"},
            {"€5 milliardaires", "cinq euros milliardaires"},
        });
}

TEST(ScaleWordsAfterMoneyTests, MandarinSaysItsMyriadsAfterTheNumberAsWritten) {
    expectRead(mandarinNumberSpeller(),
               {
                   {"$1.2万", "一点二万美元"},
                   {"¥30亿", "三十亿元"},
                   {"$1.5亿", "一点五亿美元"},
                   {"€1.25万", "一点二五万欧元"},
                   {"$1万亿", "一万亿美元"},
                   {"¥1萬", "一万元"},
                   {"¥2億", "两亿元"},
                   {"¥30 亿", "三十亿元"},
                   {"¥30\u00A0亿", "三十亿元"},
                   {"公司融资$500万。", "公司融资五百万美元。"},
                   // Any other scale is the number it makes.
                   {"$3千万", "三千万美元"},
                   {"$3百万", "三百万美元"},
                   {"¥2千", "两千元"},
                   {"$85k", "八万五千美元"},
                   // No currency sign: the number and its words as written.
                   {"3千万元", "三千万元"},
                   {"2019年融资1.2万美元", "二零一九年融资一点二万美元"},
                   {"05/06/2024", "二零二四年六月五日"},
               });
}

TEST(ScaleWordsAfterMoneyTests, JapaneseSaysTheScaleWithItsSoundChanges) {
    expectRead(japaneseNumberSpeller(),
               {
                   {"$1.2万", " いちてんにまんドル"},
                   {"¥30億", " さんじゅうおくえん"},
                   {"¥3千万", " さんぜんまんえん"},
                   {"$5万", " ごまんドル"},
                   {"€1.5億", " いちてんごおくユーロ"},
                   {"$3千", " さんぜんドル"},
                   {"$2兆", " にちょうドル"},
                   {"$1.5兆", " いちてんごちょうドル"},
                   {"売上は$500万です。", "売上は ごひゃくまんドルです。"},
                   // 千, 百万 and 千万 after a number are part of it, as 万 is.
                   {"3千万円", " さんぜんまんえん"},
                   {"3千人", " さんぜんにん"},
                   {"5百万円", " ごひゃくまんえん"},
                   {"1千円", " せんえん"},
                   {"1億2千万人", " いちおく にせんまんにん"},
                   {"3万円", " さんまんえん"},
                   {"05/06/2024", " にせんにじゅうよねんごがつむいか"},
               });
}

// The signs of the currency block a country uses and the letters before a dollar sign, in each
// language, and the letters and signs that name no currency.
TEST(ScaleWordsAfterMoneyTests, EnglishNamesEveryCountrysCurrencySign) {
    expectRead(englishNumberSpeller(),
               {
                   {"It cost 30 ₽", "It cost thirty rubles"},
                   {"₽1", "one ruble"},
                   {"12 ₺", "twelve Turkish lira"},
                   {"₡5000", "five thousand colones"},
                   {"₦200", "two hundred naira"},
                   {"₨500", "five hundred rupees"},
                   {"₪50", "fifty shekels"},
                   {"₫20000", "twenty thousand dong"},
                   {"₭1000", "one thousand kip"},
                   {"₮300", "three hundred tugriks"},
                   {"₱100", "one hundred Philippine pesos"},
                   {"₲5000", "five thousand guaranis"},
                   {"₴40", "forty hryvnias"},
                   {"₵15", "fifteen cedis"},
                   {"₸900", "nine hundred tenge"},
                   {"₼8", "eight manats"},
                   {"₾25", "twenty five lari"},
                   {"₿0.5", "zero point five bitcoins"},
                   {"⃀100", "one hundred som"},
                   {"₽2.50", "two rubles and fifty kopeks"},
                   {"R$ 50", "fifty reais"},
                   {"R$1", "one real"},
                   {"MX$ 900", "nine hundred Mexican pesos"},
                   {"US$5", "five US dollars"},
                   {"US$1", "one US dollar"},
                   {"A$20 or AU$20", "twenty Australian dollars or twenty Australian dollars"},
                   {"C$15 or CA$15", "fifteen Canadian dollars or fifteen Canadian dollars"},
                   {"NZ$8", "eight New Zealand dollars"},
                   {"HK$100", "one hundred Hong Kong dollars"},
                   {"S$3", "three Singapore dollars"},
                   {"NT$500", "five hundred New Taiwan dollars"},
                   {"US$5 million", "five million US dollars"},
                   {"a 500 US$ fee", "a five hundred US dollars fee"},
                   {"(US$5)", "(five US dollars)"},
                   // Letters that name no country's dollar, or that stand inside a word or a cell
                   // of a sheet, stay as written before the dollars.
                   {"$C$5", "$C five dollars"},
                   {"BUS$5", "BUS five dollars"},
                   {"USD$5", "USD five dollars"},
                   {"x$5", "x five dollars"},
                   {"A$AP Rocky", "A$AP Rocky"},
                   {"$5 and 5$", "five dollars and five dollars"},
               });
}

TEST(ScaleWordsAfterMoneyTests, LuxTtsNamesEveryCountrysCurrencySign) {
    expectRead(luxTtsNumberSpeller(), {
                                          {"30 ₽", "  thirty  rubles "},
                                          {"12 ₺", "  twelve  Turkish lira "},
                                          {"₡5000", "  five thousand  colones "},
                                          {"R$ 50", "  fifty  reais "},
                                          {"MX$ 900", "  nine hundred  Mexican pesos "},
                                          {"US$5 million", "  five  million US dollars "},
                                          {"BUS$5", "BUS  five  dollars "},
                                      });
}

TEST(ScaleWordsAfterMoneyTests, SpanishNamesEveryCountrysCurrencySign) {
    expectRead(spanishNumberSpeller(),
               {
                   {"Cuesta ₡5000", "Cuesta cinco mil colones"},
                   {"30 ₽", "treinta rublos"},
                   {"₽1", "un rublo"},
                   {"12 ₺", "doce liras turcas"},
                   {"21 ₺", "veintiuna liras turcas"},
                   {"₦200", "doscientas nairas"},
                   {"₨500", "quinientas rupias"},
                   {"₪50", "cincuenta séqueles"},
                   {"₫20000", "veinte mil dongs"},
                   {"₭1000", "mil kips"},
                   {"₮300", "trescientos tugriks"},
                   {"₱100", "cien pesos filipinos"},
                   {"₲5000", "cinco mil guaraníes"},
                   {"₴40", "cuarenta grivnas"},
                   {"₵15", "quince cedis"},
                   {"₸900", "novecientos tenges"},
                   {"₼8", "ocho manats"},
                   {"₾25", "veinticinco laris"},
                   {"₿0,5", "cero coma cinco bitcoines"},
                   {"⃀100", "cien soms"},
                   {"R$ 50", "cincuenta reales"},
                   {"R$ 1,50", "un real con cincuenta centavos"},
                   {"MX$ 900", "novecientos pesos mexicanos"},
                   {"US$5", "cinco dólares estadounidenses"},
                   {"US$1", "un dólar estadounidense"},
                   {"A$20", "veinte dólares australianos"},
                   {"C$15", "quince dólares canadienses"},
                   {"NZ$8", "ocho dólares neozelandeses"},
                   {"HK$100", "cien dólares de Hong Kong"},
                   {"S$3", "tres dólares de Singapur"},
                   {"NT$500", "quinientos nuevos dólares taiwaneses"},
                   {"500 US$", "quinientos dólares estadounidenses"},
                   {"US$3 millones", "tres millones de dólares estadounidenses"},
                   {"$C$5", "$C cinco dólares"},
                   {"BUS$5", "BUS cinco dólares"},
               });
}

TEST(ScaleWordsAfterMoneyTests, FrenchNamesEveryCountrysCurrencySign) {
    expectRead(frenchNumberSpeller(), {
                                          {"Ça coûte 30 ₽", "Ça coûte trente roubles"},
                                          {"12 ₺", "douze livres turques"},
                                          {"1 ₺", "une livre turque"},
                                          {"₡5000", "cinq mille colóns"},
                                          {"₦200", "deux cents nairas"},
                                          {"₪50", "cinquante shekels"},
                                          {"₫20000", "vingt mille dongs"},
                                          {"₱100", "cent pesos philippins"},
                                          {"₴40", "quarante hryvnias"},
                                          {"₸900", "neuf cents tenges"},
                                          {"₾25", "vingt-cinq laris"},
                                          {"₿0,5", "zéro virgule cinq bitcoin"},
                                          {"₿3", "trois bitcoins"},
                                          {"R$ 50", "cinquante réais"},
                                          {"MX$ 900", "neuf cents pesos mexicains"},
                                          {"US$5", "cinq dollars américains"},
                                          {"C$15", "quinze dollars canadiens"},
                                          {"NZ$8", "huit dollars néo-zélandais"},
                                          {"HK$100", "cent dollars de Hong Kong"},
                                          {"500 US$", "cinq cents dollars américains"},
                                          {"US$5 millions", "cinq millions de dollars américains"},
                                          {"$C$5", "$C cinq dollars"},
                                      });
}

TEST(ScaleWordsAfterMoneyTests, MandarinNamesEveryCountrysCurrencySign) {
    expectRead(
        mandarinNumberSpeller(),
        {
            {"30 ₽", "三十卢布"},     {"12 ₺", "十二土耳其里拉"}, {"₡5000", "五千科朗"},
            {"₦200", "二百奈拉"},       {"₪50", "五十谢克尔"},      {"₫20000", "两万越南盾"},
            {"₱100", "一百菲律宾比索"}, {"₴40", "四十格里夫纳"},    {"₸900", "九百坚戈"},
            {"₿0.5", "零点五比特币"}, {"R$ 50", "五十雷亚尔"},    {"MX$ 900", "九百墨西哥比索"},
            {"US$5", "五美元"},         {"A$20", "二十澳元"},       {"C$15", "十五加元"},
            {"NZ$8", "八新西兰元"},     {"HK$100", "一百港元"},     {"S$3", "三新加坡元"},
            {"NT$500", "五百新台币"},   {"US$3亿", "三亿美元"},     {"BUS$5", "BUS五美元"},
        });
}

TEST(ScaleWordsAfterMoneyTests, JapaneseNamesEveryCountrysCurrencySign) {
    expectRead(japaneseNumberSpeller(), {
                                            {"30 ₽", " さんじゅうルーブル"},
                                            {"12 ₺", " じゅうにトルコリラ"},
                                            {"₡5000", " ごせんコロン"},
                                            {"₦200", " にひゃくナイラ"},
                                            {"₪50", " ごじゅうシェケル"},
                                            {"₫20000", " にまんドン"},
                                            {"₱100", " ひゃくフィリピンペソ"},
                                            {"₴40", " よんじゅうフリヴニャ"},
                                            {"₩1000", " せんウォン"},
                                            {"R$ 50", " ごじゅうレアル"},
                                            {"MX$ 900", " きゅうひゃくメキシコペソ"},
                                            {"US$5", " ごべいドル"},
                                            {"A$20", " にじゅうごうドル"},
                                            {"HK$100", " ひゃくホンコンドル"},
                                            {"NT$500", " ごひゃくたいわんドル"},
                                            {"US$3億", " さんおくべいドル"},
                                            {"BUS$5", "BUS ごドル"},
                                        });
}

// The scanner takes the scale's word into the amount, and nothing that only starts like one.
TEST(ScaleWordsAfterMoneyTests, TheScannerTakesTheWholeWordIntoTheAmount) {
    struct Scan {
        std::string_view text;
        std::size_t end;
        std::optional<Scale> scale;
    };
    const NumberWriting spanish = spanishNumberSpeller().writing();
    for (const Scan& scan : std::vector<Scan>{
             {"€5 millones de", 13, Scale::million},
             {"€3 mil millones", 17, Scale::billion},
             {"€3 mil euros", 8, Scale::thousand},
             {"5 millones € más", 14, Scale::million},
             {"5 millones de €", 1, std::nullopt},
             {"€5 milímetros", 4, std::nullopt},
             {"€5 millones2", 4, std::nullopt},
         }) {
        const auto form = formAt(scan.text, 0, spanish);
        ASSERT_TRUE(form.has_value()) << scan.text;
        EXPECT_EQ(form->end, scan.end) << scan.text;
        const auto* amount = std::get_if<Amount>(&form->value);
        ASSERT_NE(amount, nullptr) << scan.text;
        EXPECT_EQ(amount->scale, scan.scale) << scan.text;
    }
}

// A form whose dollar sign a country's letters stand before starts at the letters, asked at the
// sign; a currency after the amount ends it.
TEST(ScaleWordsAfterMoneyTests, TheScannerStartsADollarOfACountryAtItsLetters) {
    const NumberWriting english = englishNumberSpeller().writing();
    const auto lettered = formAt("Pay US$5 now", 6, english);
    ASSERT_TRUE(lettered.has_value());
    EXPECT_EQ(lettered->start, 4u);
    EXPECT_EQ(lettered->end, 8u);
    EXPECT_FALSE(lettered->afterLetter);
    EXPECT_EQ(std::get<Amount>(lettered->value).currency, Currency::usDollar);
    const auto after = formAt("500 R$ each", 0, english);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->end, 6u);
    EXPECT_EQ(std::get<Amount>(after->value).currency, Currency::brazilianReal);
    const auto cell = formAt("$C$5", 2, english);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->start, 2u);
    EXPECT_EQ(std::get<Amount>(cell->value).currency, Currency::dollar);
    EXPECT_EQ(std::get<Amount>(formAt("30 ₽", 0, english)->value).currency, Currency::ruble);
}

}  // namespace
}  // namespace scale_words_after_money_tests
