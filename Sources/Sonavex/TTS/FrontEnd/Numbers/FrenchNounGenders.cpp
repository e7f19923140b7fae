#include "Sonavex/TTS/FrontEnd/Numbers/FrenchNounGenders.h"

#include <array>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NounGenders.h"

namespace sonavex::Numbers {

namespace french_genders {

// Feminine nouns that no feminine ending marks.
constexpr auto feminineNouns = std::to_array<std::string_view>({
    "fille",      "femme",    "personne", "heure",   "minute",  "seconde", "semaine",   "année",
    "journée",    "soirée",   "nuit",     "fois",    "page",    "voiture", "maison",    "ville",
    "chose",      "place",    "porte",    "table",   "chambre", "classe",  "étoile",    "pomme",
    "langue",     "lettre",   "ligne",    "photo",   "idée",    "famille", "mère",      "sœur",
    "fleur",      "main",     "tête",     "école",   "rue",     "route",   "bouteille", "boîte",
    "part",       "partie",   "pièce",    "carte",   "équipe",  "raison",  "saison",    "leçon",
    "chanson",    "image",    "île",      "mer",     "terre",   "eau",     "clé",       "vie",
    "histoire",   "victoire", "étape",    "fin",     "loi",     "voix",    "croix",     "région",
    "entreprise", "question", "réponse",  "règle",   "vache",   "poule",   "chaise",    "fenêtre",
    "tonne",      "douzaine", "centaine", "dizaine", "fraise",  "banane",  "orange",
});

// Masculine nouns with a feminine ending.
constexpr auto masculineNouns = std::to_array<std::string_view>({
    "été",
    "côté",
    "comité",
    "traité",
    "pâté",
    "député",
    "silence",
    "bastion",
    "murmure",
    "mercure",
    "augure",
});

constexpr auto feminineEndings = std::to_array<std::string_view>({
    "tion",
    "sion",
    "té",
    "ette",
    "ure",
    "ance",
    "ence",
});

// The singular forms a word may have: itself, and without a plural "s" or "x"; an empty view for
// an ending it lacks.
std::array<std::string_view, 2> singularsOf(std::string_view word) {
    const bool plural = word.ends_with('s') || word.ends_with('x');
    return {word, plural ? word.substr(0, word.size() - 1) : std::string_view()};
}

}  // namespace french_genders

bool isFrenchFeminineNoun(std::string_view word) {
    using namespace french_genders;
    static const NounGenderTable table(feminineNouns, masculineNouns, feminineEndings);
    return table.isFeminine(singularsOf(word));
}

}  // namespace sonavex::Numbers
