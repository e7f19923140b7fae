// Numbers whose reading hangs on what is written on or around them, in every language that has
// each: the gender of the noun counted (French and Spanish), ordinal endings, digits carrying a
// combining mark ("fancy text" struck through or underlined, a stray accent) and Roman numerals
// written in capitals (a monarch's number, a century, a chapter), with words that only look like
// numerals left as written.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

// The tests of this folder are compiled in one batch: the helpers live in a namespace of their own.
namespace marked_numbers_tests {
namespace {

using sonavex::Numbers::NumberSpeller;
using sonavex::Numbers::readNumbers;

using number_reading_expectations::expectRead;
using number_reading_expectations::ReadingCase;

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, EnglishReadsMarkedDigitsAndRegnalNumerals) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   // Struck through, underlined, overlined or accented digits read as if
                   // unmarked, their words apart; a mark on a letter stays.
                   {"1\u03360\u03360\u0336", "one hundred"},
                   {"2\u03320\u03322\u03324\u0332", "twenty twenty four"},
                   {"$\u03365\u03360\u0336", "fifty dollars"},
                   {"costs 1\u0301 dollar", "costs one dollar"},
                   {"pay 7\u0335 now", "pay seven now"},
                   {"1\u0336,\u03360\u03360\u03360\u0336 people", "one thousand people"},
                   {"3\u0333.\u03335\u0333%", "three point five percent"},
                   {"4\u0305 over", "four over"},
                   {"9\u20e3", "nine"},
                   {"6\u0338", "six"},
                   {"A\u03324\u0332 paper", "A\u0332 four paper"},
                   // An ordinal's ending drawn raised, as written plain; raised letters that make
                   // no ordinal are left.
                   {"the 1ˢᵗ and 2ⁿᵈ", "the first and second"},
                   {"3ʳᵈ place, 4ᵗʰ row", "third place, fourth row"},
                   {"the 21ˢᵗ century", "the twenty first century"},
                   {"his 1500ᵗʰ game", "his one thousand five hundredth game"},
                   {"2ˢᵗ", "two ˢᵗ"},
                   {"5ᵏ run", "five ᵏ run"},
                   // A monarch's or a pope's number after the name, "the" and its ordinal.
                   {"Elizabeth II", "Elizabeth the second"},
                   {"Henry VIII's wives", "Henry the eighth's wives"},
                   {"Pope John Paul II visited", "Pope John Paul the second visited"},
                   {"Louis XIV built it", "Louis the fourteenth built it"},
                   {"Pius XII and Benedict XVI", "Pius the twelfth and Benedict the sixteenth"},
                   {"Charles III, king", "Charles the third, king"},
                   // After a numbering word, its number.
                   {"World War II ended", "World War two ended"},
                   {"World War I began", "World War one began"},
                   {"Chapter IV", "Chapter four"},
                   {"Type II diabetes", "Type two diabetes"},
                   {"Act III, Scene V", "Act three, Scene five"},
                   {"Apollo XI landed", "Apollo eleven landed"},
                   // Words that only look like numerals, or a numeral beside no word that
                   // tells what it is, are left as written.
                   {"I said MIX the CV", "I said MIX the CV"},
                   {"Malcolm X spoke", "Malcolm X spoke"},
                   {"vitamin C and XL shirts", "vitamin C and XL shirts"},
                   {"Elizabeth IIa", "Elizabeth IIa"},
                   {"IV drip", "IV drip"},
                   {"Henry I", "Henry the first"},
                   {"war I think", "war I think"},
                   {"Elizabeth XL", "Elizabeth XL"},
                   {"Elizabeth IIII", "Elizabeth IIII"},
                   {"XIV", "XIV"},
                   {"Henry VIII2", "Henry the eighth two"},
                   {"HenryVIII", "HenryVIII"},
                   {"John V. Smith", "John V. Smith"},
                   {"Henry VIII. Then", "Henry the eighth. Then"},
               });
}

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, LuxTtsReadsMarkedDigitsAndRegnalNumerals) {
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"1\u03360\u03360\u0336", " one hundred "},
                   {"2\u03320\u03322\u03324\u0332", " twenty twenty-four "},
                   {"$\u03365\u03360\u0336", "  fifty  dollars "},
                   {"the 1ˢᵗ and 2ⁿᵈ", "the  first  and  second "},
                   {"3ʳᵈ place", " third  place"},
                   {"Elizabeth II", "Elizabeth  the second "},
                   {"Louis XIV built it", "Louis  the fourteenth  built it"},
                   {"World War II ended", "World War  two  ended"},
                   {"Chapter IV", "Chapter  four "},
                   {"I said MIX the CV", "I said MIX the CV"},
                   {"Malcolm X spoke", "Malcolm X spoke"},
               });
}

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, SpanishReadsGendersOrdinalsMarksAndNumerals) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   // Ordinals as written: the indicator after a point, or drawn as the degree
                   // sign; "er" for the forms cut short.
                   {"3.º B", "tercero B"},
                   {"1.er piso", "primer piso"},
                   {"3er lugar", "tercer lugar"},
                   {"3.° B", "tercero B"},
                   {"2.ª planta", "segunda planta"},
                   {"5.º", "quinto"},
                   // "er" makes no ordinal of two: the number is read and the letters left.
                   {"2er intento", "dos er intento"},
                   // Past a thousand, and the indicator drawn as raised letters.
                   {"Ocupó el 1500.º puesto", "Ocupó el milésimo quingentésimo puesto"},
                   {"la 2500.ª edición", "la dosmilésima quingentésima edición"},
                   {"el 1000.º socio", "el milésimo socio"},
                   {"el 2024.º aniversario", "el dosmilésimo vigésimo cuarto aniversario"},
                   {"el 12000.º visitante", "el doce mil visitante"},
                   {"Quedó 2.ᵒ en la carrera", "Quedó segundo en la carrera"},
                   {"Llegó 7.ᵃ", "Llegó séptima"},
                   {"la 3ᵃ fila", "la tercera fila"},
                   {"el 1.ᵉʳ piso", "el primer piso"},
                   {"el 4ᵒ piso", "el cuarto piso"},
                   // Raised letters that make no ordinal are left as written.
                   {"el 2.ᵏ", "el dos.ᵏ"},
                   // Nouns in -sis, -itis and -triz are feminine, and so are recipe nouns no
                   // ending marks; "análisis" is masculine.
                   {"1 crisis", "una crisis"},
                   {"21 tesis", "veintiuna tesis"},
                   {"1 otitis", "una otitis"},
                   {"1 actriz", "una actriz"},
                   {"1 nuez", "una nuez"},
                   {"1 sartén", "una sartén"},
                   {"1 análisis", "un análisis"},
                   {"1 oasis", "un oasis"},
                   // Marked digits.
                   {"1\u03360\u03360\u0336 euros", "cien euros"},
                   {"2\u03320\u03322\u03324\u0332", "dos mil veinticuatro"},
                   {"1\u0301 persona", "una persona"},
                   // Regnal numbers: ordinals to ten, then cardinals; centuries and chapters
                   // their cardinals, agreeing with nothing after them.
                   {"Felipe VI", "Felipe sexto"},
                   {"Isabel II", "Isabel segunda"},
                   {"Alfonso XIII", "Alfonso trece"},
                   {"Carlos I de España", "Carlos primero de España"},
                   {"Juan Pablo II", "Juan Pablo segundo"},
                   {"Fernando VII", "Fernando séptimo"},
                   {"siglo XXI", "siglo veintiuno"},
                   {"el siglo XXI se abrió", "el siglo veintiuno se abrió"},
                   {"siglo XV", "siglo quince"},
                   {"capítulo IV", "capítulo cuatro"},
                   {"tomo III", "tomo tres"},
                   {"MIX y CV", "MIX y CV"},
                   {"Yo I", "Yo I"},
                   {"la X de Malcolm", "la X de Malcolm"},
                   {"Juan I. Pérez", "Juan I. Pérez"},
               });
}

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, FrenchReadsGendersOrdinalsMarksAndNumerals) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   // Recipe measures, nouns in -euse, -ère, -ée, and "heure" are feminine;
                   // the masculine nouns with those endings stay masculine.
                   {"1 cuillère", "une cuillère"},
                   {"1 tasse", "une tasse"},
                   {"1 pincée", "une pincée"},
                   {"21 joueuses", "vingt et une joueuses"},
                   {"1 gousse d'ail", "une gousse d'ail"},
                   {"21 infirmières", "vingt et une infirmières"},
                   {"1 cuillerée", "une cuillerée"},
                   {"31 tranches", "trente et une tranches"},
                   {"1 heure", "une heure"},
                   {"1 musée", "un musée"},
                   {"1 frère", "un frère"},
                   {"1 lycée", "un lycée"},
                   {"1 caractère", "un caractère"},
                   // Raised ordinal endings.
                   {"1ᵉʳ mai", "premier mai"},
                   {"2ᵉ étage", "deuxième étage"},
                   {"1ʳᵉ fois", "première fois"},
                   {"2ᵉʳ", "deux ᵉʳ"},
                   {"le 1500ᵉ visiteur", "le mille cinq centième visiteur"},
                   {"3ᵉ et 4ᵉ", "troisième et quatrième"},
                   // Marked digits.
                   {"1\u03360\u03360\u0336 euros", "cent euros"},
                   {"1\u0332 tasse", "une tasse"},
                   // Regnal numbers: the cardinal, "premier" for the first; centuries by
                   // their ordinal ending.
                   {"Louis XIV", "Louis quatorze"},
                   {"Élisabeth II", "Élisabeth deux"},
                   {"François Ier", "François premier"},
                   {"François I", "François premier"},
                   {"Henri IV", "Henri quatre"},
                   {"Marie Ire", "Marie première"},
                   {"XXe siècle", "vingtième siècle"},
                   {"le XIXe siècle", "le dix-neuvième siècle"},
                   {"Ier siècle", "premier siècle"},
                   {"XXIᵉ siècle", "vingt et unième siècle"},
                   {"IIIe millénaire", "troisième millénaire"},
                   {"chapitre IV", "chapitre quatre"},
                   {"acte III", "acte trois"},
                   {"MIX et CV", "MIX et CV"},
                   {"XXe anniversaire", "vingtième anniversaire"},
               });
}

// A numeral after a word written as a name is, a numeral of two letters or more after an article,
// and one after a numbering word in any letter case are read by the shape of the words; a word of
// the language that looks like a numeral, or a letter that names any part, is left as written.
TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, EnglishReadsANumeralByTheShapeOfTheWordBefore) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            // A person's name: a first name before it, or a deed told after it.
            {"Ramses II ruled Egypt", "Ramses the second ruled Egypt"},
            {"Amenhotep III built it", "Amenhotep the third built it"},
            {"Tuthmosis IV reigned", "Tuthmosis the fourth reigned"},
            {"Edwin Meese III explained", "Edwin Meese the third explained"},
            {"-- Kelvin Throop III", "-- Kelvin Throop the third"},
            // A thing's, a model's or a title's name: its cardinal.
            {"Apple II computers", "Apple two computers"},
            {"System III, released in 1981", "System three, released in nineteen eighty one"},
            {"The Godfather III", "The Godfather three"},
            {"the Pershing II missiles", "the Pershing two missiles"},
            {"the Neutron Bomb II", "the Neutron Bomb two"},
            {"Chapter XL begins", "Chapter forty begins"},
            {"CHAPTER XIV", "CHAPTER fourteen"},
            {"Volume XLII of the series", "Volume forty two of the series"},
            {"part XXIII", "part twenty three"},
            // A letter alone, an acronym, a word of the language and a numeral beside
            // nothing that names it stay as written.
            {"Part L of the rules", "Part L of the rules"},
            {"Type L connector", "Type L connector"},
            {"NASA II", "NASA II"},
            {"the IV drip", "the IV drip"},
            {"Xi met Li in Vienna", "Xi met Li in Vienna"},
            {"Vi and Di said Ive seen it", "Vi and Di said Ive seen it"},
            {"LIVE at the MIX", "LIVE at the MIX"},
            {"Henry XL", "Henry XL"},
            {"Mary I said", "Mary I said"},
        });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Ramses II ruled", "Ramses  the second  ruled"},
                   {"Chapter XL begins", "Chapter  forty  begins"},
                   {"NASA II", "NASA II"},
               });
}

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, SpanishReadsANumeralByTheShapeOfTheWordBefore) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Edwin Meese III", "Edwin Meese tercero"},
                   {"El Padrino III", "El Padrino tres"},
                   {"el Pentium II", "el Pentium dos"},
                   {"Capítulo XL", "Capítulo cuarenta"},
                   {"CAPÍTULO XIV", "CAPÍTULO catorce"},
                   {"capítulo xx", "capítulo veinte"},
                   {"el XV inicial de Irlanda", "el quince inicial de Irlanda"},
                   {"la II Guerra Mundial", "la segunda Guerra Mundial"},
                   {"La XV edición", "La decimoquinta edición"},
                   // Words of the language, a letter that names any part, a size.
                   {"Vi la película ayer", "Vi la película ayer"},
                   {"Xi Jinping llegó", "Xi Jinping llegó"},
                   {"Mi casa, Di que sí, Ve a casa", "Mi casa, Di que sí, Ve a casa"},
                   {"la parte x del plan", "la parte x del plan"},
                   {"la talla XL", "la talla XL"},
                   {"la XL", "la XL"},
               });
}

TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, FrenchReadsLeAsTheArticleAndANumeralByItsShape) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   // «Le» at the start of a sentence is the article, before every kind of noun,
                   // those a numeral ranks among them.
                   {"Le plan de relance", "Le plan de relance"},
                   {"Le festival commence", "Le festival commence"},
                   {"Le sommet s'ouvre", "Le sommet s'ouvre"},
                   {"Le Congrès vote", "Le Congrès vote"},
                   {"Le salon ferme. Le concile siège.", "Le salon ferme. Le concile siège."},
                   {"Le gouvernement, Le Monde, Le Mans", "Le gouvernement, Le Monde, Le Mans"},
                   {"LE PLAN", "LE PLAN"},
                   {"Les Bleus, La Poste", "Les Bleus, La Poste"},
                   // A numeral with its ending before a noun it ranks is still read.
                   {"la Ve République", "la cinquième République"},
                   {"le Ve arrondissement", "le cinquième arrondissement"},
                   {"Le XXe siècle", "Le vingtième siècle"},
                   // A side named by its number after an article; a numbering word in any case.
                   {"Le XV de France a gagné", "Le quinze de France a gagné"},
                   {"le XIII catalan", "le treize catalan"},
                   {"Chapitre xiv", "Chapitre quatorze"},
                   {"CHAPITRE XL", "CHAPITRE quarante"},
                   {"Toutânkhamon II", "Toutânkhamon deux"},
                   {"les Apple II", "les Apple deux"},
                   {"la partie x", "la partie x"},
                   {"le XL", "le XL"},
               });
}

// "No." and the abbreviations of «número» and «numéro» before a number are said as the word.
TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, EveryLanguageSaysTheAbbreviationOfNumberAsAWord) {
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Exhibit No. 41", "Exhibit number forty one"},
                   {"No. 10 Downing Street", "number ten Downing Street"},
                   {"Track NO. 7 and No.8", "Track number seven and number eight"},
                   {"Patent Nº 5,123", "Patent number five thousand one hundred twenty three"},
                   // An answer before a number, and "no." in lower case, stay as written.
                   {"Really? No. 5 people came.", "Really? No. five people came."},
                   {"I said no. 5 of them left", "I said no. five of them left"},
                   {"Nova 5", "Nova five"},
               });
    expectRead(sonavex::Numbers::luxTtsNumberSpeller(),
               {
                   {"Exhibit No. 41", "Exhibit  number forty-one "},
               });
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"El expediente n.º 41", "El expediente número cuarenta y uno"},
                   {"la casa nº 7", "la casa número siete"},
                   {"Nº 3 en ventas", "número tres en ventas"},
                   {"la ley núm. 12", "la ley número doce"},
                   {"el n° 21", "el número veintiuno"},
                   {"no 5 veces", "no cinco veces"},
               });
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Le dossier n° 41", "Le dossier numéro quarante et un"},
                   {"N° 7 du classement", "numéro sept du classement"},
                   {"la maison nº 3", "la maison numéro trois"},
                   {"non 5 fois", "non cinq fois"},
               });
}

// A mark drawn on a digit, a sign or a separator changes nothing of the reading, in every
// language.
TEST(AgreementOrdinalsMarksAndRomanNumeralsTests, EveryLanguageReadsMarkedDigitsAsUnmarked) {
    const std::vector<const NumberSpeller*> spellers = {
        &sonavex::Numbers::englishNumberSpeller(),  &sonavex::Numbers::luxTtsNumberSpeller(),
        &sonavex::Numbers::spanishNumberSpeller(),  &sonavex::Numbers::frenchNumberSpeller(),
        &sonavex::Numbers::mandarinNumberSpeller(), &sonavex::Numbers::japaneseNumberSpeller(),
    };
    const std::vector<ReadingCase> cases = {
        {"1\u03360\u03360\u0336", "100"},
        {"2\u03320\u03322\u03324\u0332年", "2024年"},
        {"$\u03365\u03360\u0336", "$50"},
        {"1\u0336.\u03365\u0336 km", "1.5 km"},
        {"-\u03363\u0336", "-3"},
        {"¥\u03331\u0333,\u03332\u03330\u03330\u0333", "¥1,200"},
        {"3\u0301人", "3人"},
        {"7\u20e3", "7"},
        {"1\u0336\u03010", "10"},
        {"5\ufe20", "5"},
    };
    for (const NumberSpeller* speller : spellers) {
        for (const auto& [marked, unmarked] : cases) {
            EXPECT_EQ(readNumbers(marked, *speller), readNumbers(unmarked, *speller)) << marked;
        }
    }
}

}  // namespace
}  // namespace marked_numbers_tests
