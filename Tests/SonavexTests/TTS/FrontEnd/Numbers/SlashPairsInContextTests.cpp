// Two numbers parted by a slash that the words right around them decide, in every language that
// has each: a range of the people a dish serves after a word of serving, a mark out of a whole
// after a verb of marking or giving whatever its object, a day and a month after the words that
// date a day, a fraction of any denominator where the words make it a part of a whole, or alone
// on its line or after a verb, said with the name of its parts or with "over" past the parts a
// language names, and a fraction written with blanks around its slash amid ideographs or kana;
// a share of a group named after the pair, a turn or a gift of a part, and a date stay what they
// were.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace slash_pairs_in_context_tests {

using number_reading_expectations::expectRead;

using namespace sonavex::Numbers;

TEST(SlashPairsInContextTests, APairAfterAWordOfServingCountsThePeopleADishServes) {
    expectRead(englishNumberSpeller(),
               {
                   {"Serves 4/6 people", "Serves four to six people"},
                   {"Serves 4/6", "Serves four to six"},
                   {"feeds 4/6", "feeds four to six"},
                   {"Serves 2/4 as a main course", "Serves two to four as a main course"},
                   {"Feeds 6/8 hungry guests", "Feeds six to eight hungry guests"},
                   {"A stew serving 8/10 people", "A stew serving eight to ten people"},
                   // A noun after the pair that no dish serves: a fraction of it.
                   {"feed 1/4 pound per head daily", "feed one quarter pound per head daily"},
                   {"Feeds 1/2 cup of grain", "Feeds one half cup of grain"},
                   // A share of the group named after the pair, and a fraction of one thing.
                   {"9/10 dentists agree", "nine out of ten dentists agree"},
                   {"4/6 people", "four out of six people"},
                   {"3/4 of the guests", "three quarters of the guests"},
               });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"Serves 4/6 people", "Serves  four  to  six  people"},
                   {"9/10 dentists agree", " nine  out of  ten  dentists agree"},
               });
    expectRead(spanishNumberSpeller(),
               {
                   {"Para 4/6 personas", "Para cuatro a seis personas"},
                   {"Para 1/2 personas", "Para una a dos personas"},
                   {"Sirve 4/6", "Sirve cuatro a seis"},
                   {"Rinde 6/8 porciones", "Rinde seis a ocho porciones"},
                   {"para 8/10 comensales", "para ocho a diez comensales"},
                   {"Sirve 4/6 como entrante", "Sirve cuatro a seis como entrante"},
                   // A share where no word of serving stands, a group no dish serves, and a
                   // fraction.
                   {"1/2 personas", "una de cada dos personas"},
                   {"para 9/10 dentistas", "para nueve de cada diez dentistas"},
                   {"para 3/4 de los invitados", "para tres cuartos de los invitados"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Pour 4/6 personnes", "Pour quatre à six personnes"},
                   {"Pour 4/6 personnes, il faut", "Pour quatre à six personnes, il faut"},
                   {"pour 6/8 convives", "pour six à huit convives"},
                   {"Pour 2/3 portions", "Pour deux à trois portions"},
                   {"Pour 9/10 médecins", "Pour neuf médecins sur dix"},
                   {"9/10 dentistes recommandent", "neuf dentistes sur dix recommandent"},
                   {"pour 3/4 des invités", "pour trois quarts des invités"},
               });
}

TEST(SlashPairsInContextTests, APairAfterAVerbOfGivingIsAMarkOutOfAWholeMarksAreGivenOutOf) {
    expectRead(englishNumberSpeller(),
               {
                   {"She gave it a 9/10", "She gave it a nine out of ten"},
                   {"I'd give it a 7/10 for effort.", "I'd give it a seven out of ten for effort."},
                   {"I give this 4/5 stars", "I give this four out of five stars"},
                   {"Critics gave it 8/10", "Critics gave it eight out of ten"},
                   {"We gave him a 3/5", "We gave him a three out of five"},
                   {"giving it a 95/100", "giving it a ninety five out of one hundred"},
                   {"She scored 9/10", "She scored nine out of ten"},
                   // A whole no mark is given out of, no object between the verb and the pair,
                   // or a part of one thing.
                   {"Give it a 1/4 turn", "Give it a one quarter turn"},
                   {"He gave 1/10 to charity", "He gave one tenth to charity"},
                   {"gave it 3/4 of the cake", "gave it three quarters of the cake"},
               });
    expectRead(luxTtsNumberSpeller(),
               {{"She gave it a 9/10", "She gave it a  nine  out of  ten "}});
    expectRead(spanishNumberSpeller(),
               {
                   {"Le di un 9/10", "Le di un nueve sobre diez"},
                   {"Le doy un 8/10 a la película", "Le doy un ocho sobre diez a la película"},
                   {"Le pongo un 7/10", "Le pongo un siete sobre diez"},
                   {"Le di 1/4 de la tarta", "Le di un cuarto de la tarta"},
                   {"di 1/10 a la iglesia", "di un décimo a la iglesia"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Je lui donne 8/10", "Je lui donne huit sur dix"},
                   {"Je lui mets 15/20", "Je lui mets quinze sur vingt"},
                   {"je leur donne 4/5", "je leur donne quatre sur cinq"},
                   {"Je lui donne 3/4 du gâteau", "Je lui donne trois quarts du gâteau"},
                   {"je donne 1/10 à l'église", "je donne un dixième à l'église"},
               });
}

TEST(SlashPairsInContextTests, AMarkOutOfAWholeReadsAfterAVerbOfMarkingWhateverItsObject) {
    expectRead(
        englishNumberSpeller(),
        {
            {"Rated the hotel 8/10", "Rated the hotel eight out of ten"},
            {"gave the film an 8/10", "gave the film an eight out of ten"},
            {"I rated the new Paris hotel 9/10.", "I rated the new Paris hotel nine out of ten."},
            {"Critics gave the album a 4/5.", "Critics gave the album a four out of five."},
            {"She got 9/10 on the test.", "She got nine out of ten on the test."},
            {"The judges awarded the dish 95/100.",
             "The judges awarded the dish ninety five out of one hundred."},
            // A part of one thing, a whole no mark is given out of.
            {"He got 1/4 of the pie.", "He got one quarter of the pie."},
            {"Rated the trail 3/4 of the way.", "Rated the trail three quarters of the way."},
            {"They gave the house a 1/4 turn.", "They gave the house a one quarter turn."},
        });
    expectRead(luxTtsNumberSpeller(),
               {{"Rated the hotel 8/10", "Rated the hotel  eight  out of  ten "}});
    expectRead(spanishNumberSpeller(),
               {
                   {"Calificó el hotel con un 8/10", "Calificó el hotel con un ocho sobre diez"},
                   {"Le puse al restaurante un 7/10", "Le puse al restaurante un siete sobre diez"},
                   {"Recibió un 9/10.", "Recibió un nueve sobre diez."},
                   {"Le di a la casa 1/4 de vuelta", "Le di a la casa un cuarto de vuelta"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"J'ai noté l'hôtel 8/10", "J'ai noté l'hôtel huit sur dix"},
                   {"Les critiques ont donné au film 4/5.",
                    "Les critiques ont donné au film quatre sur cinq."},
                   {"Il a reçu 15/20.", "Il a reçu quinze sur vingt."},
                   {"J'ai noté l'hôtel 3/4 du temps", "J'ai noté l'hôtel trois quarts du temps"},
               });
}

TEST(SlashPairsInContextTests, ADayAndAMonthWithASlashAreADateWhereTheWordsMakeOne) {
    expectRead(englishNumberSpeller(),
               {
                   // Month first: after "on", a deadline's word, or before a clock time.
                   {"Pay on 3/4 or later", "Pay on March fourth or later"},
                   {"The party is on 12/25.", "The party is on December twenty fifth."},
                   {"The essay is due 3/4 at noon.", "The essay is due March fourth at noon."},
                   {"Deadline: 11/15", "Deadline: November fifteenth"},
                   {"We meet 3/4 at 10am.", "We meet March fourth at ten a m."},
                   // A fraction by its words, no word that dates it.
                   {"Eat 3/4 of the cake.", "Eat three quarters of the cake."},
                   {"It rained on 3/4 of the days.", "It rained on three quarters of the days."},
                   {"on 13/4", "on the thirteenth of April"},
                   {"the 11/30 meeting", "the eleven thirty meeting"},
               });
    expectRead(luxTtsNumberSpeller(), {{"Pay on 3/4 or later", "Pay on  March fourth  or later"}});
    expectRead(spanishNumberSpeller(),
               {
                   // Day first: after «el», in «del … al», after a deadline's word, before a time.
                   {"La entrega es el 15/11", "La entrega es el quince de noviembre"},
                   {"Nos vemos el 21/3.", "Nos vemos el veintiuno de marzo."},
                   {"del 1/3 al 15/3", "del uno de marzo al quince de marzo"},
                   {"el 15/11 a las 9:30", "el quince de noviembre a las nueve y media"},
                   {"Entrega: 15/11", "Entrega: quince de noviembre"},
                   {"Vence 30/6.", "Vence treinta de junio."},
                   // A fraction by its words or as it stands after «el», a metre, no such day.
                   {"1/12 del total", "un doceavo del total"},
                   {"el 6/8 es 3/4", "el seis octavos es tres cuartos"},
                   {"el 12/8", "el doce ocho"},
                   {"el 31/2", "el treinta y uno dos"},
                   {"al 15/11", "al quince once"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"Rendez-vous le 12/11 à 9 h", "Rendez-vous le douze novembre à neuf heures"},
                   {"le 3/4 à 10 h", "le trois avril à dix heures"},
                   {"du 12/11 au 15/11", "du douze novembre au quinze novembre"},
                   {"Livraison le 14/07.", "Livraison le quatorze juillet."},
                   {"le 1/11", "le premier novembre"},
                   {"le 3/4 des voix", "le trois quarts des voix"},
                   {"rempli au 3/4", "rempli au trois quarts"},
                   {"comme le 10/8.", "comme le dix sur huit."},
               });
}

TEST(SlashPairsInContextTests, APairThatNoWordNamesAFractionIsOneAloneOnItsLineOrAfterAVerb) {
    expectRead(englishNumberSpeller(),
               {
                   {"Use 22/7 for pi", "Use twenty two sevenths for pi"},
                   {"Pi is roughly 22/7.", "Pi is roughly twenty two sevenths."},
                   {"Multiply by 9/5 and add 32", "Multiply by nine fifths and add thirty two"},
                   // After a word before a noun, a split of a hundred, hours over days, a date
                   // of the writing's order, two numbers alone whose first is the larger.
                   {"the 22/7 ratio", "the twenty two seven ratio"},
                   {"a 60/40 split", "a sixty forty split"},
                   {"Split 70/30 between them.", "Split seventy thirty between them."},
                   {"open 24/7", "open twenty four seven"},
                   {"4/27", "four twenty seven"},
                   {"250/3", "two hundred fifty slash three"},
               });
    expectRead(spanishNumberSpeller(), {
                                           {"Tomó 2/25.", "Tomó dos veinticincoavos."},
                                           {"4/27", "cuatro veintisieteavos"},
                                           {"7/300", "siete sobre trescientos"},
                                           {"Añade 5/16 más", "Añade cinco dieciseisavos más"},
                                           {"Usa 22/7 para pi.", "Usa veintidós siete para pi."},
                                           {"Ley 15/2022", "Ley quince dos mil veintidós"},
                                           {"de 16/32 bits", "de dieciséis treintaidosavos bits"},
                                       });
    expectRead(frenchNumberSpeller(), {
                                          {"5/23", "cinq vingt-troisièmes"},
                                          {"Il a bu 2/25.", "Il a bu deux vingt-cinquièmes."},
                                          {"Ajoutez 7/300.", "Ajoutez sept sur trois cents."},
                                          {"pour 3/13 de", "pour trois treize de"},
                                      });
}

TEST(SlashPairsInContextTests, AFractionWithBlanksAroundItsSlashReadsAmidIdeographsOrKana) {
    expectRead(mandarinNumberSpeller(), {
                                            {"1 / 3的人", "三分之一的人"},
                                            {"加入1 / 4杯水", "加入四分之一杯水"},
                                            {"约有2 / 3的学生", "约有三分之二的学生"},
                                            {"24 / 7营业", "二十四 / 七营业"},
                                        });
    expectRead(japaneseNumberSpeller(), {
                                            {"1 / 4を加える", " よんぶんのいちを加える"},
                                            {"全体の1 / 3が賛成", "全体の さんぶんのいちが賛成"},
                                            {"1 / 4", " いち /  よん"},
                                        });
    expectRead(englishNumberSpeller(), {{"page 1 / 4", "page one / four"}});
}

TEST(SlashPairsInContextTests, AFractionOfAnyDenominatorReadsWhereTheWordsMakeItAPartOfAWhole) {
    expectRead(
        englishNumberSpeller(),
        {
            {"Only 11/30 of voters", "Only eleven thirtieths of voters"},
            {"11/30 of the votes", "eleven thirtieths of the votes"},
            {"about 1/20 of the population", "about one twentieth of the population"},
            {"3/25 of respondents", "three twenty fifths of respondents"},
            {"17/45 of the seats", "seventeen forty fifths of the seats"},
            {"a fraction of 1/30", "a fraction of one thirtieth"},
            {"a ratio of 3/40", "a ratio of three fortieths"},
            {"2 1/30 of a cup", "two and one thirtieth of a cup"},
            {"In 1990, 11/30 of voters", "In nineteen ninety, eleven thirtieths of voters"},
            // Past the parts English names, "over".
            {"11/120 of the budget", "eleven over one hundred twenty of the budget"},
            {"1/250 of a second", "one over two hundred fifty of a second"},
            {"1/1,500 of the cost", "one over one thousand five hundred of the cost"},
            {"1/2,000 and 1/1,000,000", "one two thousandth and one one millionth"},
            // A year or a time of the calendar as the whole, a day after a word naming
            // it, no word of a part, a date written whole, a range and numbers apart.
            {"11/30 of 2023", "eleven thirty of twenty twenty three"},
            {"1/15 of next year", "one fifteen of next year"},
            {"on 11/30 of last year", "on November thirtieth of last year"},
            {"the 9/11 of our generation", "the nine eleven of our generation"},
            {"the 11/30 meeting", "the eleven thirty meeting"},
            {"On 11/30/2023 of all days", "On November thirtieth, twenty twenty three of all days"},
            {"11-30 of the voters", "eleven to thirty of the voters"},
            {"24/7 of the time", "twenty four seven of the time"},
            {"12/05 of the year", "twelve zero five of the year"},
            {"9/11 of", "nine eleven of"},
            {"30/11 of voters", "thirty eleven of voters"},
        });
    expectRead(luxTtsNumberSpeller(),
               {
                   {"Only 11/30 of voters", "Only  eleven thirtieths  of voters"},
                   {"11/120 of the budget", " eleven over one hundred twenty  of the budget"},
               });
    expectRead(spanishNumberSpeller(),
               {
                   {"Gastó 1/15 del sueldo", "Gastó un quinceavo del sueldo"},
                   {"3/40 partes", "tres cuarentavas partes"},
                   {"1/40 parte", "una cuarentava parte"},
                   {"21/40 partes", "veintiuna cuarentavas partes"},
                   {"7/30 de los votos", "siete treintavos de los votos"},
                   {"5/33 de los votos", "cinco treintaitresavos de los votos"},
                   {"1/11 de los votos", "un onceavo de los votos"},
                   {"3/18 del total", "tres dieciochavos del total"},
                   {"1/21 del presupuesto", "un veintiunavo del presupuesto"},
                   {"una proporción de 1/15", "una proporción de un quinceavo"},
                   {"1/1.000 del total", "un milésimo del total"},
                   // Past the parts Spanish names, «sobre».
                   {"11/120 del presupuesto", "once sobre ciento veinte del presupuesto"},
                   {"1/1024 de redonda", "uno sobre mil veinticuatro de redonda"},
                   // A date, a year as the whole, numbers apart.
                   {"el 1/11 del año", "el uno de noviembre del año"},
                   {"1/15 de 2024", "uno quince de dos mil veinticuatro"},
                   {"el 24/7 de", "el veinticuatro de julio de"},
                   {"18/25 de", "dieciocho veinticinco de"},
               });
    expectRead(frenchNumberSpeller(),
               {
                   {"7/30 des voix", "sept trentièmes des voix"},
                   {"1/15 du budget", "un quinzième du budget"},
                   {"3/40 d'entre eux", "trois quarantièmes d'entre eux"},
                   {"21/40 des sièges", "vingt et un quarantièmes des sièges"},
                   {"7/30 de l'électorat", "sept trentièmes de l'électorat"},
                   {"une fraction de 7/30", "une fraction de sept trentièmes"},
                   // Past the parts French names, «sur».
                   {"11/120 des voix", "onze sur cent vingt des voix"},
                   {"1/128 de ronde", "un sur cent vingt-huit de ronde"},
                   // A day after «le», a time of the calendar.
                   {"le 1/11 des voix", "le un onze des voix"},
                   {"7/30 de l'année", "sept trente de l'année"},
               });
    // Chinese and Japanese name the parts of any whole, the denominator first.
    expectRead(mandarinNumberSpeller(), {
                                            {"40分之3", "四十分之三"},
                                            {"1/2,000", "二千分之一"},
                                            {"120分之11", "一百二十分之十一"},
                                        });
    expectRead(japaneseNumberSpeller(), {
                                            {"40分の3", " よんじゅうぶんのさん"},
                                            {"1/2,000", " にせんぶんのいち"},
                                        });
}

}  // namespace slash_pairs_in_context_tests
