// Two numbers joined by a mark are a game's score only by the words tied to the pair, in every
// language that has each class: a word of a result right beside it or across a name, a phrase
// of a preposition and a name, or a comma; a word that names a score and governs the pair, not a
// scale or a measure; a word only as it is written (its letter case) and where the counts allow
// it (a draw of equal counts). A word of a result elsewhere in the clause, a score word inside a
// longer word or naming a scale, an acronym, a unit of area and a counted noun leave the plainer
// reading: a range where the pair counts up, the numbers as they stand where it does not.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/LuxTtsNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace scores_by_their_own_words_tests {

using number_reading_expectations::expectRead;

TEST(ScoresByTheirOwnWordsTests, EnglishReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            // Right before or after the pair, or across a name, a preposition and a name, or a
            // comma.
            {"Spain lost at Wembley 1-2 yesterday.", "Spain lost at Wembley one-two yesterday."},
            {"The Lakers lost to the Celtics 98-102.",
             "The Lakers lost to the Celtics ninety eight to one hundred two."},
            {"Spain lost, 1-2, to Morocco.", "Spain lost, one-two, to Morocco."},
            {"Chelsea beat Real Madrid 2-3 in the final.",
             "Chelsea beat Real Madrid two-three in the final."},
            {"They beat Paris Saint-Germain 1-2 on Sunday.",
             "They beat Paris Saint-Germain one-two on Sunday."},
            {"a 1-2 home defeat and a 0-3 loss", "a one-two home defeat and a zero-three loss"},
            {"We were trailing 0-2 at the break", "We were trailing zero-two at the break"},
            {"Trailing 1-2, they came back.", "Trailing one-two, they came back."},
            // Traps: a word of a result elsewhere in the clause, before a phrase of no name, or
            // after the pair where only a noun of a result says so ("won", the currency).
            {"Beat in the eggs 2-3 at a time", "Beat in the eggs two to three at a time"},
            {"The snack costs 500-1000 won at the market",
             "The snack costs five hundred to one thousand won at the market"},
            {"They won the league in 2019-2020.",
             "They won the league in twenty nineteen to twenty twenty."},
            {"In 2019-2020, Arsenal won the league.",
             "In twenty nineteen to twenty twenty, Arsenal won the league."},
            {"He won, and 3-4 of us lost.", "He won, and three to four of us lost."},
            {"Winning takes 2-3 tries.", "Winning takes two to three tries."},
            {"We won 1-2 weeks later", "We won one to two weeks later"},
            {"Losing 1-2 pounds a week is safe.", "Losing one to two pounds a week is safe."},
            {"The winners lost 2-3 of their bags.", "The winners lost two to three of their bags."},
        });
}

TEST(ScoresByTheirOwnWordsTests, LuxTtsReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(
        sonavex::Numbers::luxTtsNumberSpeller(),
        {
            {"Chelsea beat Real Madrid 2-3 in the final.",
             "Chelsea beat Real Madrid  two - three  in the final."},
            {"Beat in the eggs 2-3 at a time", "Beat in the eggs  two  to  three  at a time"},
            {"The snack costs 500-1000 won at the market",
             "The snack costs  five hundred  to  one thousand  won at the market"},
        });
}

TEST(ScoresByTheirOwnWordsTests, SpanishReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"Ganó al Barcelona 3-1 ayer", "Ganó al Barcelona tres a uno ayer"},
                   {"Ganó en Madrid 3-1 ayer", "Ganó en Madrid tres a uno ayer"},
                   {"Cayeron ante el Betis, 3-1.", "Cayeron ante el Betis, tres a uno."},
                   {"El Betis perdió 3-1 frente al Sevilla",
                    "El Betis perdió tres a uno frente al Sevilla"},
                   // Traps: a word of a result elsewhere in the clause, a noun the pair counts.
                   {"Al final ganó, y 3-1 de los jugadores se fueron",
                    "Al final ganó, y tres-uno de los jugadores se fueron"},
                   {"Perdió 21-31 libras", "Perdió veintiuna a treinta y una libras"},
                   {"Ganaron 21-31 plazas", "Ganaron veintiuna a treinta y una plazas"},
                   {"Batir 2-3 huevos a la vez", "Batir dos a tres huevos a la vez"},
               });
}

TEST(ScoresByTheirOwnWordsTests, FrenchReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"Ils se sont imposés à Lyon 3-1 hier", "Ils se sont imposés à Lyon trois à un hier"},
            {"Lyon a perdu face au Maroc 3-1", "Lyon a perdu face au Maroc trois à un"},
            {"Il a battu l'Espagne 3-1", "Il a battu l'Espagne trois à un"},
            // Traps: a noun the pair counts after a word of a result.
            {"Ils ont perdu 21-31 places", "Ils ont perdu vingt et une à trente et une places"},
            {"Ils ont gagné 21-31 voix", "Ils ont gagné vingt et une à trente et une voix"},
            {"Battre 2-3 œufs à la fois", "Battre deux à trois œufs à la fois"},
        });
}

TEST(ScoresByTheirOwnWordsTests, MandarinReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"主队以2-3惜败客队", "主队以二比三惜败客队"},
                   {"双方2-2战平", "双方二比二战平"},
                   {"曼联主场2-3输给切尔西", "曼联主场二比三输给切尔西"},
                   {"国安以1-3的比分落败", "国安以一比三的比分落败"},
                   {"落后2-3", "落后二比三"},
                   // Traps: a word of a result elsewhere in the clause or before a counter.
                   {"胜利者拿走了10-20", "胜利者拿走了十到二十"},
                   {"获胜的球队有10-20", "获胜的球队有十到二十"},
                   {"他领先了10-20分", "他领先了十到二十分"},
                   {"比赛胜利后，10-20人留下", "比赛胜利后，十到二十人留下"},
               });
}

TEST(ScoresByTheirOwnWordsTests, MandarinReadsAScoreBesideAWordOfWinningBySweepOrComeback) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"客队3-2逆转取胜", "客队三比二逆转取胜"},
                   {"以3-0横扫对手", "以三比零横扫对手"},
                   {"主队2-1力克客队", "主队二比一力克客队"},
                   {"1-1握手言和", "一比一握手言和"},
                   {"主队2-1绝杀客队", "主队二比一绝杀客队"},
                   {"以3-1淘汰对手", "以三比一淘汰对手"},
                   {"双方2-2战和", "双方二比二战和"},
                   {"1-1打平", "一比一打平"},
                   // Traps: such a word before the pair or after a counter, a draw's word after
                   // counts that differ.
                   {"淘汰了10-20支队伍", "淘汰了十到二十支队伍"},
                   {"横扫10-20家店铺", "横扫十到二十家店铺"},
                   {"逆转之后10-20天", "逆转之后十到二十天"},
                   {"1-3打平", "一到三打平"},
               });
}

TEST(ScoresByTheirOwnWordsTests, JapaneseReadsAScoreOnlyBesideAWordOfAResult) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   // After the particle, and after the name of the side beaten or beating.
                   {"日本は1-2でスペインに敗れた", "日本は いちたいにでスペインに敗れた"},
                   {"巨人が 3-4 で阪神に負けた", "巨人が  さんたいよん で阪神に負けた"},
                   {"2-3から逆転勝ち", " にたいさんから逆転勝ち"},
                   {"1-2とリードされた", " いちたいにとリードされた"},
                   // Traps: a word of a result elsewhere in the clause, a counter after the pair.
                   {"勝利した後、1-2人が残った", "勝利した後、 いちからふたりが残った"},
                   {"試合に勝ったチームの選手は10-20人",
                    "試合に勝ったチームの選手は じゅうからにじゅうにん"},
                   {"勝ったのは1-2回だけ", "勝ったのは いちからにかいだけ"},
               });
}

// Words of how the game went (an adverb, an adjective) and the kind of win may stand between で
// and the result word: the pair keeps its frame.
TEST(ScoresByTheirOwnWordsTests, JapaneseReadsAScoreAcrossWordsOfHowTheGameWent) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"6-5で劇的な逆転勝ちを収めた", " ろくたいごで劇的な逆転勝ちを収めた"},
                   {"2-3で惜しくも敗れた", " にたいさんで惜しくも敗れた"},
                   {"5-4でサヨナラ勝ち", " ごたいよんでサヨナラ勝ち"},
                   {"3-2で見事に勝利した", " さんたいにで見事に勝利した"},
                   {"4-1でコールド勝ち", " よんたいいちでコールド勝ち"},
                   {"0-3で完封負け", " ゼロたいさんで完封負け"},
                   {"2-1でついに勝利", " にたいいちでついに勝利"},
                   {"1-0で劇的なサヨナラ勝ち", " いちたいゼロで劇的なサヨナラ勝ち"},
                   // Traps: no result word after the words, a counter after the pair.
                   {"1-2で東京に行った", " いちからにで東京に行った"},
                   {"2-3で十分だ", " にからさんで十分だ"},
                   {"10-20で大きく変わる", " じゅうからにじゅうで大きく変わる"},
                   {"10-20人で劇的な逆転勝ち", " じゅうからにじゅうにんで劇的な逆転勝ち"},
               });
}

// A day of the week after the pair may follow a score, as "yesterday" does.
TEST(ScoresByTheirOwnWordsTests, ADayOfTheWeekMayFollowAScore) {
    expectRead(
        sonavex::Numbers::frenchNumberSpeller(),
        {
            {"Le Stade a battu Pau 20-3 dimanche", "Le Stade a battu Pau vingt à trois dimanche"},
            {"Lyon a battu Nice 2-1 samedi", "Lyon a battu Nice deux à un samedi"},
            {"Lille s'est imposé 3-0 mercredi soir",
             "Lille s'est imposé trois à zéro mercredi soir"},
            // Trap: a noun counted after a result word.
            {"Ils ont perdu 10-15 kilos", "Ils ont perdu dix à quinze kilos"},
        });
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {{"El Betis ganó 2-1 domingo", "El Betis ganó dos a uno domingo"}});
    expectRead(sonavex::Numbers::englishNumberSpeller(),
               {
                   {"Leeds beat Hull 2-1 Sunday.", "Leeds beat Hull two-one Sunday."},
                   {"They lost 3-0 Tuesday night", "They lost three-zero Tuesday night"},
               });
}

TEST(ScoresByTheirOwnWordsTests, EnglishReadsAScoreWhereAScoreWordNamesThePairNotAScale) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            {"The score stood at 1-2.", "The score stood at one-two."},
            {"Final score: 1-4", "Final score: one-four"},
            {"The scoreboard read 0-3 at half time", "The scoreboard read zero-three at half time"},
            {"The score at half time was 0-2.", "The score at half time was zero-two."},
            {"The score is now 1-3", "The score is now one-three"},
            // The name of a side between the colon and the pair.
            {"Final score: Packers 4-3.", "Final score: Packers four-three."},
            {"Score: the Lakers 2-1", "Score: the Lakers two-one"},
            // Traps: a scale or a measure of one thing, a noun the pair counts, the subject of
            // another clause.
            {"Credit scores of 600-700 are fair",
             "Credit scores of six hundred to seven hundred are fair"},
            {"Test scores were 20-30 points higher",
             "Test scores were twenty to thirty points higher"},
            {"The score range is 0-100", "The score range is zero to one hundred"},
            {"Rate it on a score of 1-10.", "Rate it on a score of one to ten."},
            {"The average score was 60-70.", "The average score was sixty to seventy."},
            {"A score band of 40-50 is a pass.", "A score band of forty to fifty is a pass."},
            {"The score scale runs 1-5.", "The score scale runs one to five."},
            {"A credit score: 600-700 is fair",
             "A credit score: six hundred to seven hundred is fair"},
            {"The score was level and the crowd was 3000-5000.",
             "The score was level and the crowd was three thousand to five thousand."},
        });
}

TEST(ScoresByTheirOwnWordsTests, SpanishReadsAScoreWhereAScoreWordNamesThePairNotAMeasure) {
    expectRead(sonavex::Numbers::spanishNumberSpeller(),
               {
                   {"El marcador fue 3-1", "El marcador fue tres a uno"},
                   {"El marcador final fue 3-1 ayer", "El marcador final fue tres a uno ayer"},
                   {"El marcador quedó en 3-1", "El marcador quedó en tres a uno"},
                   {"Resultado: 3-1", "Resultado: tres a uno"},
                   {"El resultado medio fue 3-1", "El resultado medio fue tres-uno"},
                   {"Un resultado de 3-1 puntos", "Un resultado de tres-un puntos"},
               });
}

TEST(ScoresByTheirOwnWordsTests, FrenchReadsAScoreWhereAScoreWordNamesThePairNotAMeasure) {
    expectRead(sonavex::Numbers::frenchNumberSpeller(),
               {
                   {"Le score est de 3-1", "Le score est de trois à un"},
                   {"Le score final est de 3-1.", "Le score final est de trois à un."},
                   {"Score : 3-1", "Score : trois à un"},
                   {"Le score moyen est de 3-1.", "Le score moyen est de trois-un."},
                   {"Un score de 3-1 points", "Un score de trois-un points"},
               });
}

TEST(ScoresByTheirOwnWordsTests, MandarinReadsAScoreWhereAScoreWordNamesThePairNotAMeasure) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"比分2:3", "比分二比三"},
                   {"比分最终定格在2:3", "比分最终定格在二比三"},
                   {"两队的比分为2-3", "两队的比分为二比三"},
                   {"比分：2-3", "比分：二比三"},
                   {"比分变成了2-3", "比分变成了二比三"},
                   // Traps: a score word only inside a longer word (百分比, 相比, 占比), a
                   // measure, a scale, the subject of a word of belonging, a counter.
                   {"百分比分别为10-20", "百分比分别为十到二十"},
                   {"两组的百分比分别为20-30", "两组的百分比分别为二十到三十"},
                   {"与去年相比分别为10-20", "与去年相比分别为十到二十"},
                   {"占比数据为10-20", "占比数据为十到二十"},
                   {"平均比分为10-20", "平均比分为十到二十"},
                   {"比分范围为0-100", "比分范围为零到一百"},
                   {"比分的差距是10-20", "比分的差距是十到二十"},
                   {"比分为10-20分", "比分为十到二十分"},
               });
}

TEST(ScoresByTheirOwnWordsTests, JapaneseReadsAScoreWhereAScoreWordNamesThePairNotAMeasure) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"スコア：1-3", "スコア： いちたいさん"},
                   {"試合は1-3で終わった", "試合は いちたいさんで終わった"},
                   {"得点は2-4だった", "得点は にたいよんだった"},
                   // Traps: an average, a scale, what belongs to a match or another subject.
                   {"平均得点は60-70です", "平均得点は ろくじゅうからななじゅうです"},
                   {"平均スコアは60-70", "平均スコアは ろくじゅうからななじゅう"},
                   {"スコア範囲は0-100", "スコア範囲は ゼロからひゃく"},
                   {"試合の観客は3000-5000だった", "試合の観客は さんぜんからごせんだった"},
                   {"試合では観客が3000-5000だった", "試合では観客が さんぜんからごせんだった"},
               });
}

TEST(ScoresByTheirOwnWordsTests, EnglishTakesAWordOnlyInTheLetterCaseOfAWord) {
    expectRead(
        sonavex::Numbers::englishNumberSpeller(),
        {
            // A capital first, or capitals beside capitals: a word.
            {"Lost 1-2 at home, they fell to fifth.", "Lost one-two at home, they fell to fifth."},
            {"SPAIN LOST 1-2 TO MOROCCO", "SPAIN LOST one-two TO MOROCCO"},
            // Capitals alone: an acronym, "LED" no "led".
            {"Fit one LED 2-4 at a time.", "Fit one LED two to four at a time."},
            {"The LED 2-4 at the back glows.", "The LED two to four at the back glows."},
            {"the LED 1-2 lamps and the LED 3-5 at the back",
             "the LED one to two lamps and the LED three to five at the back"},
            {"lOst 1-2 at home", "lOst one to two at home"},
        });
}

TEST(ScoresByTheirOwnWordsTests, ADrawIsOfEqualCountsAndAShopAfterARangeIsCounted) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"双方1-1平", "双方一比一平"},
                   {"两队1-1平", "两队一比一平"},
                   // 平 after unequal counts is square metres; 店 alone a noun counted.
                   {"房子面积80-100平", "房子面积八十到一百平"},
                   {"这套房80-100平左右", "这套房八十到一百平左右"},
                   {"全国有10-20店", "全国有十到二十店"},
                   {"楼下有一家7-11便利店", "楼下有一家七十一便利店"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {{"1-1の引き分け", " いちたいいちの引き分け"}});
}

}  // namespace scores_by_their_own_words_tests
