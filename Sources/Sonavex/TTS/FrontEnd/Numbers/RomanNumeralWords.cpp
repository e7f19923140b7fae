#include "Sonavex/TTS/FrontEnd/Numbers/RomanNumeralWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNumberWords.h"

namespace sonavex::Numbers {

namespace roman_numeral_words {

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

constexpr auto englishNumberingWords = std::to_array<std::string_view>({
    "war",     "part",   "chapter",  "act",     "scene",    "volume",   "book",     "phase",
    "stage",   "type",   "class",    "level",   "grade",    "title",    "article",  "section",
    "episode", "season", "appendix", "annex",   "schedule", "division", "category", "tier",
    "canto",   "psalm",  "apollo",   "vatican", "group",
});

// "Super Bowl", "WrestleMania": titles numbered every year, long past thirty-nine.
constexpr auto titleWords = std::to_array<std::string_view>({"bowl", "wrestlemania"});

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

constexpr auto frenchNumberingWords = std::to_array<std::string_view>({
    "chapitre",  "tome",    "volume",  "partie",  "acte",   "scène", "phase",   "livre",
    "titre",     "article", "annexe",  "chant",   "leçon",  "type",  "niveau",  "classe",
    "catégorie", "saison",  "épisode", "section", "groupe", "stade", "vatican",
});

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

constexpr auto spanishCenturyWordsBefore = std::to_array<std::string_view>({"siglo", "siglos"});

constexpr auto frenchCenturyWordsAfter =
    std::to_array<std::string_view>({"siècle", "siècles", "millénaire", "millénaires"});

bool isFrenchOrdinalEnding(std::string_view letters) {
    return frenchOrdinalEnding(letters).has_value();
}

}  // namespace roman_numeral_words

const RomanNumeralWords& englishRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = englishNames,
        .regnalTitles = englishRegnalTitles,
        .wordsAfterRegnalNumber = englishWordsAfterRegnalNumber,
        .numberingWords = englishNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = {},
        .rankedNouns = {},
        .isOrdinalEnding = nullptr,
        .loneIIsWord = true,
    };
    return words;
}

const RomanNumeralWords& spanishRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = spanishNames,
        .regnalTitles = {},
        .wordsAfterRegnalNumber = {},
        .numberingWords = spanishNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = spanishCenturyWordsBefore,
        .centuryWordsAfter = {},
        .rankedNouns = spanishRankedNouns,
        .isOrdinalEnding = nullptr,
        .loneIIsWord = false,
    };
    return words;
}

const RomanNumeralWords& frenchRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = frenchNames,
        .regnalTitles = {},
        .wordsAfterRegnalNumber = {},
        .numberingWords = frenchNumberingWords,
        .titleWords = titleWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = frenchCenturyWordsAfter,
        .rankedNouns = frenchRankedNouns,
        .isOrdinalEnding = &isFrenchOrdinalEnding,
        .loneIIsWord = false,
    };
    return words;
}

}  // namespace sonavex::Numbers
