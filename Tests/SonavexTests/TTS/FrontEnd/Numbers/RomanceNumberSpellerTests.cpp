// Spanish and French numbers read through the one scanner: the readings a listener heard
// wrongly (ranges, the counted noun's gender, ordinals, French clock times, money written with a
// point decimal, telephone numbers, dates, versions, look-alike digits, signs and degrees), and
// that a number reads the same wherever it stands in a long text.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberWords.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace {

using sonavex::Numbers::NumberSpeller;
using sonavex::Numbers::readNumbers;

using number_reading_expectations::expectRead;

TEST(RomanceNumberSpellerTests, SpanishReadsWhatAListenerExpects) {
    expectRead(
        sonavex::Numbers::spanishNumberSpeller(),
        {
            // Ranges.
            {"pages 5 -10", "pages cinco a diez"},
            {"1990 -2000", "mil novecientos noventa a dos mil"},
            {"de 21–31 mujeres", "de veintiuna a treinta y una mujeres"},
            // The counted noun's gender, singular or plural, by word or by ending.
            {"1 mujer", "una mujer"},
            {"200 personas", "doscientas personas"},
            {"21 mujeres y 101 noches", "veintiuna mujeres y ciento una noches"},
            {"1 canción, 21 canciones, 21 veces",
             "una canción, veintiuna canciones, veintiuna veces"},
            {"21 días, 1 problema, 1 mapa", "veintiún días, un problema, un mapa"},
            {"1 ciudad y 31 costumbres", "una ciudad y treinta y una costumbres"},
            {"1½ tazas", "una y media tazas"},
            {"1 1/2 tazas", "una y media tazas"},
            {"½ taza", "media taza"},
            {"3/4 taza", "tres cuartos taza"},
            // Said on its own wherever the blanks after it end.
            {"tengo 21      ", "tengo veintiuno      "},
            {"tengo 21      y más", "tengo veintiuno      y más"},
            {"21 hasta 30", "veintiuno hasta treinta"},
            // Nor does it agree with a word on the next line.
            {"Capítulo 21\nCasas del norte", "Capítulo veintiuno\nCasas del norte"},
            {"tengo 21\r\nadiós", "tengo veintiuno\r\nadiós"},
            // Ordinal indicators.
            {"1º 2ª 1.º 3.ª", "primero segunda primero tercera"},
            {"el 1º piso", "el primer piso"},
            {"el 1º de mayo", "el primero de mayo"},
            {"la 21ª edición", "la vigésima primera edición"},
            {"12º", "duodécimo"},
            // Money written with a point decimal.
            {"$1,000.50", "mil dólares con cincuenta centavos"},
            {"50¢", "cincuenta centavos"},
            {"$5 %", "cinco dólares por ciento"},
            // Telephone numbers, digit by digit in their groups.
            {"555 123 4567", "cinco cinco cinco, uno dos tres, cuatro cinco seis siete"},
            {"01 23 45 67 89", "cero uno, dos tres, cuatro cinco, seis siete, ocho nueve"},
            {"090-1234-5678", "cero nueve cero, uno dos tres cuatro, cinco seis siete ocho"},
            {"13812345678", "uno tres ocho uno dos tres cuatro cinco seis siete ocho"},
            {"+34 912 345 678",
             "más treinta y cuatro, nueve uno dos, tres cuatro cinco, seis siete ocho"},
            // Dates, day first.
            {"2024-05-06", "seis de mayo de dos mil veinticuatro"},
            {"05/06/2024", "cinco de junio de dos mil veinticuatro"},
            {"01/01/2021", "uno de enero de dos mil veintiuno"},
            // Sequences.
            {"v1.2.3", "versión uno punto dos punto tres"},
            {"24/7 y 9/11", "veinticuatro siete y nueve once"},
            {"192.168.0.1",
             "ciento noventa y dos punto ciento sesenta y ocho punto cero punto uno"},
            // Look-alike digits.
            {"x² y x³", "x al cuadrado y x al cubo"},
            {"10⁶", "diez elevado a seis"},
            {"H₂O", "H dos O"},
            {"① y Ⅻ", "uno y doce"},
            {"₂", "dos"},
            {"pulsa 1️⃣", "pulsa uno"},
            // Signs, units and clock times.
            {"+5, ±5", "más cinco, más o menos cinco"},
            {"−5 °C, 1 °C, 21°", "menos cinco grados Celsius, un grado Celsius, veintiún grados"},
            {"50 %, 5 €", "cincuenta por ciento, cinco euros"},
            {"9:00 a.m., 11:30 p.m.", "nueve de la mañana, once y media de la noche"},
            {"5⁄13", "cinco treceavos"},
        });
}

TEST(RomanceNumberSpellerTests, FrenchReadsWhatAListenerExpects) {
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            // Ranges.
            {"pages 5 -10", "pages cinq à dix"},
            {"1990 -2000", "mille neuf cent quatre-vingt-dix à deux mille"},
            // The counted noun's gender.
            {"1 fille", "une fille"},
            {"21 filles", "vingt et une filles"},
            {"21 ans, 1 été", "vingt et un ans, un été"},
            {"31 stations et 1 heure", "trente et une stations et une heure"},
            {"Chapitre 21\nFilles du nord", "Chapitre vingt et un\nFilles du nord"},
            // Clock times.
            {"9h00", "neuf heures"},
            {"14h30", "quatorze heures trente"},
            {"10:05:30", "dix heures cinq minutes et trente secondes"},
            {"9:00 a.m., 7:15 pm", "neuf heures du matin, sept heures quinze du soir"},
            // Telephone numbers in pairs.
            {"01 23 45 67 89",
             "zéro un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf"},
            {"0123456789", "zéro un vingt-trois quarante-cinq soixante-sept quatre-vingt-neuf"},
            {"+33 1 23 45 67 89",
             "plus trente-trois, un, vingt-trois, quarante-cinq, soixante-sept, quatre-vingt-neuf"},
            {"555 123 4567", "cinq cinq cinq, un deux trois, quarante-cinq soixante-sept"},
            // Dates, day first, with their article.
            {"2024-05-06", "le six mai deux mille vingt-quatre"},
            {"le 05/06/2024", "le cinq juin deux mille vingt-quatre"},
            {"du 01/05/2024", "du premier mai deux mille vingt-quatre"},
            {"depuis le 1er mai", "depuis le premier mai"},
            // Ordinals.
            {"1re 1ère 2e 21e", "première première deuxième vingt et unième"},
            // Money written with a point decimal.
            {"$1,000.50", "mille dollars cinquante"},
            // Sequences.
            {"v1.2.3", "version un point deux point trois"},
            {"24/7", "vingt-quatre sept"},
            // Look-alike digits.
            {"x², H₂O, ①, Ⅻ", "x au carré, H deux O, un, douze"},
            // Signs, units and fractions.
            {"+5, ±5", "plus cinq, plus ou moins cinq"},
            {"−5 °C, 180°, 1,5 °C",
             "moins cinq degrés Celsius, cent quatre-vingts degrés, un virgule cinq degré Celsius"},
            {"-,5", "moins virgule cinq"},
            {"3/4 tasse, 1 1/2", "trois quarts tasse, un et demi"},
        });
}

// Agreement and the short forms come from what follows a number on its line, never from where
// the number stands: each row reads the same at the start of the text, after a word and after a
// long run of prose. A number alone, at the end of its line or sentence, or before a digit, a
// symbol or a single capital letter is said on its own.
TEST(RomanceNumberSpellerTests, AgreementComesFromWhatFollowsNotFromWhereTheNumberStands) {
    const NumberSpeller& spanish = sonavex::Numbers::spanishNumberSpeller();
    const NumberSpeller& french = sonavex::Numbers::frenchNumberSpeller();
    struct Case {
        const NumberSpeller* speller;
        std::string_view text;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {&spanish, "21", "veintiuno"},
        {&spanish, "1", "uno"},
        {&spanish, "1001", "mil uno"},
        {&spanish, "21 años", "veintiún años"},
        {&spanish, "1 año", "un año"},
        {&spanish, "21 personas", "veintiuna personas"},
        {&spanish, "21\naños", "veintiuno\naños"},
        {&spanish, "21 \r\npersonas", "veintiuno \r\npersonas"},
        {&spanish, "21. Años después", "veintiuno. Años después"},
        {&spanish, "¿21? Personas", "¿veintiuno? Personas"},
        {&spanish, "Cuenta: 1 2 3", "Cuenta: uno dos tres"},
        {&spanish, "1 + 1 = 2", "uno + uno = dos"},
        {&spanish, "apartamento 21 B", "apartamento veintiuno B"},
        {&spanish, "1,5 kilos", "uno coma cinco kilos"},
        {&spanish, "el 1º B", "el primero B"},
        {&french, "21", "vingt et un"},
        {&french, "21 filles", "vingt et une filles"},
        {&french, "21\nfilles", "vingt et un\nfilles"},
        {&french, "21. Filles", "vingt et un. Filles"},
    };
    const std::vector<std::string> prefixes = {"", "y ", std::string(20'000, 'a') + " "};
    for (const auto& [speller, text, expected] : cases) {
        for (const std::string& prefix : prefixes) {
            EXPECT_EQ(readNumbers(prefix + std::string(text), *speller),
                      prefix + std::string(expected))
                << text << " after " << prefix.size() << " bytes";
        }
    }
}

// A number whose words are the same in every agreement is read without a look at the word after
// it: the check says so exactly where the words differ, for every value to twenty thousand and
// across the thousands, millions and milliards.
TEST(RomanceNumberSpellerTests, TheWordAfterANumberIsLookedAtExactlyWhereItsWordsAgree) {
    using namespace sonavex::Numbers;
    std::vector<std::int64_t> values;
    for (std::int64_t value = 0; value <= 20'000; ++value) {
        values.push_back(value);
    }
    for (std::int64_t value = 20'000; value < 3'000'000; value += 997) {
        values.push_back(value);
    }
    for (const std::int64_t value : {1'000'001LL, 21'000'000LL, 200'000'001LL, 999'999'999'999LL,
                                     1'000'000'000LL, 71'000'000'071LL, 1'001'000'000LL}) {
        values.push_back(value);
    }
    for (const std::int64_t value : values) {
        const std::string masculine = spanishCardinal(value);
        EXPECT_EQ(spanishWordsAgree(value), spanishStandaloneCardinal(value) != masculine ||
                                                spanishFeminineCardinal(value) != masculine)
            << value;
        EXPECT_EQ(frenchWordsAgree(value), frenchFeminineCardinal(value) != frenchCardinal(value))
            << value;
    }
}

// No scanning window: a number followed by a long run of blanks, anywhere in a long text, is
// read as it is alone.
TEST(RomanceNumberSpellerTests, ANumberReadsTheSameWhereverItStandsInALongText) {
    const std::string blanks(40'000, ' ');
    for (const std::size_t before : {0UL, 1UL, 4095UL, 16'383UL, 16'384UL, 65'537UL}) {
        const std::string prose(before, 'a');
        const std::string text = prose + " tengo 21" + blanks + "y más, 1 mujer. tengo 21" + blanks;
        const std::string expected =
            prose + " tengo veintiuno" + blanks + "y más, una mujer. tengo veintiuno" + blanks;
        EXPECT_EQ(readNumbers(text, sonavex::Numbers::spanishNumberSpeller()), expected) << before;
    }
}

// One grouped number of a megabyte is one form read digit by digit, in one walk.
TEST(RomanceNumberSpellerTests, AMegabyteGroupedNumberIsReadDigitByDigit) {
    std::string grouped = "1";
    for (int group = 0; group < 250'000; ++group) {
        grouped += ".000";
    }
    const std::string words = readNumbers(grouped, sonavex::Numbers::spanishNumberSpeller());
    EXPECT_EQ(words.size(),
              std::string_view("uno").size() + 750'000 * std::string_view(" cero").size());
    EXPECT_TRUE(words.starts_with("uno cero cero ") && words.ends_with(" cero"));
}

}  // namespace
