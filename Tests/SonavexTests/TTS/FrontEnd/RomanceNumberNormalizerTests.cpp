// Numbers in Spanish and French text written as words: grouping, decimals, percentages, every
// range of both readers, and the text around the numbers left alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

namespace romance = sonavex::RomanceNumberNormalizer;
using romance::Language;

namespace {

// A row for expectNormalized: text as a front end might hand it over, and the exact string
// normalize must return, surrounding words and spaces included.
struct TextCase {
    std::string input;
    std::string expected;
};

// Compares whole strings, so a changed space or punctuation mark fails a row just as a wrong
// number word does. EXPECT_EQ lets later rows run after a mismatch, and the input is printed
// because every row fails at the same source line.
void expectNormalized(Language language, const std::vector<TextCase>& cases) {
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(romance::normalize(input, language), expected) << input;
    }
}

// A row for the two readers, spanish and french, which take a bare integer and so never see
// separators, signs or a following noun. The largest rows, 999999999999, need the 64-bit type.
struct ValueCase {
    std::int64_t value;
    std::string expected;
};

// Three digits after a dot or a space make a group, so 1.000 and 1 000 are both mil. A final one
// depends on what follows: 21 stays veintiuno alone or before del, but becomes veintiún before the
// counted perros. In 21.001 the 21 shortens before mil, while the closing one stays uno because de
// is not a counted noun.
TEST(RomanceNumberNormalizerTests, ReadsSpanishIntegersAndGroups) {
    expectNormalized(
        Language::spanish,
        {
            {"1", "uno"},
            {"0", "cero"},
            {"21", "veintiuno"},
            {"31", "treinta y uno"},
            {"100", "cien"},
            {"101", "ciento uno"},
            {"1.000", "mil"},
            {"1001", "mil uno"},
            {"21.000", "veintiún mil"},
            {"1.000.000", "un millón"},
            {"2.500.000", "dos millones quinientos mil"},
            {"3.500", "tres mil quinientos"},
            {"1 000", "mil"},
            {"tengo 3 casas y 25 perros", "tengo tres casas y veinticinco perros"},
            {"El marcador final fue 3 a 1.", "El marcador final fue tres a uno."},
            {"Vivo en el piso 21 del edificio.", "Vivo en el piso veintiuno del edificio."},
            {"Ganamos 31 a 21", "Ganamos treinta y uno a veintiuno"},
            {"la página 101, luego", "la página ciento uno, luego"},
            {"del 1 al 5", "del uno al cinco"},
            {"tengo 21 perros", "tengo veintiún perros"},
            {"21.001 de", "veintiún mil uno de"},
        });
}

// The digits after a separator decide its meaning: one digit makes 3.5 a decimal, while the three
// in 1.234,56 make the dot a group mark and leave the comma as the decimal mark. In these short
// fractions leading zeros are said first and the rest is read as a number, so 3,05 gives cero
// cinco and 3,50 gives cincuenta; 1,00 says both its zeros.
TEST(RomanceNumberNormalizerTests, ReadsSpanishDecimalsAndPercentages) {
    expectNormalized(Language::spanish,
                     {
                         {"3,5", "tres coma cinco"},
                         {"3.5", "tres coma cinco"},
                         {"3,05", "tres coma cero cinco"},
                         {"3,50", "tres coma cincuenta"},
                         {"1,00", "uno coma cero cero"},
                         {"1.234,56", "mil doscientos treinta y cuatro coma cincuenta y seis"},
                         {"12,5%", "doce coma cinco por ciento"},
                         {"50%", "cincuenta por ciento"},
                         {"50 %", "cincuenta por ciento"},
                     });
}

// The s of quatre-vingts and cents stays when they close the number or stand before mille, and
// goes when a smaller number follows: 200 is deux cents, 201 deux cent un. An ordinal changes the
// last word, so 21e becomes vingt et unième and 80e loses its s in quatre-vingtième. The suffix
// must fit the number and end the word: 1er is premier, but 2er and 2eb are read as deux with
// their letters left after it.
TEST(RomanceNumberNormalizerTests, ReadsFrenchIntegersGroupsAndPercentages) {
    expectNormalized(
        Language::french,
        {
            {"21", "vingt et un"},
            {"71", "soixante et onze"},
            {"80", "quatre-vingts"},
            {"81", "quatre-vingt-un"},
            {"99", "quatre-vingt-dix-neuf"},
            {"200", "deux cents"},
            {"201", "deux cent un"},
            {"1001", "mille et un"},
            {"2001", "deux mille un"},
            {"80 000", "quatre-vingts mille"},
            {"1 000 000", "un million"},
            {"1\u00A0000\u00A0000", "un million"},
            {"1\u202F000", "mille"},
            {"1.000", "mille"},
            {"3 000 000 000", "trois milliards"},
            {"3,5", "trois virgule cinq"},
            {"0,07", "zéro virgule zéro sept"},
            {"50 %", "cinquante pour cent"},
            {"50\u00A0%", "cinquante pour cent"},
            {"50\u202F%", "cinquante pour cent"},
            {"50%", "cinquante pour cent"},
            {"12 345,5 %", "douze mille trois cent quarante-cinq virgule cinq pour cent"},
            {"J'habite au 21e étage.", "J'habite au vingt et unième étage."},
            {"le 1er mai", "le premier mai"},
            {"la 1re fois", "la première fois"},
            {"2e", "deuxième"},
            {"le 2ème, le 3eme", "le deuxième, le troisième"},
            {"5e 9e 4e", "cinquième neuvième quatrième"},
            {"80e 200e 1000e", "quatre-vingtième deux centième millième"},
            {"11e 71e", "onzième soixante et onzième"},
            {"2er 2eb", "deux er deux eb"},
        });
}

// The rows sit where the wording changes, such as 29 and 30, where one joined word gives way to
// plain tens. A thousand million is mil millones, so 999999999999 is read as 999999 millions
// followed by 999999, both halves in the same way.
TEST(RomanceNumberNormalizerTests, SpanishReaderCoversEveryRange) {
    const std::vector<ValueCase> cases = {
        {15, "quince"},
        {29, "veintinueve"},
        {30, "treinta"},
        {99, "noventa y nueve"},
        {115, "ciento quince"},
        {500, "quinientos"},
        {999, "novecientos noventa y nueve"},
        {1000, "mil"},
        {2000, "dos mil"},
        {100000, "cien mil"},
        {999999, "novecientos noventa y nueve mil novecientos noventa y nueve"},
        {1000001, "un millón un"},
        {21000000, "veintiún millones"},
        {1000000000, "mil millones"},
        {999999999999,
         "novecientos noventa y nueve mil novecientos noventa y nueve millones novecientos "
         "noventa y nueve mil novecientos noventa y nueve"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(romance::spanish(value), expected) << value;
    }
}

// From 60 the tens run in twenties: 72 is 60 and 12, soixante-douze, and 91 is 80 and 11,
// quatre-vingt-onze, without the et that 41 takes. A thousand is plain mille, but a million and a
// milliard take un. Unlike in Spanish, 999999999999 splits into four groups of three: milliards,
// millions, mille and units.
TEST(RomanceNumberNormalizerTests, FrenchReaderCoversEveryRange) {
    const std::vector<ValueCase> cases = {
        {0, "zéro"},
        {17, "dix-sept"},
        {20, "vingt"},
        {41, "quarante et un"},
        {69, "soixante-neuf"},
        {70, "soixante-dix"},
        {72, "soixante-douze"},
        {79, "soixante-dix-neuf"},
        {88, "quatre-vingt-huit"},
        {90, "quatre-vingt-dix"},
        {91, "quatre-vingt-onze"},
        {100, "cent"},
        {180, "cent quatre-vingts"},
        {199, "cent quatre-vingt-dix-neuf"},
        {300, "trois cents"},
        {380, "trois cent quatre-vingts"},
        {1000, "mille"},
        {1080, "mille quatre-vingts"},
        {1101, "mille cent un"},
        {2001, "deux mille un"},
        {21001, "vingt et un mille un"},
        {200000, "deux cents mille"},
        {1000001, "un million un"},
        {2000000, "deux millions"},
        {1000000000, "un milliard"},
        {999999999999,
         "neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions "
         "neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(romance::french(value), expected) << value;
    }
}

// 999999999999 is the largest number given words; one more has thirteen digits and is read digit
// by digit. The limit lies in the words and not in the integer type, as 1000000000000 and
// 1.000.000.000.000.000.000 both fit in 64 bits. Group dots are then silent, but a percent sign is
// still read.
TEST(RomanceNumberNormalizerTests, AValueBeyondTheWordsIsReadDigitByDigit) {
    // Twelve zeros, each with its leading space, so that the string can be appended straight to
    // uno: 1000000000000 is a one and these twelve.
    const std::string spanishZeros = " cero cero cero cero cero cero cero cero cero cero cero cero";
    const std::string eighteenZeros = spanishZeros + " cero cero cero cero cero cero";
    expectNormalized(Language::spanish,
                     {
                         {"999.999.999.999", romance::spanish(999999999999)},
                         {"1.000.000.000.000.000.000", "uno" + eighteenZeros},
                         {"1000000000000%", "uno" + spanishZeros + " por ciento"},
                         {"١٢", "doce"},
                     });
}

TEST(RomanceNumberNormalizerTests, LeavesNoDigitForTheFrontEnds) {
    const std::string frenchZeros =
        " zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro"
        " zéro zéro zéro zéro zéro zéro";
    // The noun sets the gender inside the number: personas turns doscientos into doscientas. The
    // twenty-digit integer in the second row exceeds 64 bits and is read digit by digit, yet its
    // fraction is read as usual: coma cero cinco.
    expectNormalized(
        Language::spanish,
        {
            // What normalize reads stays as it reads it.
            {"El 12,5% de 1.234 personas pagó 3.5 euros y 1 000",
             "El doce coma cinco por ciento de mil doscientas treinta y cuatro personas pagó "
             "tres coma cinco euros y mil"},
            {"12345678901234567890,05",
             "uno dos tres cuatro cinco seis siete ocho nueve cero uno dos tres cuatro cinco "
             "seis siete ocho nueve cero coma cero cinco"},
        });
    // Spaces group here as dots do in Spanish: the 1 and its six groups of zeros are one number of
    // nineteen digits, not seven numbers, so the ,5 % belongs to the whole.
    expectNormalized(Language::french, {
                                           {"1 000 000 000 000 000 000", "un" + frenchZeros},
                                           {"1 000 000 000 000 000 000,5 %",
                                            "un" + frenchZeros + " virgule cinq pour cent"},
                                           {"Il a 21 ans", "Il a vingt et un ans"},
                                       });
}

// The integer part and the fraction are judged apart. In 1,0012345678901234567890 the integer is a
// plain uno, while the 22 digits after the comma are read one by one, leading zeros included.
TEST(RomanceNumberNormalizerTests, AFractionTooLongForOneNumberIsReadDigitByDigit) {
    // Twenty fraction digits make no 64-bit integer; every one is still read.
    expectNormalized(Language::spanish,
                     {
                         {"0,12345678901234567890",
                          "cero coma uno dos tres cuatro cinco seis siete ocho nueve cero uno "
                          "dos tres cuatro cinco seis siete ocho nueve cero"},
                         {"1,0012345678901234567890",
                          "uno coma cero cero uno dos tres cuatro cinco seis siete ocho nueve "
                          "cero uno dos tres cuatro cinco seis siete ocho nueve cero"},
                         {"3,٥", "tres coma cinco"},
                     });
    // Twenty nines must give twenty words; passing them through a floating-point value would round
    // them up to three.
    expectNormalized(Language::french, {{"2,99999999999999999999",
                                         "deux virgule neuf neuf neuf neuf neuf neuf neuf neuf "
                                         "neuf neuf neuf neuf neuf neuf neuf neuf neuf neuf neuf "
                                         "neuf"}});
}

// Text with nothing to read comes back unchanged, control characters and emoji included, except
// that a byte which is not UTF-8 becomes U+FFFD. These rows hold for both languages; only the word
// for seven differs.
TEST(RomanceNumberNormalizerTests, BadInputNeverFails) {
    const std::string thousandDigits(1000, '7');
    for (const Language language : {Language::spanish, Language::french}) {
        const std::string seven = language == Language::spanish ? "siete" : "sept";
        // Built by hand rather than with normalize, so the expected text does not depend on the
        // code under test. The result has no space at either end, hence the exception for the
        // first word.
        std::string sevens;
        for (std::size_t index = 0; index < 1000; ++index) {
            sevens += index == 0 ? seven : " " + seven;
        }
        expectNormalized(language, {
                                       {"", ""},
                                       {" \t\n", " \t\n"},
                                       {"%", "%"},
                                       {"\xff", "\uFFFD"},
                                       {"a\x01\x7f", "a\x01\x7f"},
                                       {"😀👍🏽", "😀👍🏽"},
                                       {"sin cifras", "sin cifras"},
                                       {thousandDigits, sevens},
                                   });
    }
    // A separator is spoken here when a digit follows it: .5 and ,5 start with coma, but the last
    // mark of 5. and ,5, stays as punctuation. The literal with the invalid byte is split in two
    // because a hex escape takes in as many hex digits as follow, and would swallow the 3.
    expectNormalized(Language::spanish, {
                                            {".5", "coma cinco"},
                                            {"5.", "cinco."},
                                            {",5,", "coma cinco,"},
                                            {"1.000.", "mil."},
                                            {"\xff"
                                             "3",
                                             "\uFFFDtres"},
                                            {"😀7😀", "😀siete😀"},
                                        });
    // Outer spaces survive. The one after 1 000 starts no further group, since no three digits
    // follow it.
    expectNormalized(Language::french, {
                                           {" 5 ", " cinq "},
                                           {"1 000 ", "mille "},
                                       });
}

// What the Spanish front end is handed for everyday amounts: the rows a listener heard wrongly
// (space groups, a decimal taken for thousands, words glued to letters, "un" for counting,
// digits of other scripts) and the percentages, money, signs, times, decimals and fractions.
TEST(RomanceNumberNormalizerTests, SpanishAmountsReadAsAListenerHearsThem) {
    // Near misses sit beside the forms they resemble. Four digits cannot head a group, so 2023 500
    // is two numbers; 1.000.0005 is neither grouped nor decimal, so its digits are spelled out.
    // Two decimals with a currency are minor units, as in 3,20 €, but 2,5 € stays a decimal and
    // ¥3,50 has no minor unit. A round million takes de before the currency; 1.500.000 does not. A
    // hyphen between digits is a range, 10-12, while U+2212 there is menos and a spaced hyphen
    // stays. An hour of 25 is no clock time, so its colon remains.
    expectNormalized(
        Language::spanish,
        {
            // Thousands grouped with a space, a no-break or a narrow no-break space.
            {"10 000 euros", "diez mil euros"},
            {"1 000", "mil"},
            {"1\u00A0000", "mil"},
            {"2\u202F500\u202F000 personas", "dos millones quinientas mil personas"},
            {"El año 2023 500 personas", "El año dos mil veintitrés quinientas personas"},
            // A group is whole only when no digit follows its three.
            {"3.14159", "tres coma uno cuatro uno cinco nueve"},
            {"3,14159", "tres coma uno cuatro uno cinco nueve"},
            {"1.000.0005", "uno punto cero cero cero punto cero cero cero cinco"},
            {"3,141", "tres coma uno cuatro uno"},
            // A fraction is said on its own: no noun follows its one.
            {"3,1", "tres coma uno"},
            {"0,21", "cero coma veintiuno"},
            {"2,01%", "dos coma cero uno por ciento"},
            // Words stay words; a unit's symbol is named.
            {"A4", "A cuatro"},
            {"21st", "veintiún st"},
            {"mp3 y 5km", "mp tres y cinco kilómetros"},
            {"A-4", "A-cuatro"},
            // Digits read one by one are counted: "uno".
            {"12345678901234567890",
             "uno dos tres cuatro cinco seis siete ocho nueve cero uno dos tres cuatro cinco seis "
             "siete ocho nueve cero"},
            // Digits of every script and full-width digits.
            {"١٢", "doce"},
            {"１２", "doce"},
            {"१२५", "ciento veinticinco"},
            {"３,５", "tres coma cinco"},
            // Percentages.
            {"50%", "cincuenta por ciento"},
            {"50 %", "cincuenta por ciento"},
            {"５０％", "cincuenta por ciento"},
            {"un 12,5\u00A0% más", "un doce coma cinco por ciento más"},
            {"50%de", "cincuenta por ciento de"},
            // Money before or after the amount, with its minor unit, number and gender.
            {"5 €", "cinco euros"},
            {"€5", "cinco euros"},
            {"5€ cada uno", "cinco euros cada uno"},
            {"1 €", "un euro"},
            {"21 €", "veintiún euros"},
            {"3,20 €", "tres euros con veinte céntimos"},
            {"3,00 €", "tres euros"},
            {"1,01 €", "un euro con un céntimo"},
            {"0,50 €", "cincuenta céntimos"},
            {"2,5 €", "dos coma cinco euros"},
            {"1.000.000 €", "un millón de euros"},
            {"1.500.000 €", "un millón quinientos mil euros"},
            {"$1.000", "mil dólares"},
            {"$1", "un dólar"},
            {"US$5", "cinco dólares estadounidenses"},
            {"£1", "una libra"},
            {"£21", "veintiuna libras"},
            {"200 £", "doscientas libras"},
            {"£3,20", "tres libras con veinte peniques"},
            {"¥100", "cien yenes"},
            {"￥100", "cien yenes"},
            {"¥3,50", "tres coma cincuenta yenes"},
            // Signs.
            {"Hace -5 grados.", "Hace menos cinco grados."},
            {"−3,5", "menos tres coma cinco"},
            {"(-2)", "(menos dos)"},
            {"-5 €", "menos cinco euros"},
            {"-€5", "menos cinco euros"},
            {"10−5", "diez menos cinco"},
            {"10-12 años", "diez a doce años"},
            {"5 - 3", "cinco - tres"},
            // Clock times.
            {"9:00", "nueve"},
            {"10:05", "diez y cinco"},
            {"a las 1:30", "a las una y media"},
            {"21:15", "veintiuna y cuarto"},
            {"10:01", "diez y uno"},
            {"23:59", "veintitrés y cincuenta y nueve"},
            {"10:05:30", "diez horas, cinco minutos y treinta segundos"},
            {"25:00", "veinticinco:cero cero"},
            // Decimals without an integer part.
            {",5", "coma cinco"},
            {"de ,75 litros", "de coma setenta y cinco litros"},
            {"-,5", "menos coma cinco"},
            {"a,5", "a,cinco"},
            // Vulgar fractions, alone or after an integer.
            {"1½", "uno y medio"},
            {"Añade 1½ tazas", "Añade una y media tazas"},
            {"½", "medio"},
            {"¼", "un cuarto"},
            {"¾", "tres cuartos"},
            {"⅓", "un tercio"},
            {"2 ¾", "dos y tres cuartos"},
            {"21½", "veintiuno y medio"},
            {"-½", "menos medio"},
        });
}

// What the French front end is handed for the same everyday amounts.
TEST(RomanceNumberNormalizerTests, FrenchAmountsReadAsAListenerHearsThem) {
    // After whole euros the cents are a bare number, trois euros vingt; centimes is named when
    // there are no whole euros, as in 0,50 €. An amount below two keeps the singular, un virgule
    // cinq euro, where Spanish has the plural. Round millions take de, or d' before the vowel of
    // euros. Clock times name heures, and the minute agrees with a feminine noun too, so 21:01
    // ends in une. A half is un demi alone but et demi after an integer.
    expectNormalized(
        Language::french,
        {
            {"10 000 euros", "dix mille euros"},
            {"3.14159", "trois virgule un quatre un cinq neuf"},
            {"3,14159", "trois virgule un quatre un cinq neuf"},
            {"A4", "A quatre"},
            {"21st", "vingt et un st"},
            {"١٢", "douze"},
            {"１２", "douze"},
            {"12345678901234567890",
             "un deux trois quatre cinq six sept huit neuf zéro un deux trois quatre cinq six "
             "sept huit neuf zéro"},
            // Percentages.
            {"50 %", "cinquante pour cent"},
            {"５０％", "cinquante pour cent"},
            // Money.
            {"5 €", "cinq euros"},
            {"€5", "cinq euros"},
            {"1 €", "un euro"},
            {"1,5 €", "un virgule cinq euro"},
            {"3,20 €", "trois euros vingt"},
            {"3,05 $", "trois dollars cinq"},
            {"0,50 €", "cinquante centimes"},
            {"0,01 €", "un centime"},
            {"1 000 000 €", "un million d'euros"},
            {"2 000 000 $", "deux millions de dollars"},
            {"$2", "deux dollars"},
            {"£1", "une livre"},
            {"£21", "vingt et une livres"},
            {"¥100", "cent yens"},
            // Signs.
            {"Il fait -5 degrés.", "Il fait moins cinq degrés."},
            {"−3,5", "moins trois virgule cinq"},
            {"-12 %", "moins douze pour cent"},
            // Clock times.
            {"9:00", "neuf heures"},
            {"10:05", "dix heures cinq"},
            {"1:00", "une heure"},
            {"0:30", "zéro heure trente"},
            {"21:01", "vingt et une heures une"},
            // Decimals without an integer part.
            {",5", "virgule cinq"},
            // Vulgar fractions.
            {"1½", "un et demi"},
            {"½", "un demi"},
            {"¼", "un quart"},
            {"¾", "trois quarts"},
            {"⅓", "un tiers"},
            {"2⅔", "deux et deux tiers"},
            {"⅞", "sept huitièmes"},
        });
}

// No new reading for text that holds no number: signs, separators and currency signs alone
// stay as they are.
TEST(RomanceNumberNormalizerTests, SignsWithoutANumberStayAsTheyAre) {
    for (const Language language : {Language::spanish, Language::french}) {
        // Each of these marks is read as a word when it belongs to a number, so the rows put it
        // beside letters, spaces or other marks: the minus before x is not moins or menos, and the
        // % after x is no percentage.
        expectNormalized(language, {
                                       {"precio en € o $", "precio en € o $"},
                                       {"- guion, coma. punto", "- guion, coma. punto"},
                                       {"−x %", "−x %"},
                                       {"£ ¥ ￥ ％", "£ ¥ ￥ ％"},
                                   });
    }
}

// The expected text is not built. Its size and its two ends are checked instead, which keeps
// megabytes of words out of a failure message.
TEST(RomanceNumberNormalizerTests, AMegabyteRunOfDigitsIsReadDigitByDigit) {
    const std::string digits(1'000'000, '7');
    for (const Language language : {Language::spanish, Language::french}) {
        const std::string seven = language == Language::spanish ? "siete" : "sept";
        const std::string words = romance::normalize(digits, language);
        // n words of s bytes with n - 1 spaces between them take (s + 1) * n - 1 bytes: 5,999,999
        // for siete and 4,999,999 for sept.
        EXPECT_EQ(words.size(), (seven.size() + 1) * digits.size() - 1);
        EXPECT_TRUE(words.starts_with(seven + " " + seven + " ") && words.ends_with(" " + seven));
    }
}

// The expected text comes from normalize itself, applied to one piece, so this shows only that
// length changes nothing. The wording is pinned by the tests with literal rows.
TEST(RomanceNumberNormalizerTests, AMegabyteOfTextReadsAsItsPiecesDo) {
    const std::string piece = "El 12,5% de 1.234 personas pagó 3.5 euros. ";
    std::string text;
    std::string expected;
    const std::string normalizedPiece = romance::normalize(piece, Language::spanish);
    // The size is tested before appending, so the text passes a million bytes by less than one
    // piece: 22,728 copies of 44 bytes make 1,000,032.
    while (text.size() < 1'000'000) {
        text += piece;
        expected += normalizedPiece;
    }
    EXPECT_EQ(romance::normalize(text, Language::spanish), expected);
}

}  // namespace

// Long text is read in windows: numbers of every kind, next to letters of several bytes, must
// read the same wherever a window happens to end.
TEST(RomanceNumberNormalizerTests, LongTextReadsAsItsPiecesDoWhereverItsWindowsEnd) {
    // The pieces hold forms whose reading depends on their neighbours: a cut inside 1 000 000 € or
    // 10:05 would leave parts that read as separate numbers. The punctuation and space that close
    // each piece stop its last number from joining the next copy.
    const std::vector<std::pair<Language, std::string>> pieces = {
        {Language::french, "Au 21e étage, 1\u00A0000\u00A0000 € à 10:05 et 2½ ; "},
        {Language::spanish, "Vivo en el piso 21 del edificio: −3,20 £ y ¾ de 1.000.000 ¿21? "},
    };
    for (const auto& [language, piece] : pieces) {
        const std::string normalizedPiece = romance::normalize(piece, language);
        std::string text;
        std::string expected;
        // A piece is repeated thousands of times, so the end of a window can fall at many
        // different places within it.
        while (text.size() < 300'000) {
            text += piece;
            expected += normalizedPiece;
        }
        EXPECT_EQ(romance::normalize(text, language), expected) << piece;
    }
}
