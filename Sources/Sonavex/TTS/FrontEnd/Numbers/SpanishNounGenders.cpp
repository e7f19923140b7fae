#include "Sonavex/TTS/FrontEnd/Numbers/SpanishNounGenders.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

namespace sonavex::Numbers {

namespace spanish_genders {
namespace {

// Feminine nouns that no feminine ending marks.
constexpr auto feminineNouns = std::to_array<std::string_view>(
    {"mujer", "flor", "mano", "foto", "moto", "radio", "noche", "tarde", "clase", "calle", "gente",
     "leche", "llave", "nube", "parte", "suerte", "muerte", "fuente", "carne", "frase", "sal",
     "piel", "miel", "ley", "vez", "luz", "voz", "paz", "cruz", "nariz", "raíz", "imagen", "razón",
     "red", "sed", "pared", "catedral", "costumbre", "serie", "especie", "base", "torre", "nave",
     "fe", "col", "tos",
     // What a recipe counts, and more nouns no ending marks.
     "nuez", "sartén", "coliflor", "perdiz", "codorniz", "mente", "fiebre", "sangre", "nieve",
     "clave", "cárcel", "señal", "hiel", "tez", "labor", "sien", "res"});

// Masculine nouns with a feminine ending, and nouns of either sex counted as masculine.
constexpr auto masculineNouns = std::to_array<std::string_view>(
    {"día", "dia", "mapa", "problema", "programa", "idioma", "sistema", "tema", "planeta", "clima",
     "poema", "esquema", "dilema", "drama", "diploma", "fantasma", "síntoma", "telegrama",
     "crucigrama", "pijama", "panorama", "aroma", "dogma", "enigma", "cometa", "tranvía",
     "mediodía", "lema", "karma", "yoga", "artista", "turista", "deportista", "periodista",
     "dentista", "taxista", "atleta", "poeta", "astronauta", "pirata", "pianista", "futbolista",
     "ciclista", "tenista", "guardia", "camión",
     // In "-sis".
     "análisis", "énfasis", "paréntesis", "oasis", "chasis", "éxtasis"});

// Endings of feminine nouns; the plural drops the accent of "-ción" and "-sión".
constexpr auto feminineEndings = std::to_array<std::string_view>(
    {"a", "ción", "cion", "sión", "sion", "dad", "tad", "tud", "umbre", "sis", "itis", "triz"});

// Words after which a number is said on its own.
constexpr auto countEnders = std::to_array<std::string_view>(
    {"a",     "al",   "de",   "del", "y",     "e",      "o",     "u",   "ni",    "en",    "que",
     "con",   "por",  "para", "es",  "hasta", "contra", "entre", "sin", "sobre", "desde", "hacia",
     "según", "como", "pero", "más", "menos", "era",    "fue",   "son", "está",  "la",    "las",
     "el",    "los",  "lo",   "se",  "ya",    "no",     "si",    "sí"});

// After a floor's ordinal in a street address, the side or place of the door, written out or cut
// short («3.º izda.», «2.º dcha.»).
constexpr auto doorPlaces =
    std::to_array<std::string_view>({"izquierda", "derecha", "izda", "izq", "dcha", "der", "centro",
                                     "ctro", "exterior", "ext", "interior", "int"});

// The singular forms a word may have: itself, and without a plural ending («veces»: vez, kept
// in `withZ`); an empty view for an ending it lacks.
std::array<std::string_view, 4> singularsOf(std::string_view word, std::string& withZ) {
    const auto without = [&](std::size_t ending) { return word.substr(0, word.size() - ending); };
    if (word.ends_with("ces")) {
        withZ = std::string(without(3)) + "z";
    }
    return {word, withZ, word.ends_with("es") ? without(2) : std::string_view(),
            word.ends_with('s') ? without(1) : std::string_view()};
}

}  // namespace
}  // namespace spanish_genders

bool isSpanishFeminineNoun(std::string_view word) {
    using namespace spanish_genders;
    static const NounGenderTable table(feminineNouns, masculineNouns, feminineEndings);
    std::string withZ;
    return table.isFeminine(singularsOf(word, withZ));
}

bool endsSpanishCount(std::string_view word) {
    const auto& enders = spanish_genders::countEnders;
    static const std::unordered_set<std::string_view> enderSet(enders.begin(), enders.end());
    return enderSet.contains(word);
}

bool placesSpanishDoor(std::string_view word) {
    return std::ranges::find(spanish_genders::doorPlaces, word) !=
           spanish_genders::doorPlaces.end();
}

}  // namespace sonavex::Numbers
