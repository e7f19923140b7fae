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

constexpr auto englishNumberingWords = std::to_array<std::string_view>({
    "war",      "part",     "chapter", "act",    "scene",    "volume", "book",
    "phase",    "stage",    "type",    "class",  "level",    "grade",  "title",
    "article",  "section",  "episode", "season", "appendix", "annex",  "schedule",
    "division", "category", "tier",    "canto",  "psalm",    "apollo", "vatican",
});

constexpr auto spanishNumberingWords = std::to_array<std::string_view>({
    "capítulo",
    "tomo",
    "volumen",
    "parte",
    "acto",
    "escena",
    "fase",
    "libro",
    "título",
    "artículo",
    "anexo",
    "canto",
    "lección",
    "apartado",
});

constexpr auto frenchNumberingWords = std::to_array<std::string_view>({
    "chapitre",
    "tome",
    "volume",
    "partie",
    "acte",
    "scène",
    "phase",
    "livre",
    "titre",
    "article",
    "annexe",
    "chant",
    "leçon",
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
        .numberingWords = englishNumberingWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = {},
        .isOrdinalEnding = nullptr,
        .loneIIsWord = true,
    };
    return words;
}

const RomanNumeralWords& spanishRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = spanishNames,
        .numberingWords = spanishNumberingWords,
        .centuryWordsBefore = spanishCenturyWordsBefore,
        .centuryWordsAfter = {},
        .isOrdinalEnding = nullptr,
        .loneIIsWord = false,
    };
    return words;
}

const RomanNumeralWords& frenchRomanNumeralWords() {
    using namespace roman_numeral_words;
    static const RomanNumeralWords words{
        .regnalNames = frenchNames,
        .numberingWords = frenchNumberingWords,
        .centuryWordsBefore = {},
        .centuryWordsAfter = frenchCenturyWordsAfter,
        .isOrdinalEnding = &isFrenchOrdinalEnding,
        .loneIIsWord = false,
    };
    return words;
}

}  // namespace sonavex::Numbers
