/*
 * Holds the word lists that decide whether capitals such as "IV" are a numeral, and joins them
 * into one constant table each for English, Spanish and French. The lists are constexpr arrays of
 * static storage and the tables keep only spans onto them, so the words are not copied and the
 * spans stay valid as long as the program runs. Each accessor builds its table on the first call
 * and returns the same object from then on. A list left empty matches no word, which is how a
 * language goes without a rule that another one needs.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"

namespace sonavex::Numbers {

namespace roman_numeral_words {
namespace {

// Names shared by a king and a word of everyday capitals ("Urban", "Innocent", "Christian",
// "Malcolm" before "X") are left out: a numeral after them is left as written.
constexpr auto englishNames = std::to_array<RegnalName>({
    {"Elizabeth", true},
    {"Mary", true},
    {"Anne", true},
    {"Catherine", true},
    {"Isabella", true},
    {"Margaret", true},
    {"Henry"},
    {"Edward"},
    {"George"},
    {"William"},
    {"Charles"},
    {"James"},
    {"Richard"},
    {"John"},
    {"Stephen"},
    {"Edmund"},
    {"Harold"},
    {"Louis"},
    {"Philip"},
    {"Francis"},
    {"Napoleon"},
    {"Frederick"},
    {"Peter"},
    {"Ivan"},
    {"Nicholas"},
    {"Alexander"},
    {"Constantine"},
    {"Otto"},
    {"Wilhelm"},
    {"Ferdinand"},
    {"Leopold"},
    {"Albert"},
    {"Rudolf"},
    {"Joseph"},
    {"Gustav"},
    {"Gustavus"},
    {"Haakon"},
    {"Olav"},
    {"Harald"},
    {"Alfonso"},
    {"Juan"},
    {"Carlos"},
    {"Felipe"},
    {"Pedro"},
    {"Umberto"},
    {"Emmanuel"},
    {"Rama"},
    {"Ramesses"},
    {"Ptolemy"},
    {"Benedict"},
    {"Pius"},
    {"Leo"},
    {"Gregory"},
    {"Clement"},
    {"Paul"},
    {"Sixtus"},
    {"Boniface"},
    {"Julius"},
    {"Honorius"},
    {"Celestine"},
    {"Adrian"},
    {"Eugene"},
    {"Martin"},
});

// The women come first and carry the flag; a name without it is a man's by the default in
// RegnalName. The flag matters here because a monarch's number agrees in Spanish: «Isabel II» is
// segunda, «Felipe II» segundo, and spellRomanNumeral passes the gender on to regnalNumber.
// Entries are single words, so a double name needs only its last part: «Juan Pablo II» is covered
// by «Pablo».
constexpr auto spanishNames = std::to_array<RegnalName>({
    {"Isabel", true},
    {"Juana", true},
    {"María", true},
    {"Catalina", true},
    {"Ana", true},
    {"Leonor", true},
    {"Urraca", true},
    {"Berenguela", true},
    {"Margarita", true},
    {"Cristina", true},
    {"Felipe"},
    {"Carlos"},
    {"Juan"},
    {"Pablo"},
    {"Fernando"},
    {"Alfonso"},
    {"Enrique"},
    {"Pedro"},
    {"Jaime"},
    {"Sancho"},
    {"Ramiro"},
    {"Ordoño"},
    {"Bermudo"},
    {"Luis"},
    {"Francisco"},
    {"Amadeo"},
    {"Manuel"},
    {"Sebastián"},
    {"Napoleón"},
    {"Guillermo"},
    {"Jorge"},
    {"Eduardo"},
    {"Ricardo"},
    {"Jacobo"},
    {"Federico"},
    {"Iván"},
    {"Nicolás"},
    {"Alejandro"},
    {"Constantino"},
    {"Leopoldo"},
    {"Alberto"},
    {"Balduino"},
    {"Rodolfo"},
    {"Maximiliano"},
    {"José"},
    {"Gustavo"},
    {"Haakon"},
    {"Olaf"},
    {"Harald"},
    {"Humberto"},
    {"Ramsés"},
    {"Ptolomeo"},
    {"Benedicto"},
    {"Pío"},
    {"León"},
    {"Gregorio"},
    {"Clemente"},
    {"Sixto"},
    {"Bonifacio"},
    {"Julio"},
    {"Honorio"},
    {"Celestino"},
    {"Adriano"},
    {"Eugenio"},
    {"Martín"},
});

// In French the gender is heard only in a monarch's first number, «Élisabeth Ire» against
// «François Ier»; from two on the number is a cardinal («Louis XIV»). A woman's name added without
// its flag would therefore go wrong at one alone, which is easy to miss when trying it with a
// higher number.
constexpr auto frenchNames = std::to_array<RegnalName>({
    {"Élisabeth", true},
    {"Marie", true},
    {"Anne", true},
    {"Catherine", true},
    {"Isabelle", true},
    {"Jeanne", true},
    {"Marguerite", true},
    {"Louis"},
    {"Henri"},
    {"François"},
    {"Charles"},
    {"Philippe"},
    {"Napoléon"},
    {"Jean"},
    {"Paul"},
    {"Pierre"},
    {"Guillaume"},
    {"Édouard"},
    {"Richard"},
    {"Jacques"},
    {"Georges"},
    {"Frédéric"},
    {"Ferdinand"},
    {"Alphonse"},
    {"Clovis"},
    {"Childéric"},
    {"Lothaire"},
    {"Robert"},
    {"Hugues"},
    {"Rodolphe"},
    {"Léopold"},
    {"Albert"},
    {"Baudouin"},
    {"Rainier"},
    {"Constantin"},
    {"Ivan"},
    {"Nicolas"},
    {"Alexandre"},
    {"Othon"},
    {"Gustave"},
    {"Harald"},
    {"Olav"},
    {"Haakon"},
    {"Carlos"},
    {"Felipe"},
    {"Juan"},
    {"Emmanuel"},
    {"Amédée"},
    {"Ramsès"},
    {"Ptolémée"},
    {"Benoît"},
    {"Pie"},
    {"Léon"},
    {"Grégoire"},
    {"Clément"},
    {"Sixte"},
    {"Boniface"},
    {"Jules"},
    {"Honorius"},
    {"Célestin"},
    {"Adrien"},
    {"Eugène"},
    {"Martin"},
});

// The offices whose holders reign under a name and a number.
constexpr auto englishRegnalTitles = std::to_array<std::string_view>({
    "king",
    "queen",
    "pope",
    "emperor",
    "empress",
    "tsar",
    "tsarina",
    "czar",
    "czarina",
    "kaiser",
    "pharaoh",
    "sultan",
    "shah",
});

// Words that follow a monarch's number but never the pronoun "I": "of" of a realm, "and" of a
// list of monarchs, and verbs only a third person takes.
constexpr auto englishWordsAfterRegnalNumber = std::to_array<std::string_view>({
    "of",
    "and",
    "or",
    "is",
    "has",
    "does",
});

// Words that end as a past form does and are none: adjectives and nouns a name's "I" may stand
// before, and the words of a power read after it ("Henry I²" reads "squared", which a second
// reading must not take for a deed).
constexpr auto englishWordsInPastEndingNoPast = std::to_array<std::string_view>({
    "hundred",
    "sacred",
    "naked",
    "wicked",
    "kindred",
    "rugged",
    "ragged",
    "beloved",
    "crooked",
    "wretched",
    "shed",
    "sled",
    "embed",
    "infrared",
    "squared",
    "cubed",
});

// The past forms of a monarch's deeds that end otherwise: "became", "was" before a participle
// aside.
constexpr auto englishOtherPastForms = std::to_array<std::string_view>({
    "became", "began",  "bore",    "brought",   "built", "chose",     "decreed", "drove",    "fell",
    "fled",   "fought", "forbade", "freed",     "gave",  "grew",      "held",    "laid",     "led",
    "left",   "lost",   "oversaw", "overthrew", "paid",  "rode",      "rose",    "sent",     "slew",
    "sought", "spent",  "stood",   "struck",    "took",  "undertook", "wed",     "withdrew", "won",
});

// The verbs of saying, thinking and feeling, and the few others the pronoun most often takes, in
// the past: "Mary I said", "John I thought", "Thanks Peter I loved it", "Mary I used to".
constexpr auto englishPastFormsOfSpeaker = std::to_array<std::string_view>({
    "said",        "told",      "asked",     "answered",  "replied",  "called",     "wrote",
    "texted",      "emailed",   "mentioned", "explained", "promised", "swore",      "admitted",
    "meant",       "thought",   "knew",      "guessed",   "figured",  "wondered",   "believed",
    "supposed",    "assumed",   "reckoned",  "realized",  "realised", "remembered", "forgot",
    "understood",  "learned",   "learnt",    "noticed",   "expected", "decided",    "doubted",
    "imagined",    "hoped",     "wished",    "wanted",    "needed",   "tried",      "felt",
    "loved",       "liked",     "hated",     "missed",    "enjoyed",  "feared",     "worried",
    "appreciated", "preferred", "saw",       "heard",     "agreed",   "used",

});

// What is done to a monarch, after "was".
constexpr auto englishParticiplesOfReign = std::to_array<std::string_view>({
    "crowned",        "deposed",      "elected",   "proclaimed", "anointed",   "succeeded",
    "excommunicated", "assassinated", "beheaded",  "executed",   "killed",     "murdered",
    "poisoned",       "canonized",    "canonised", "exiled",     "overthrown", "enthroned",
    "dethroned",      "consecrated",  "buried",    "imprisoned", "captured",   "defeated",
});

// What a type, a phase or a stage numbered "I" names.
constexpr auto englishNounsAfterNumberingI = std::to_array<std::string_view>({
    "diabetes", "diabetic",  "trial",     "trials",       "study",    "studies",  "clinical",
    "cancer",   "cancers",   "disease",   "error",        "errors",   "collagen", "interferon",
    "receptor", "receptors", "supernova", "supernovae",   "fibers",   "fibres",   "tumor",
    "tumors",   "tumour",    "tumours",   "hypertension", "evidence", "lesions",  "burns",
});

// Each entry is the one word right before the numeral, so "war" covers "World War II" and
// "vatican" covers "Vatican II". Entries must stay in lower case, since whether the text wrote the
// word with a capital is a separate question: it decides if a lone "I" after it is a number at
// once or needs the following words to say so. The entry "title" numbers a title of a law and has
// nothing to do with titleWords.
constexpr auto englishNumberingWords = std::to_array<std::string_view>({
    "war",     "part",   "chapter",  "act",     "scene",    "volume",   "book",     "phase",
    "stage",   "type",   "class",    "level",   "grade",    "title",    "article",  "section",
    "episode", "season", "appendix", "annex",   "schedule", "division", "category", "tier",
    "canto",   "psalm",  "apollo",   "vatican", "group",
});

// "Super Bowl", "WrestleMania": titles numbered every year, long past thirty-nine.
constexpr auto titleWords = std::to_array<std::string_view>({"bowl", "wrestlemania"});

// These stand before the numeral, where spanishRankedNouns stand after it, and the side decides
// the reading: «capítulo IV» is the cardinal cuatro, «la II Guerra Mundial» the ordinal segunda. A
// noun put in the wrong list would be looked for on the wrong side. The accents are part of the
// entries, so «capitulo» is not among them.
constexpr auto spanishNumberingWords = std::to_array<std::string_view>({
    "capítulo", "tomo",   "volumen",  "parte",     "acto",  "escena",    "fase",
    "libro",    "título", "artículo", "anexo",     "canto", "lección",   "apartado",
    "tipo",     "nivel",  "grado",    "categoría", "clase", "temporada", "episodio",
    "sección",  "grupo",  "estadio",  "vaticano",
});

// What is held again and numbered in order, which a numeral before it ranks.
constexpr auto spanishRankedNouns = std::to_array<std::string_view>({
    "guerra",   "república", "edición",     "congreso",    "cumbre",     "festival",    "feria",
    "bienal",   "jornada",   "conferencia", "encuentro",   "concurso",   "campeonato",  "olimpiada",
    "reich",    "imperio",   "plan",        "legislatura", "centenario", "aniversario", "asamblea",
    "concilio", "cruzada",   "milenio",     "dinastía",    "certamen",   "simposio",    "foro",
    "salón",    "premio",    "copa",        "exposición",  "muestra",    "marcha",      "maratón",
    "gira",     "vuelta",    "cátedra",     "convención",  "sínodo",
});

// Read as cardinals, like the Spanish ones: «chapitre IV» is quatre. «Division» is missing here on
// purpose of grammar, as French ranks it with a numeral before it, and so it stands in
// frenchRankedNouns, while English numbers it after the word.
constexpr auto frenchNumberingWords = std::to_array<std::string_view>({
    "chapitre",  "tome",    "volume",  "partie",  "acte",   "scène", "phase",   "livre",
    "titre",     "article", "annexe",  "chant",   "leçon",  "type",  "niveau",  "classe",
    "catégorie", "saison",  "épisode", "section", "groupe", "stade", "vatican",
});

// Masculine and feminine nouns stand side by side because the list need not tell the gender: for a
// numeral with no ending, spellRomanNumeral asks agreementBefore first and agreementAfter where
// that gives nothing. With an ending, as in «la Ve République», the value 5 and the "e" go to
// ordinal instead.
constexpr auto frenchRankedNouns = std::to_array<std::string_view>({
    "république",  "arrondissement", "empire",     "reich",    "dynastie",
    "législature", "congrès",        "édition",    "festival", "sommet",
    "conférence",  "guerre",         "croisade",   "concile",  "plan",
    "régiment",    "division",       "armée",      "corps",    "circonscription",
    "olympiade",   "anniversaire",   "centenaire", "biennale", "salon",
    "symphonie",   "concerto",       "sonate",     "étape",    "session",
    "étage",       "jeux",           "convention", "synode",   "colloque",
    "assemblée",
});

// With the articles the prepositions «de» and «a» are joined to («del XV inicial», «du XV de
// France»).
constexpr auto spanishArticles =
    std::to_array<std::string_view>({"el", "la", "los", "las", "del", "al"});

// «Le», «la» and «les» stand here and in frenchDeterminers too, with opposite effects: here the
// word lets a numeral after it be read («le XV de France», quinze), there it keeps a capitalized
// name after it from being a monarch's. A change to one list does not carry over to the other.
constexpr auto frenchArticles = std::to_array<std::string_view>({"le", "la", "les", "du", "au"});

// English has "the" here but leaves its articles empty, so the word can rule a name out yet never
// makes a numeral of the capitals after it.
constexpr auto englishDeterminers =
    std::to_array<std::string_view>({"the", "a", "an", "this", "that", "these", "those", "my",
                                     "your", "his", "her", "its", "our", "their"});

constexpr auto spanishDeterminers = std::to_array<std::string_view>(
    {"el", "la", "los", "las", "un", "una", "este", "esta", "ese", "esa", "su", "sus", "mi"});

constexpr auto frenchDeterminers = std::to_array<std::string_view>(
    {"le", "la", "les", "un", "une", "ce", "cet", "cette", "son", "sa", "ses", "mon", "ma"});

// «Le» at the start of a sentence is the article, never the fiftieth.
constexpr auto frenchWordsSpelledWithEnding = std::to_array<std::string_view>({"le"});

// Singular and plural are both listed, as entries are whole words and not stems. Beside these
// words a numeral in lower case is read too, so a common word added here would open «vi» or «xi»
// after it to being taken for a number.
constexpr auto spanishCenturyWordsBefore = std::to_array<std::string_view>({"siglo", "siglos"});

// French names the century after the numeral, so these are looked for on the other side from
// «siglo», and the numeral carries its ending: «XXe siècle» is XX, 20, then "e", then the century
// word.
constexpr auto frenchCenturyWordsAfter =
    std::to_array<std::string_view>({"siècle", "siècles", "millénaire", "millénaires"});

// Turns the optional result of frenchOrdinalEnding into the yes or no that the table's plain
// function pointer asks for; which ending was found is dropped here.
bool isFrenchOrdinalEnding(std::string_view letters) {
    return frenchOrdinalEnding(letters).has_value();
}

}  // namespace
}  // namespace roman_numeral_words

const RomanNumeralWords& englishRomanNumeralWords() {
    using namespace roman_numeral_words;
    // Designated initializers must follow the order in which RomanNumeralWords declares its
    // fields, so a new field goes in the same place here and in the struct. A field not named
    // takes its default without an error; naming even the empty ones shows that the language does
    // without them.
    static const RomanNumeralWords words{
        .regnalNames = englishNames,
        .regnalTitles = englishRegnalTitles,
        .wordsAfterRegnalNumber = englishWordsAfterRegnalNumber,
        .pastEnding = "ed",
        .wordsInPastEndingNoPast = englishWordsInPastEndingNoPast,
        .otherPastForms = englishOtherPastForms,
        .pastFormsOfSpeaker = englishPastFormsOfSpeaker,
        .passiveWord = "was",
        .participlesOfReign = englishParticiplesOfReign,
        .nounsAfterNumberingI = englishNounsAfterNumberingI,
        .numberingWords = englishNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = {},
        .rankedNouns = {},
        .articles = {},
        .determiners = englishDeterminers,
        .wordsSpelledWithEnding = {},
        .isOrdinalEnding = nullptr,
        .readsLowerCaseCenturies = false,
        .loneIIsWord = true,
    };
    return words;
}

// With no ordinal endings, Spanish gets its ordinals from rankedNouns alone: «la XV edición» is
// ranked by its noun, «el XV inicial» falls to the article and is a cardinal. The null
// isOrdinalEnding must be tested before it is called.
const RomanNumeralWords& spanishRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = spanishNames,
        .regnalTitles = {},
        .wordsAfterRegnalNumber = {},
        .pastEnding = {},
        .wordsInPastEndingNoPast = {},
        .otherPastForms = {},
        .pastFormsOfSpeaker = {},
        .passiveWord = {},
        .participlesOfReign = {},
        .nounsAfterNumberingI = {},
        .numberingWords = spanishNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = spanishCenturyWordsBefore,
        .centuryWordsAfter = {},
        .rankedNouns = spanishRankedNouns,
        .articles = spanishArticles,
        .determiners = spanishDeterminers,
        .wordsSpelledWithEnding = {},
        .isOrdinalEnding = nullptr,
        .readsLowerCaseCenturies = true,
        .loneIIsWord = false,
    };
    return words;
}

// The only table with ordinal endings, and so the only one that needs wordsSpelledWithEnding: L is
// 50 and "e" is an ending, so «Le» would otherwise pass for the fiftieth. Any further word that
// splits into a numeral and an ending belongs in that list.
const RomanNumeralWords& frenchRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = frenchNames,
        .regnalTitles = {},
        .wordsAfterRegnalNumber = {},
        .pastEnding = {},
        .wordsInPastEndingNoPast = {},
        .otherPastForms = {},
        .pastFormsOfSpeaker = {},
        .passiveWord = {},
        .participlesOfReign = {},
        .nounsAfterNumberingI = {},
        .numberingWords = frenchNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = frenchCenturyWordsAfter,
        .rankedNouns = frenchRankedNouns,
        .articles = frenchArticles,
        .determiners = frenchDeterminers,
        .wordsSpelledWithEnding = frenchWordsSpelledWithEnding,
        .isOrdinalEnding = &isFrenchOrdinalEnding,
        .readsLowerCaseCenturies = true,
        .loneIIsWord = false,
    };
    return words;
}

}  // namespace sonavex::Numbers
