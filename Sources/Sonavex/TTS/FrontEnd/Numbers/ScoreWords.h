#pragma once

#include <span>
#include <string_view>

// The words tied to two numbers joined by a hyphen, a dash or a colon that make the pair a
// game's score rather than a range or two numbers apart, one table per language as data: the
// words that name a score and how they are tied to the pair, the words of winning, losing,
// drawing or leading on either side of it, and what may stand between them and the pair. A
// language's PairWords hold its table; NumberScanner.h says how the scanner weighs them. Words of
// an alphabet are kept in lower case and count whole, in the letter cases a word is written in
// (ScoreEvidence.h); words of a script written without blanks count wherever they stand, save
// inside one of the longer words the table names. Data only; any thread.
namespace sonavex::Numbers {

// Two words that make a score of the pair between them, where neither alone does: 以 right
// before it and 结束 right after it ("比赛以2-1结束").
struct ScoreFrame {
    std::string_view before;
    std::string_view after;
};

struct ScoreWords {
    // Words that name a score ("score", «marcador», "比分", "スコア"). One names the pair right
    // before it ("比分2:2", «el marcador 1-3»), before a colon and the pair ("final score: 2-4"),
    // before the words of `being` and the pair, with any words of its clause but a number
    // between ("The score after extra time was 1-3", "比分最终定格在2:2"), or right after the
    // pair or a word of `linking` after it ("a 2-1 scoreline", "以3-1的比分").
    std::span<const std::string_view> naming;
    // Words right before a naming word that make it a measure of one thing rather than a
    // match's score ("average", 平均: 平均得点は60-70).
    std::span<const std::string_view> measuring;
    // Words right after a naming word that make it the name of a scale or a measure ("The score
    // range is 0-100", «le score moyen est de 60-70»).
    std::span<const std::string_view> scales;
    // Words right before the pair that say it is what a naming word before them names: a verb of
    // being and the words that go with one ("is", "was", "stood at", «fue», «est de», 为, 在,
    // は). "of" is none: "a score of 1-10" names a scale's ends.
    std::span<const std::string_view> being;
    // Words that end the look back from a word of `being` to its naming word: a conjunction
    // that opens another clause ("The score was level and the crowd was 3000-5000"), a mark of
    // belonging after which the words name something of what stands before it, or a particle
    // that marks another subject ("試合の観客は3000-5000", "試合では観客が3000-5000" count
    // spectators).
    std::span<const std::string_view> boundaries;
    // Words that name two numbers parted by a colon a ratio ("ratio", «proportion», 比例, 比率):
    // right before the pair, or before a word of `ratioLinks` or a colon and the pair ("a ratio
    // of 2:3", «relación 2:1», "比例为2:3"), or right after the pair or a word of `linking`
    // after it ("a 16:9 ratio", "2:3的比例", "3:1の比率").
    std::span<const std::string_view> ratios;
    // Words that name a ratio only before the pair, as the end of a longer word or alone ("男女比
    // 为3:2"): after it they open other words ("19:30比赛开始" is a time).
    std::span<const std::string_view> ratiosBefore;
    // Words between a ratio word and the pair ("of", "is", «de», 为, は).
    std::span<const std::string_view> ratioLinks;
    // Words right after two numbers parted by a colon that make them a ratio as the terms of what
    // is mixed, divided or split: a particle and such a verb ("で混ぜ" of "3:1で混ぜる", "で薄め",
    // "に分け").
    std::span<const std::string_view> ratioVerbs;
    // Words of winning, losing or leading that make the pair a score right before it, or with
    // at most a name, a phrase of a preposition and a name, or a comma between ("lost 1-2",
    // "beat Lens 2-1", "won at Wembley 2-1", «battu l'Espagne 3-1», "领先2-1").
    std::span<const std::string_view> resultsBefore;
    // Words of a result that make the pair a score right after it or after a word of `linking`
    // ("a 3-1 win", "a 2-1 home win", "2-3不敌", "1-2で敗れた").
    std::span<const std::string_view> resultsAfter;
    // Words of a draw, on either side of the pair as the words of a result are, which make a
    // score only of two equal counts: "drew 2-2", "1-1平"; "80-100平" is eighty to a hundred
    // square metres, "drew 1-5" no result.
    std::span<const std::string_view> draws;
    // Words that may stand between the pair and a result or naming word after it ("home",
    // "away", 的, "で", "の").
    std::span<const std::string_view> linking;
    // In a script written without blanks, the particles after a name between a `linking` word after
    // the pair and a result word ("1-2でスペインに敗れた").
    std::span<const std::string_view> nameParticles;
    // In a script written without blanks, the endings of a word that says how the game was won or
    // lost, between a `linking` word after the pair and the result word: an adjective's な, an
    // adverb's に, く or くも ("6-5で劇的な逆転勝ち", "2-3で惜しくも敗れた", "見事に").
    std::span<const std::string_view> mannerEndings;
    // Prepositions that open a phrase of a place or a time between a result word and the pair,
    // a name after them ("won at Wembley 2-1", «ganó en Madrid 3-1»).
    std::span<const std::string_view> prepositions;
    // Articles that may open a name ("the Lakers", «al Barcelona», «l'Espagne»), written whole
    // with what ends them ("l'").
    std::span<const std::string_view> articles;
    // Words that may stand right after a score beside the result words ("to", "against",
    // «ante», «face», "的", "で"). Any other word there, a noun the pair counts above all ("lost
    // 20-30 pounds", "落后10-20年", "10-20人で勝った"), leaves the pair as it reads without the
    // words before it.
    std::span<const std::string_view> following;
    std::span<const ScoreFrame> frames;
    // Longer words that hold one of the words above and mean something else, as written around
    // it: "对比分" of 对比分析 holds 比分, "比分别" of 百分比分别为 too, "挑战成" of 挑战成功
    // 战成, "獲得点" of 獲得点数 得点. Where one stands, the word inside it is no word of its
    // own.
    std::span<const std::string_view> holding;
    // In a script written without blanks, the particles right after two numbers parted by a colon
    // that make them a score whatever follows the particle, as a colon joins no range's ends and
    // a clock time was looked for first ("3:1で韓国が制した", "1:1で炊く", "3:1とリード").
    std::span<const std::string_view> colonParticles;
    // The longer words that start with one of those and state what the pair is or becomes, as any
    // two numbers may be ("0:0となる", "1:2である"): after a colon they make no score.
    std::span<const std::string_view> colonCopulas;
    // The particles right after the pair, a hyphen or a colon between its counts, that say the
    // count stood so for a while, as only a score does ("1-1のまま折り返した").
    std::span<const std::string_view> keepingAfter;
    // The words right before the pair that make its numbers an address's, which a hyphen joins
    // too ("2丁目1-1のまま"); no particle after such a pair makes it a score.
    std::span<const std::string_view> addressesBefore;
};

extern const ScoreWords englishScoreWords;
extern const ScoreWords spanishScoreWords;
extern const ScoreWords frenchScoreWords;
extern const ScoreWords mandarinScoreWords;
extern const ScoreWords japaneseScoreWords;

}  // namespace sonavex::Numbers
