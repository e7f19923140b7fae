#pragma once

#include <cstddef>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/ScoreWords.h"

// The words tied to two numbers joined by a hyphen, a dash or a colon that make the pair a
// game's score (NumberScanner.h, rule 7): a language's ScoreWords looked for in the pair's own
// frame, never anywhere in its clause. A word of an alphabet is its table's word only as a word
// is written: in lower case, with a capital first ("Led 2-1 at the break"), or in capitals
// beside another word in capitals (a headline, "SPAIN WON 2-1"); alone in capitals it is an
// acronym ("LED"). The looks back stop at the number before the pair, the looks forward at the
// number after it, so that a text of many pairs is read in time linear in its length. Pure;
// any thread.
namespace sonavex::Numbers {

// Where the pair stands in its text, whether its two counts are equal (a draw's), and whether a
// colon parts them.
struct PairPlace {
    std::size_t start = 0;
    std::size_t end = 0;
    bool equalCounts = false;
    bool colon = false;
};

// A result word before the pair, right before it or with at most a name, a phrase of a
// preposition and a name, and a comma between ("lost 1-2", "beat Real Madrid 2-1", "won at
// Wembley, 2-1"; not "Beat in the eggs 2-3").
bool resultBefore(std::string_view text, const PairPlace& pair, const ScoreWords& words);

// A result or naming word after the pair, right after it or after a linking word, and in a
// script written without blanks a name and its particle, or at most two words of how the game
// went and the kind of win before it ("a 2-1 home win", "2-3不敌", "以3-1的比分",
// "1-2でスペインに敗れた", "6-5で劇的な逆転勝ち", "5-4でサヨナラ勝ち"; not "500-1000 won", the
// currency).
bool scoreWordAfter(std::string_view text, const PairPlace& pair, const ScoreWords& words);

// A naming word that governs the pair: right before it, before a colon (and the name of a side
// after it), or before a verb of being with the words of its clause between, where no measure or
// scale is named ("The score was 1-3", "final score: 2-4", "Final score: Packers 40-3",
// "比分最终定格在2:2", "スコアは1-3"; not "a score of 1-10", "The score range is 0-100",
// "平均得点は60-70", "試合の観客は3000-5000").
bool namedBefore(std::string_view text, const PairPlace& pair, const ScoreWords& words);

// A word that names the pair over [start, end) a ratio beside it: right before it or across a
// word that links the two or a colon, or right after it or a linking word, or a particle and a
// verb of mixing, dividing or splitting right after it ("a ratio of 2:3", "比例为2:3",
// "3:1の比率", "3:1で混ぜる"; not "at 2:30").
bool namedRatio(std::string_view text, std::size_t start, std::size_t end, const ScoreWords& words);

// A particle right after the pair, past the blanks on its line, that makes it a score whatever
// follows the particle: after a colon one of `colonParticles` ("3:1で韓国が制した",
// "1:1で炊く"), save a copula's form (`colonCopulas`: "0:0となる"), after either mark one of
// `keepingAfter` ("1-1のまま"), where no word of `addressesBefore` stands right before the pair
// ("2丁目1-1のまま" is an address).
bool particleAfter(std::string_view text, const PairPlace& pair, const ScoreWords& words);

// A frame's two words right around the pair ("以2-1结束").
bool framed(std::string_view text, const PairPlace& pair, const ScoreWords& words);

// Whether what stands right after the pair lets words before it make a score: the end of its
// words (punctuation but a percent sign, the line's or the text's end), a result word or a word
// that follows a score ("to", «ante», "で"). A noun, a counter or a unit the pair counts does
// not ("lost 20-30 pounds", "落后10-20年", "Test scores were 20-30 points higher").
bool mayFollowScore(std::string_view text, std::size_t end, const ScoreWords& words);

}  // namespace sonavex::Numbers
