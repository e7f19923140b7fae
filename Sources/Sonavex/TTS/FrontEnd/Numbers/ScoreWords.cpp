/*
 * Supplies the words by which two numbers joined by a hyphen, a dash or a colon are told to be a
 * game's score or a ratio, in English, Spanish, French, Mandarin and Japanese. The lists are
 * constant arrays local to this file, and one ScoreWords object per language, further down,
 * gathers them as spans that other files read. A word may stand in several lists of its language,
 * since its role depends on the side of the pair it is on and on what lies between. Nothing here
 * is computed or changed at run time, so any thread may read it.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/ScoreWords.h"

#include <array>

namespace sonavex::Numbers {

namespace score_words {
namespace {

// "scoreline" and "scoreboard" need entries of their own because words of an alphabet count whole:
// "score" does not match inside them.
constexpr auto englishNaming =
    std::to_array<std::string_view>({"score", "scoreline", "scoreboard"});
// Looked for right before a naming word: in "the average score was 60-70", "average" before
// "score" keeps 60-70 from being a match's score, as "exam" does in "exam score".
constexpr auto englishMeasuring =
    std::to_array<std::string_view>({"average", "mean", "median", "credit", "test", "exam"});
// "scale" is in englishRatios too. Right after a naming word it makes a measure ("the score
// scale"), while beside a colon pair it names a ratio ("a scale of 1:50").
constexpr auto englishScales =
    std::to_array<std::string_view>({"range", "ranges", "scale", "scales", "band", "bands"});
// One of these stands right before the pair, and the naming word is sought further back: in "The
// score was still 1-1", "still" touches the pair and "score" is reached past "was". "of" must stay
// out, or "a score of 1-10" would be read as a result.
constexpr auto englishBeing = std::to_array<std::string_view>({
    "is",
    "was",
    "stood",
    "stands",
    "remained",
    "remains",
    "read",
    "reads",
    "ended",
    "finished",
    "at",
    "now",
    "still",
    "level",
});
// The relative words stop the look back as the conjunctions do: in "The score pleased a coach who
// was 50-60", the search from "was" ends at "who" and never reaches "score".
constexpr auto englishBoundaries = std::to_array<std::string_view>(
    {"and", "but", "or", "while", "when", "whereas", "that", "which", "who"});
constexpr auto englishRatios =
    std::to_array<std::string_view>({"ratio", "ratios", "proportion", "proportions", "scale"});
// "of" is accepted here though englishBeing leaves it out: a pair with a colon is not the two ends
// of a scale, so "a ratio of 2:3" carries no such doubt.
constexpr auto englishRatioLinks = std::to_array<std::string_view>(
    {"of", "is", "was", "about", "around", "roughly", "approximately"});
// Every inflected form wanted must be listed, as nothing is matched by its stem. "win", "wins",
// "defeat" and "lead" are also in englishResultsAfter, since they work on either side: "lead 2-1"
// and "a 2-1 lead".
constexpr auto englishResultsBefore = std::to_array<std::string_view>({
    "win",      "wins",     "won",      "winning", "beat",  "beats",  "beating",
    "defeat",   "defeats",  "defeated", "lose",    "loses", "lost",   "losing",
    "lead",     "leads",    "led",      "leading", "trail", "trails", "trailed",
    "trailing", "thrashed", "edged",    "routed",
});
// Mostly nouns that the pair describes, as in "a 3-1 victory". Past forms such as "won" and "beat"
// are left to englishResultsBefore, because the pair follows them.
constexpr auto englishResultsAfter = std::to_array<std::string_view>({
    "win",
    "wins",
    "victory",
    "defeat",
    "loss",
    "triumph",
    "thrashing",
    "drubbing",
    "lead",
});
// One list serves both sides of the pair: "drew 2-2" and "a 2-2 draw". The counts must be equal,
// so "tied 3-1" gives no score by this list.
constexpr auto englishDraws =
    std::to_array<std::string_view>({"draw", "drew", "drawn", "tie", "tied"});
// Bridges the pair and the word after it: in "a 5-3 aggregate victory", "aggregate" is stepped
// over and "victory" from englishResultsAfter decides.
constexpr auto englishLinking = std::to_array<std::string_view>({"home", "away", "aggregate"});
// Opens the phrase between a result word and the pair: in "lost to Leeds 1-2", "lost" is the
// result word, "to" the preposition and "Leeds" the name.
constexpr auto englishPrepositions =
    std::to_array<std::string_view>({"at", "in", "on", "to", "against"});
// Lets a name keep its article: "beat the Lakers 101-99" still has just a name between "beat" and
// the pair. "a" is no entry.
constexpr auto englishArticles = std::to_array<std::string_view>({"the"});
// Guards the result words before the pair: "won 2-1 against Leeds" passes by "against", while
// "lost 20-30 pounds" fails because "pounds" is not here. A word missing from this list can
// therefore cost a true score. "home" and "away" are in englishLinking too, for "won 2-1 away"
// beside "a 2-1 away win".
constexpr auto englishFollowing = std::to_array<std::string_view>({
    "to",
    "against",
    "over",
    "in",
    "at",
    "on",
    "with",
    "for",
    "after",
    "before",
    "from",
    "and",
    "but",
    "as",
    "when",
    "while",
    "thanks",
    "despite",
    "during",
    "away",
    "home",
    "yesterday",
    "today",
    "tonight",
    "last",
    "this",
    "earlier",
    "behind",
    "now",
    // The days of the week, a time the result is told at as "yesterday" is ("beat Leeds 2-1
    // Sunday").
    "monday",
    "tuesday",
    "wednesday",
    "thursday",
    "friday",
    "saturday",
    "sunday",
});

constexpr auto spanishNaming = std::to_array<std::string_view>({"marcador", "resultado", "tanteo"});
// «medio» and «promedio» sit with the scales, not in a measuring list, because Spanish puts them
// after the noun: «el resultado medio es 60-70».
constexpr auto spanishScales =
    std::to_array<std::string_view>({"medio", "promedio", "escala", "rango"});
// Unlike English "of", «de» counts here: in «un marcador de 2-1» it touches the pair and
// «marcador» stands right behind it. «final» does the same in «marcador final 2-1».
constexpr auto spanishBeing = std::to_array<std::string_view>({
    "es",
    "era",
    "fue",
    "está",
    "estaba",
    "estuvo",
    "quedó",
    "terminó",
    "acabó",
    "final",
    "de",
    "en",
});
// «e» and «u» are the forms «y» and «o» take before a like vowel sound, so both spellings of each
// conjunction must end the look back.
constexpr auto spanishBoundaries =
    std::to_array<std::string_view>({"y", "e", "pero", "o", "u", "que", "mientras", "cuando"});
constexpr auto spanishRatios =
    std::to_array<std::string_view>({"relación", "proporción", "ratio", "escala"});
// «de» links here as well as in spanishBeing: «una relación de 2:1» reaches «relación» through it.
constexpr auto spanishRatioLinks =
    std::to_array<std::string_view>({"de", "es", "fue", "era", "aproximadamente"});
// Verbs are listed person by person and tense by tense, accents included, since «gano» would not
// equal «ganó». The noun «victoria» belongs here because the pair follows it: «victoria 2-1».
constexpr auto spanishResultsBefore = std::to_array<std::string_view>({
    "gana",     "ganan",     "ganó",      "ganaron", "ganamos", "ganaba",     "ganar",    "vence",
    "vencen",   "venció",    "vencieron", "derrota", "derrotó", "derrotaron", "pierde",   "pierden",
    "perdió",   "perdieron", "perdimos",  "perder",  "cayó",    "cayeron",    "victoria", "goleó",
    "golearon", "remontó",   "lidera",    "ganaban", "perdían", "perdía",
});
// Counts on either side of the pair, for equal numbers alone: «empate 1-1» passes and «empate 1-2»
// does not.
constexpr auto spanishDraws = std::to_array<std::string_view>(
    {"empata", "empatan", "empató", "empataron", "empatamos", "empate", "empatar"});
constexpr auto spanishPrepositions = std::to_array<std::string_view>({"en", "ante", "contra"});
// «al» and «del» are contractions that hold an article, so they may open the name in «ganó al
// Barcelona 3-1»: «ganó», then «al Barcelona», then the pair.
constexpr auto spanishArticles =
    std::to_array<std::string_view>({"el", "la", "los", "las", "al", "del"});
// «al», «el» and «la» recur from spanishArticles because the beaten side may also come after the
// score: «ganó 3-1 al Barcelona».
constexpr auto spanishFollowing = std::to_array<std::string_view>({
    "ante",
    "contra",
    "frente",
    "a",
    "al",
    "del",
    "en",
    "con",
    "y",
    "e",
    "tras",
    "el",
    "la",
    "ayer",
    "hoy",
    "anoche",
    "para",
    "durante",
    "como",
    "pero",
    "cuando",
    "fuera",
    "desde",
    "después",
    "no",
    // The days of the week («ganó 2-1 el domingo» has «el»; «ganó 2-1 domingo» too).
    "lunes",
    "martes",
    "miércoles",
    "jueves",
    "viernes",
    "sábado",
    "domingo",
});

constexpr auto frenchNaming = std::to_array<std::string_view>({"score", "résultat"});
// The adjectives follow their noun in French too, so «moyen» is matched after «score» and French
// has no measuring list.
constexpr auto frenchScales =
    std::to_array<std::string_view>({"moyen", "moyenne", "échelle", "fourchette"});
// «de» is what touches the pair in «le score est de 2-1»; the look back then passes «est» and
// finds «score».
constexpr auto frenchBeing =
    std::to_array<std::string_view>({"est", "était", "fut", "reste", "restait", "final", "de"});
constexpr auto frenchBoundaries = std::to_array<std::string_view>(
    {"et", "mais", "ou", "que", "qui", "quand", "pendant", "tandis"});
// A French scale is said as a fraction («au cinquantième»), no ratio.
constexpr auto frenchRatios = std::to_array<std::string_view>({"ratio", "rapport", "proportion"});
// «de» makes «un rapport de 3:1» a ratio: it stands before the pair, with «rapport» right before
// it.
constexpr auto frenchRatioLinks =
    std::to_array<std::string_view>({"de", "est", "était", "environ"});
// Participles are spelled out with their agreement («battu», «battus», «battue»), as a whole word
// must match. «incline» and «impose» are entered without the «s'» that goes before them in
// «s'incline 1-2».
constexpr auto frenchResultsBefore = std::to_array<std::string_view>({
    "gagne",     "gagnent", "gagné",    "gagnait",  "bat",      "battent",  "battu",
    "battus",    "battue",  "perd",     "perdent",  "perdu",    "perdait",  "incline",
    "inclinent", "incliné", "inclinés", "inclinée", "impose",   "imposent", "imposé",
    "imposés",   "imposée", "emporte",  "emporté",  "remporte", "remporté", "mène",
    "menait",    "mené",    "menés",    "victoire", "défaite",
});
// Needs equal counts like the other languages' draws: «match nul 1-1».
constexpr auto frenchDraws = std::to_array<std::string_view>({"nul", "égalité"});
constexpr auto frenchPrepositions =
    std::to_array<std::string_view>({"à", "en", "contre", "devant", "chez", "face"});
// The elided article is entered twice, with the straight and the curved apostrophe, because the
// two are different characters and either may be typed in «l'Espagne». Dropping one would lose the
// names written that way.
constexpr auto frenchArticles =
    std::to_array<std::string_view>({"le", "la", "les", "l'", "l’", "au", "aux"});
// «à», «contre», «devant», «chez», «en» and «face» are in frenchPrepositions as well, since the
// opponent or place may stand on either side of the pair: «battu à Lyon 3-1» and «battu 3-1 à
// Lyon».
constexpr auto frenchFollowing = std::to_array<std::string_view>({
    "face",
    "contre",
    "à",
    "au",
    "aux",
    // The side that won or lost («Victoire 21-17 du XV de France»).
    "du",
    "de",
    "des",
    "en",
    "avec",
    "et",
    "après",
    "devant",
    "hier",
    "ce",
    "dans",
    "pour",
    "lors",
    "grâce",
    "mais",
    "chez",
    // The days of the week («a battu Pau 20-3 dimanche»).
    "lundi",
    "mardi",
    "mercredi",
    "jeudi",
    "vendredi",
    "samedi",
    "dimanche",
});

// Simplified and traditional forms.
constexpr auto mandarinNaming =
    std::to_array<std::string_view>({"比分", "比数", "战成", "比數", "戰成"});
// Stands before the naming word, as in "平均比分为60-70", where it keeps 60-70 from being a match's
// score.
constexpr auto mandarinMeasuring = std::to_array<std::string_view>({"平均"});
// Stands after the naming word: in "比分范围是0-100", 范围 follows 比分 and makes the pair the ends of a
// scale.
constexpr auto mandarinScales = std::to_array<std::string_view>({"范围", "範圍"});
// 成, 到 and 了 end a verb that leads to the pair: in "比分变成了3-2", 了 touches the pair and the look
// back passes 变成 to reach 比分.
constexpr auto mandarinBeing =
    std::to_array<std::string_view>({"为", "為", "是", "在", "成", "到", "了"});
// 的 ends the look back: in "比分领先的球队是10-12", the search goes from 是 over 球队 and stops at 的, short
// of 比分. The same 的 after a pair has another role, in mandarinLinking.
constexpr auto mandarinBoundaries = std::to_array<std::string_view>({"的", "而", "但", "和"});
constexpr auto mandarinRatios = std::to_array<std::string_view>({"比例尺", "比例", "比率", "比值"});
constexpr auto mandarinRatiosBefore = std::to_array<std::string_view>({"比"});
constexpr auto mandarinRatioLinks =
    std::to_array<std::string_view>({"为", "為", "是", "约", "約", "大约", "大約"});
// Just the words of leading and trailing, which also stand in mandarinResultsAfter: "领先2-1" and
// "2-1领先" are both said.
constexpr auto mandarinResultsBefore =
    std::to_array<std::string_view>({"领先", "落后", "領先", "落後"});
// The single characters at the end match inside many longer words, so a new one must be weighed
// against mandarinHolding: 负 would otherwise be found in 负责, and 胜 in 胜任.
constexpr auto mandarinResultsAfter = std::to_array<std::string_view>({
    "不敌", "负于", "输给", "败给", "落后", "领先", "险胜", "战胜", "击败", "打败", "力克", "获胜",
    "取胜", "惜败", "完胜", "大胜", "憾负", "胜出", "赢了", "输了", "告负", "不敵", "負於", "輸給",
    "敗給", "落後", "領先", "險勝", "戰勝", "擊敗", "打敗", "獲勝", "惜敗", "憾負", "贏了", "輸了",
    "告負", "逆转", "逆轉", "横扫", "橫掃", "绝杀", "絕殺", "击溃", "擊潰", "轻取", "輕取", "掀翻",
    "淘汰", "晋级", "晉級", "胜",   "负",   "败",   "勝",   "負",   "敗",
});
// 平 alone is a draw in "1-1平" but also starts 平方 and 平米, units of area. mandarinHolding takes
// those longer words out, and the need for equal counts covers a bare 平 after a range such as
// 80-100.
constexpr auto mandarinDraws = std::to_array<std::string_view>(
    {"战平", "逼平", "戰平", "握手言和", "战和", "戰和", "打平", "平"});
// Lets a naming or result word be reached past 的: in "2-1的胜利", 的 follows the pair and 胜 comes
// right after it.
constexpr auto mandarinLinking = std::to_array<std::string_view>({"的"});
constexpr auto mandarinFollowing = std::to_array<std::string_view>({"的"});
// Each row is the word before the pair, then the word after it, and both must be there. 以 alone
// opens many other phrases and 结束 alone may end any event. The closing words come in simplified
// and traditional script, three of each, while 以 is the same in both.
constexpr auto mandarinFrames = std::to_array<ScoreFrame>({
    {"以", "结束"},
    {"以", "告终"},
    {"以", "收场"},
    {"以", "結束"},
    {"以", "告終"},
    {"以", "收場"},
});
// Each entry covers a short word of another list: 对比 and 相比 the 比 of mandarinRatiosBefore, 比分别 the
// naming word 比分, 比数据 the naming word 比数, 挑战成 the naming word 战成, and 落后地区 the result word 落后.
// When a short word is added to a list, the longer words it occurs in belong here.
constexpr auto mandarinHolding = std::to_array<std::string_view>({
    "对比",   "對比",   "相比",   "对比分", "對比分", "相比分", "百分比分", "比分别",
    "比分別", "对比数", "對比數", "比数据", "比數據", "挑战成", "挑戰成",   "作战成",
    "作戰成", "奋战成", "奮戰成", "平方",   "平米",   "平均",   "平台",     "平臺",
    "负责",   "負責",   "负担",   "負擔",   "胜任",   "勝任",   "落后地区", "落後地區",
});

constexpr auto japaneseNaming = std::to_array<std::string_view>({"スコア", "得点", "試合"});
constexpr auto japaneseMeasuring = std::to_array<std::string_view>({"平均"});
// Follows the naming word, as in "スコア範囲は0-100".
constexpr auto japaneseScales = std::to_array<std::string_view>({"範囲"});
// All three are in japaneseBoundaries too. The one that touches the pair ties it to what stands
// before, as in "スコアは2-1", and a second one met further back ends the search.
constexpr auto japaneseBeing = std::to_array<std::string_view>({"は", "が", "も"});
constexpr auto japaneseBoundaries =
    std::to_array<std::string_view>({"の", "は", "が", "を", "に", "で", "も", "と"});
// Found before the pair, as in "比率は3:1", or after it past a word of japaneseLinking: in "3:1の割合",
// の is stepped over to reach 割合.
constexpr auto japaneseRatios = std::to_array<std::string_view>({"比率", "比例", "割合", "比"});
constexpr auto japaneseRatiosBefore = std::to_array<std::string_view>({"比"});
constexpr auto japaneseRatioLinks = std::to_array<std::string_view>({"は", "が", "も", "約"});
// A particle and a verb of mixing, dividing or splitting, in the stem its forms share: 混ぜる,
// 混ぜて, 混ぜ合わせる; 割る and 割って, but not 割引; 分ける, 薄める, 溶かす, 希釈する.
constexpr auto japaneseRatioVerbs = std::to_array<std::string_view>({
    "で混ぜ",   "でまぜ", "で混合", "で配合", "で調合",     "で合わせ", "であわせ",
    "で割る",   "で割っ", "で割り", "でわる", "でわっ",     "で分け",   "でわけ",
    "に分け",   "に分割", "で分割", "で按分", "で山分け",   "で折半",   "で薄め",
    "でうすめ", "で希釈", "で溶か", "で溶い", "でブレンド",
});
// Verbs are cut where their forms still agree, since words here match wherever they stand: 勝っ
// covers 勝った and 勝って, and 下し covers 下した and 下して.
constexpr auto japaneseResultsAfter = std::to_array<std::string_view>({
    "勝っ", "勝ち", "勝利", "負け", "敗れ",   "敗戦", "敗北", "惜敗", "完敗", "大敗", "快勝",
    "大勝", "圧勝", "辛勝", "逆転", "リード", "下し", "破っ", "制し", "降し", "完封",
});
// 引分 is needed beside 引き分け, for the spelling without き does not contain the longer one. "1-1の引き分け"
// passes: the counts are equal and の is a linking word.
constexpr auto japaneseDraws = std::to_array<std::string_view>({"引き分け", "引分", "ドロー"});
// から serves comebacks: in "0-2から逆転", it links the pair to 逆転 in japaneseResultsAfter.
constexpr auto japaneseLinking = std::to_array<std::string_view>({"で", "の", "と", "から"});
// Marks the opponent between the linking word and the result: "3-1でスペインを破った" goes from で over スペイン
// and を to 破っ.
constexpr auto japaneseNameParticles = std::to_array<std::string_view>({"に", "を"});
// くも has its own entry because 惜しくも ends in も, not く, so く would not match at its end.
constexpr auto japaneseMannerEndings = std::to_array<std::string_view>({"な", "に", "く", "くも"});
// A counter such as 人 is absent on purpose of the rule: a noun right after the pair means that it
// counts things.
constexpr auto japaneseFollowing = std::to_array<std::string_view>(
    {"で", "と", "の", "に", "から", "まで", "は", "が", "を", "も", "だ", "です"});
// 獲得点 and 取得点 hide the naming word 得点, 勝ち気 hides the result stem 勝ち, and 対比 and 比較 hide the ratio
// word 比.
constexpr auto japaneseHolding =
    std::to_array<std::string_view>({"獲得点", "取得点", "勝手", "勝ち気", "対比", "比較"});
// The next character decides: "3:1とリード" has と and then リ, so it is a score, while "0:0となる" starts
// with とな from japaneseColonCopulas and is none.
constexpr auto japaneseColonParticles = std::to_array<std::string_view>({"で", "と"});
// と before なる, で before ある: the copula's forms (となる, となった, である, であった).
constexpr auto japaneseColonCopulas = std::to_array<std::string_view>({"とな", "であ"});
// Longer than the plain の of japaneseLinking, which needs a naming, result or draw word after it;
// のまま is enough by itself.
constexpr auto japaneseKeepingAfter = std::to_array<std::string_view>({"のまま"});
// Looked for right before the pair: in "5番地1-2のまま", 番地 overrides のまま and leaves 1-2 an address.
constexpr auto japaneseAddressesBefore = std::to_array<std::string_view>({"丁目", "番地"});

}  // namespace
}  // namespace score_words

// The extern declaration in the included header gives this constexpr object external linkage;
// without it the name would be local to this file and other files could not link to it. The spans
// point into the arrays above, which live as long as the program. Initializers must keep the order
// of the struct's fields, and an empty one means that the language has no such words.
constexpr ScoreWords englishScoreWords{.naming = score_words::englishNaming,
                                       .measuring = score_words::englishMeasuring,
                                       .scales = score_words::englishScales,
                                       .being = score_words::englishBeing,
                                       .boundaries = score_words::englishBoundaries,
                                       .ratios = score_words::englishRatios,
                                       .ratiosBefore = {},
                                       .ratioLinks = score_words::englishRatioLinks,
                                       .ratioVerbs = {},
                                       .resultsBefore = score_words::englishResultsBefore,
                                       .resultsAfter = score_words::englishResultsAfter,
                                       .draws = score_words::englishDraws,
                                       .linking = score_words::englishLinking,
                                       .nameParticles = {},
                                       .mannerEndings = {},
                                       .prepositions = score_words::englishPrepositions,
                                       .articles = score_words::englishArticles,
                                       .following = score_words::englishFollowing,
                                       .frames = {},
                                       .holding = {},
                                       .colonParticles = {},
                                       .colonCopulas = {},
                                       .keepingAfter = {},
                                       .addressesBefore = {}};

// Two lists that English fills are empty here, besides linking words: measuring, whose adjectives
// are among the scales, and resultsAfter, as result words are sought before the pair.
constexpr ScoreWords spanishScoreWords{.naming = score_words::spanishNaming,
                                       .measuring = {},
                                       .scales = score_words::spanishScales,
                                       .being = score_words::spanishBeing,
                                       .boundaries = score_words::spanishBoundaries,
                                       .ratios = score_words::spanishRatios,
                                       .ratiosBefore = {},
                                       .ratioLinks = score_words::spanishRatioLinks,
                                       .ratioVerbs = {},
                                       .resultsBefore = score_words::spanishResultsBefore,
                                       .resultsAfter = {},
                                       .draws = score_words::spanishDraws,
                                       .linking = {},
                                       .nameParticles = {},
                                       .mannerEndings = {},
                                       .prepositions = score_words::spanishPrepositions,
                                       .articles = score_words::spanishArticles,
                                       .following = score_words::spanishFollowing,
                                       .frames = {},
                                       .holding = {},
                                       .colonParticles = {},
                                       .colonCopulas = {},
                                       .keepingAfter = {},
                                       .addressesBefore = {}};

// Leaves the same fields empty as the Spanish table, so a pair followed by a result noun gets
// nothing from resultsAfter in either language.
constexpr ScoreWords frenchScoreWords{.naming = score_words::frenchNaming,
                                      .measuring = {},
                                      .scales = score_words::frenchScales,
                                      .being = score_words::frenchBeing,
                                      .boundaries = score_words::frenchBoundaries,
                                      .ratios = score_words::frenchRatios,
                                      .ratiosBefore = {},
                                      .ratioLinks = score_words::frenchRatioLinks,
                                      .ratioVerbs = {},
                                      .resultsBefore = score_words::frenchResultsBefore,
                                      .resultsAfter = {},
                                      .draws = score_words::frenchDraws,
                                      .linking = {},
                                      .nameParticles = {},
                                      .mannerEndings = {},
                                      .prepositions = score_words::frenchPrepositions,
                                      .articles = score_words::frenchArticles,
                                      .following = score_words::frenchFollowing,
                                      .frames = {},
                                      .holding = {},
                                      .colonParticles = {},
                                      .colonCopulas = {},
                                      .keepingAfter = {},
                                      .addressesBefore = {}};

// The one table with frames. Prepositions and articles are empty, so no phrase opened by a
// preposition is recognized between a result word and the pair.
constexpr ScoreWords mandarinScoreWords{.naming = score_words::mandarinNaming,
                                        .measuring = score_words::mandarinMeasuring,
                                        .scales = score_words::mandarinScales,
                                        .being = score_words::mandarinBeing,
                                        .boundaries = score_words::mandarinBoundaries,
                                        .ratios = score_words::mandarinRatios,
                                        .ratiosBefore = score_words::mandarinRatiosBefore,
                                        .ratioLinks = score_words::mandarinRatioLinks,
                                        .ratioVerbs = {},
                                        .resultsBefore = score_words::mandarinResultsBefore,
                                        .resultsAfter = score_words::mandarinResultsAfter,
                                        .draws = score_words::mandarinDraws,
                                        .linking = score_words::mandarinLinking,
                                        .nameParticles = {},
                                        .mannerEndings = {},
                                        .prepositions = {},
                                        .articles = {},
                                        .following = score_words::mandarinFollowing,
                                        .frames = score_words::mandarinFrames,
                                        .holding = score_words::mandarinHolding,
                                        .colonParticles = {},
                                        .colonCopulas = {},
                                        .keepingAfter = {},
                                        .addressesBefore = {}};

// resultsBefore is empty because the Japanese verb closes its clause, after the pair. This is the
// one table that fills the verbs of mixing, the particles after names, the manner endings, and the
// colon, のまま and address lists.
constexpr ScoreWords japaneseScoreWords{.naming = score_words::japaneseNaming,
                                        .measuring = score_words::japaneseMeasuring,
                                        .scales = score_words::japaneseScales,
                                        .being = score_words::japaneseBeing,
                                        .boundaries = score_words::japaneseBoundaries,
                                        .ratios = score_words::japaneseRatios,
                                        .ratiosBefore = score_words::japaneseRatiosBefore,
                                        .ratioLinks = score_words::japaneseRatioLinks,
                                        .ratioVerbs = score_words::japaneseRatioVerbs,
                                        .resultsBefore = {},
                                        .resultsAfter = score_words::japaneseResultsAfter,
                                        .draws = score_words::japaneseDraws,
                                        .linking = score_words::japaneseLinking,
                                        .nameParticles = score_words::japaneseNameParticles,
                                        .mannerEndings = score_words::japaneseMannerEndings,
                                        .prepositions = {},
                                        .articles = {},
                                        .following = score_words::japaneseFollowing,
                                        .frames = {},
                                        .holding = score_words::japaneseHolding,
                                        .colonParticles = score_words::japaneseColonParticles,
                                        .colonCopulas = score_words::japaneseColonCopulas,
                                        .keepingAfter = score_words::japaneseKeepingAfter,
                                        .addressesBefore = score_words::japaneseAddressesBefore};

}  // namespace sonavex::Numbers
