// Two numbers parted by a slash that add no meaning of their own unless the words beside them say
// so, in English (both readers), Spanish and French: a mark out of a whole after a word of marking
// and a colon or after a verb a pronoun opens, a place in a series after the noun that heads it, a
// reference whose first number is a hundred times the second or more said with its slash, a day
// and a month before the hours of a clock time or a part of the day, an English day written first
// where only that order is a day, and a mixed number of any
// denominator; a fraction stays where nothing says otherwise.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace slash_pairs_read_as_written_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(SlashPairsReadAsWrittenTests, AMarkReadsAfterAWordOfMarkingAndAColonOrAVerbAPronounOpens) {
    expectRead(englishNumberSpeller(),
               {
                   {"Rating: 8/10", "Rating: eight out of ten"},
                   {"They called it a 9/10", "They called it a nine out of ten"},
                   // A whole no mark is given out of, a part of one thing.
                   {"They cut it a 1/4 inch thick", "They cut it a one quarter inch thick"},
                   {"Final rating: 3/4 of the vote", "Final rating: three quarters of the vote"},
               });
    expectRead(luxTtsNumberSpeller(), {{"Rating: 8/10", "Rating:  eight  out of  ten "}});
    expectRead(
        spanishNumberSpeller(),
        {
            {"Mi puntuación final: 9/10", "Mi puntuación final: nueve sobre diez"},
            {"Nota: 7/10", "Nota: siete sobre diez"},
            {"Le pusieron un 8/10 en el trabajo", "Le pusieron un ocho sobre diez en el trabajo"},
            {"Me dieron un 9/10.", "Me dieron un nueve sobre diez."},
            // No word of marking before the colon, a whole no mark is given out of.
            {"La hora final: 9/10", "La hora final: nueve décimos"},
            {"Le sirvieron un 3/4", "Le sirvieron un tres cuartos"},
        });
    expectRead(frenchNumberSpeller(),
               {
                   {"Note globale : 9/10", "Note globale : neuf sur dix"},
                   {"Il lui colle un 15/20", "Il lui colle un quinze sur vingt"},
                   {"Durée globale : 9/10", "Durée globale : neuf dixièmes"},
                   {"Il lui coupe un 3/8", "Il lui coupe un trois huitièmes"},
               });
}

TEST(SlashPairsReadAsWrittenTests, APlaceInASeriesReadsAfterTheNounThatHeadsIt) {
    expectRead(
        englishNumberSpeller(),
        {
            {"Question 7/20: name the capital.", "Question seven of twenty: name the capital."},
            {"Step 3/5", "Step three of five"},
            // A noun that opens no heading, a plural, a pair that goes on.
            {"See question 7/20: name it", "See question seven twenty: name it"},
            {"Questions 7/20:", "Questions seven twenty:"},
            {"Mix 1/2 cup", "Mix one half cup"},
        });
    expectRead(luxTtsNumberSpeller(), {{"Question 7/20: name the capital.",
                                        "Question  seven  of  twenty : name the capital."}});
    expectRead(spanishNumberSpeller(), {
                                           {"Pregunta 4/20", "Pregunta cuatro de veinte"},
                                           {"Pregunta 4/20:", "Pregunta cuatro de veinte:"},
                                           {"Añade 1/4 de taza", "Añade un cuarto de taza"},
                                       });
    expectRead(frenchNumberSpeller(), {
                                          {"Question 4/20", "Question quatre sur vingt"},
                                          {"Étape 2/5 :", "Étape deux sur cinq :"},
                                          {"Ajoutez 1/4 de tasse", "Ajoutez un quart de tasse"},
                                      });
}

TEST(SlashPairsReadAsWrittenTests, AReferenceIsReadWithItsSlashWhereItsFirstIsAHundredfold) {
    expectRead(
        englishNumberSpeller(),
        {
            {"Reference 512/3 was filed", "Reference five hundred twelve slash three was filed"},
            {"Invoice 340/2 is overdue.", "Invoice three hundred forty slash two is overdue."},
            {"Case 512/3", "Case five hundred twelve slash three"},
            // A first less than a hundred times the second may be a fraction.
            {"Pi is 22/7.", "Pi is twenty two sevenths."},
        });
    expectRead(luxTtsNumberSpeller(), {
                                          {"Reference 512/3 was filed",
                                           "Reference  five hundred twelve slash three  was filed"},
                                          {"Pi is 22/7.", "Pi is  twenty-two sevenths ."},
                                      });
    expectRead(spanishNumberSpeller(),
               {
                   {"El expediente 512/3", "El expediente quinientos doce barra tres"},
                   {"El expediente 345/2 sigue abierto.",
                    "El expediente trescientos cuarenta y cinco barra dos sigue abierto."},
                   {"Tomó 45/2.", "Tomó cuarenta y cinco medios."},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Le dossier 512/3", "Le dossier cinq cent douze barre trois"},
                   {"Le dossier 345/2 est en cours.",
                    "Le dossier trois cent quarante-cinq barre deux est en cours."},
                   // The second heard as the first one's lower digits keeps «sur».
                   {"250/3", "deux cent cinquante sur trois"},
                   {"Il a bu 45/2.", "Il a bu quarante-cinq demis."},
               });
}

TEST(SlashPairsReadAsWrittenTests, ADayWordDatesAnyPairBeforeTheHoursOrAPartOfTheDay) {
    expectRead(spanishNumberSpeller(),
               {
                   {"Llegó el 5/3 a las 9", "Llegó el cinco de marzo a las nueve"},
                   {"La cita es el 3/2 por la tarde", "La cita es el tres de febrero por la tarde"},
                   {"Nos vemos el 30/4 a las 8", "Nos vemos el treinta de abril a las ocho"},
                   {"hasta el 6/8 por la noche", "hasta el seis de agosto por la noche"},
                   // No day word before the pair: a dose.
                   {"Tome 1/2 a las 9", "Tome medio a las nueve"},
                   {"Tome 1/2 por la mañana", "Tome medio por la mañana"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Rendez-vous le 3/2 dans l'après-midi",
                    "Rendez-vous le trois février dans l'après-midi"},
                   {"jusqu'au 3/2 au soir", "jusqu'au trois février au soir"},
                   {"le 3/2 en soirée", "le trois février en soirée"},
                   {"On se retrouve le 30/4 à 8 h", "On se retrouve le trente avril à huit heures"},
                   {"Livraison le 29/2 avant midi", "Livraison le vingt-neuf février avant midi"},
                   {"Prenez 1/2 le matin", "Prenez un demi le matin"},
               });
}

TEST(SlashPairsReadAsWrittenTests, AnEnglishDayWrittenFirstIsADayWhereOnlyThatOrderIsOne) {
    expectRead(englishNumberSpeller(),
               {
                   {"The team met on 27/3 in Leeds.",
                    "The team met on the twenty seventh of March in Leeds."},
                   {"Due 13/4 at 10am.", "Due the thirteenth of April at ten a m."},
                   // Month first where that order is a day; no day a month has either way; no
                   // word that dates the pair.
                   {"On 3/4 we met.", "On March fourth we met."},
                   {"We met on 31/2 here.", "We met on thirty one two here."},
                   {"The ratio 27/3 is nine.", "The ratio twenty seven thirds is nine."},
               });
    expectRead(luxTtsNumberSpeller(),
               {{"The team met on 27/3 in Leeds.",
                 "The team met on  the twenty-seventh of March  in Leeds."}});
}

TEST(SlashPairsReadAsWrittenTests, AMixedNumberKeepsItsFractionWhateverTheDenominator) {
    expectRead(englishNumberSpeller(),
               {
                   {"Cut 3 4/13 metres of cloth", "Cut three and four thirteenths metres of cloth"},
                   {"Pour 2 5/8 cups", "Pour two and five eighths cups"},
                   // An improper pair after a whole number is two numbers.
                   {"3 13/4", "three thirteen four"},
               });
    expectRead(luxTtsNumberSpeller(), {{"Pour 1 1/13 cups", "Pour  one and a thirteenth  cups"}});
    expectRead(spanishNumberSpeller(),
               {{"Corta 3 4/13 metros", "Corta tres y cuatro treceavos metros"}});
    expectRead(frenchNumberSpeller(),
               {{"Coupez 3 4/13 mètres", "Coupez trois et quatre treizièmes mètres"}});
}

}  // namespace slash_pairs_read_as_written_tests
