// Two numbers parted by a slash that the words right around them decide, in every language that
// has each: a range of the people a dish serves after a word of serving, and a mark out of a
// whole after a verb of giving; a fraction of one thing, a share of a group named after the pair
// and a turn or a gift of a part stay what they were.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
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

}  // namespace slash_pairs_in_context_tests
