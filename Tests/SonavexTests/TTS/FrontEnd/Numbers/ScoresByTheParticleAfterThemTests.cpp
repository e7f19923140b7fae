// Two counts read as a score or a ratio by what the writing marks right beside them: in Japanese a
// particle after a colon, which joins no range's ends (さんたいいちで, whatever follows the
// particle), or のまま after either mark, a count kept as it stood; and the sets of a match listed
// with the enumeration comma (七比五、六比二). A hyphen before で, an address and a third group
// stay as they read before.

#include <gtest/gtest.h>

#include "Sonavex/TTS/FrontEnd/Numbers/JapaneseNumberSpeller.h"
#include "Sonavex/TTS/FrontEnd/Numbers/MandarinNumberSpeller.h"
#include "SonavexTests/TTS/FrontEnd/Numbers/NumberReadingExpectations.h"

namespace scores_by_the_particle_after_them_tests {

using number_reading_expectations::expectRead;

TEST(ScoresByTheParticleAfterThemTests, JapaneseReadsAPairBeforeAParticleThatOnlyAScoreTakes) {
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   // A colon, then で or と, whatever follows the particle.
                   {"決勝は3:1で韓国が制した。", "決勝は さんたいいちで韓国が制した。"},
                   {"水と米を1:1で炊く。", "水と米を いちたいいちで炊く。"},
                   {"前半を2:1と折り返した。", "前半を にたいいちと折り返した。"},
                   {"日本は 2:0 で", "日本は  にたいゼロ で"},
                   // のまま after either mark: the count kept as it stood.
                   {"前半は1-1のまま折り返した。", "前半は いちたいいちのまま折り返した。"},
                   {"0-0のまま前半を終えた。", " ゼロたいゼロのまま前半を終えた。"},
                   {"2:1のまま逃げ切った。", " にたいいちのまま逃げ切った。"},
                   // A ratio named by 比 after の.
                   {"セメントと砂を1:3の比で混ぜる。", "セメントと砂を いちたいさんの比で混ぜる。"},
                   // Scores the words of a result made before, kept.
                   {"巨人は5-1で阪神を下した。", "巨人は ごたいいちで阪神を下した。"},
                   {"日本はドイツに2-1と逆転した。", "日本はドイツに にたいいちと逆転した。"},
                   // A hyphen before で or と joins a range's ends as well; a clock time, an
                   // address, a third group, a counter and a comparison stay as they read.
                   {"1-2で東京に行った", " いちからにで東京に行った"},
                   {"5-10と予想される。", " ごからじゅうと予想される。"},
                   {"9:30で締め切る。", " くじさんじゅっぷんで締め切る。"},
                   {"住所は2丁目1-1のままです。", "住所は にちょうめ いちのいちのままです。"},
                   {"1-2-3のまま", " いち- に- さんのまま"},
                   {"10-20人のまま", " じゅうからにじゅうにんのまま"},
                   {"1:3の比較", " いち: さんの比較"},
                   // A copula after a colon's pair states what it is, as any pair may be.
                   {"番号は 0:0 となる。", "番号は  ゼロ: ゼロ となる。"},
                   {"値は1:2である。", "値は いち: にである。"},
               });
}

TEST(ScoresByTheParticleAfterThemTests, TheSetsOfAMatchListedWithTheEnumerationCommaAreScores) {
    expectRead(sonavex::Numbers::mandarinNumberSpeller(),
               {
                   {"他以7-5、6-2拿下比赛。", "他以七比五、六比二拿下比赛。"},
                   {"6-4、3-6、7-6", "六比四、三比六、七比六"},
                   // Pairs no set ends with, listed so, stay ranges.
                   {"年龄5-6、6-7岁的孩子", "年龄五到六、六到七岁的孩子"},
                   {"3-5、6-8人", "三到五、六到八人"},
               });
    expectRead(sonavex::Numbers::japaneseNumberSpeller(),
               {
                   {"彼は7-5、6-2で勝った。", "彼は ななたいご、 ろくたいにで勝った。"},
                   {"年齢は5-6、6-7歳の子ども。", "年齢は ごからろく、 ろくからななさいの子ども。"},
               });
}

}  // namespace scores_by_the_particle_after_them_tests
