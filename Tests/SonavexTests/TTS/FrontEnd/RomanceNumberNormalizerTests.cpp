// Numbers in Spanish and French text written as words: grouping, decimals, percentages, every
// range of both readers, and the text around the numbers left alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/TTS/FrontEnd/RomanceNumberNormalizer.h"

namespace romance = sonavex::RomanceNumberNormalizer;
using romance::Language;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

void expectNormalized(Language language, const std::vector<TextCase>& cases) {
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(romance::normalize(input, language), expected) << input;
    }
}

struct ValueCase {
    std::int64_t value;
    std::string expected;
};

TEST(RomanceNumberNormalizerTests, ReadsSpanishIntegersAndGroups) {
    expectNormalized(Language::spanish,
                     {
                         {"1", "un"},
                         {"0", "cero"},
                         {"21", "veintiún"},
                         {"31", "treinta y un"},
                         {"100", "cien"},
                         {"101", "ciento un"},
                         {"1.000", "mil"},
                         {"1001", "mil un"},
                         {"21.000", "veintiún mil"},
                         {"1.000.000", "un millón"},
                         {"2.500.000", "dos millones quinientos mil"},
                         {"3.500", "tres mil quinientos"},
                         {"1 000", "un cero"},
                         {"tengo 3 casas y 25 perros", "tengo tres casas y veinticinco perros"},
                     });
}

TEST(RomanceNumberNormalizerTests, ReadsSpanishDecimalsAndPercentages) {
    expectNormalized(Language::spanish,
                     {
                         {"3,5", "tres coma cinco"},
                         {"3.5", "tres coma cinco"},
                         {"3,05", "tres coma cero cinco"},
                         {"3,50", "tres coma cincuenta"},
                         {"1,00", "un coma cero cero"},
                         {"1.234,56", "mil doscientos treinta y cuatro coma cincuenta y seis"},
                         {"12,5%", "doce coma cinco por ciento"},
                         {"50%", "cincuenta por ciento"},
                         {"50 %", "cincuenta %"},
                     });
}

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
        });
}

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

TEST(RomanceNumberNormalizerTests, AValueBeyondTheWordsIsReadDigitByDigit) {
    const std::string spanishZeros = " cero cero cero cero cero cero cero cero cero cero cero cero";
    expectNormalized(Language::spanish, {
                                            {"999.999.999.999", romance::spanish(999999999999)},
                                            {"1.000.000.000.000", "un" + spanishZeros},
                                            {"1000000000000%", "un" + spanishZeros + " por ciento"},
                                            {"١٢", "un dos"},
                                        });
}

TEST(RomanceNumberNormalizerTests, LeavesNoDigitForTheFrontEnds) {
    const std::string frenchZeros = " zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro zéro";
    expectNormalized(
        Language::spanish,
        {
            // What normalize reads stays as it reads it.
            {"El 12,5% de 1.234 personas pagó 3.5 euros y 1 000",
             "El doce coma cinco por ciento de mil doscientos treinta y cuatro personas pagó "
             "tres coma cinco euros y un cero"},
            {"12345678901234567890,05",
             "un dos tres cuatro cinco seis siete ocho nueve cero un dos tres cuatro cinco seis "
             "siete ocho nueve cero coma cero cinco"},
        });
    expectNormalized(Language::french,
                     {
                         {"1 000 000 000 000", "un" + frenchZeros},
                         {"1 000 000 000 000,5 %", "un" + frenchZeros + " virgule cinq pour cent"},
                         {"Il a 21 ans", "Il a vingt et un ans"},
                     });
}

TEST(RomanceNumberNormalizerTests, AFractionTooLongForOneNumberIsReadDigitByDigit) {
    // Twenty fraction digits make no 64-bit integer; every one is still read.
    expectNormalized(Language::spanish,
                     {
                         {"0,12345678901234567890",
                          "cero coma un dos tres cuatro cinco seis siete ocho nueve cero un dos "
                          "tres cuatro cinco seis siete ocho nueve cero"},
                         {"1,0012345678901234567890",
                          "un coma cero cero un dos tres cuatro cinco seis siete ocho nueve cero "
                          "un dos tres cuatro cinco seis siete ocho nueve cero"},
                         {"3,٥", "tres coma cinco"},
                     });
    expectNormalized(Language::french, {{"2,99999999999999999999",
                                         "deux virgule neuf neuf neuf neuf neuf neuf neuf neuf "
                                         "neuf neuf neuf neuf neuf neuf neuf neuf neuf neuf neuf "
                                         "neuf"}});
}

TEST(RomanceNumberNormalizerTests, BadInputNeverFails) {
    const std::string thousandDigits(1000, '7');
    for (const Language language : {Language::spanish, Language::french}) {
        const std::string seven = language == Language::spanish ? "siete" : "sept";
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
    expectNormalized(Language::spanish, {
                                            {".5", ".cinco"},
                                            {"5.", "cinco."},
                                            {",5,", ",cinco,"},
                                            {"1.000.", "mil."},
                                            {"\xff"
                                             "3",
                                             "\uFFFDtres"},
                                            {"😀7😀", "😀siete😀"},
                                        });
    expectNormalized(Language::french, {
                                           {" 5 ", " cinq "},
                                           {"1 000 ", "mille "},
                                       });
}

TEST(RomanceNumberNormalizerTests, AMegabyteRunOfDigitsIsReadDigitByDigit) {
    const std::string digits(1'000'000, '7');
    for (const Language language : {Language::spanish, Language::french}) {
        const std::string seven = language == Language::spanish ? "siete" : "sept";
        const std::string words = romance::normalize(digits, language);
        EXPECT_EQ(words.size(), (seven.size() + 1) * digits.size() - 1);
        EXPECT_TRUE(words.starts_with(seven + " " + seven + " ") && words.ends_with(" " + seven));
    }
}

TEST(RomanceNumberNormalizerTests, AMegabyteOfTextReadsAsItsPiecesDo) {
    const std::string piece = "El 12,5% de 1.234 personas pagó 3.5 euros. ";
    std::string text;
    std::string expected;
    const std::string normalizedPiece = romance::normalize(piece, Language::spanish);
    while (text.size() < 1'000'000) {
        text += piece;
        expected += normalizedPiece;
    }
    EXPECT_EQ(romance::normalize(text, Language::spanish), expected);
}

}  // namespace
