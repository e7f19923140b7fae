#include "Sonavex/TTS/FrontEnd/Numbers/OutOfWords.h"

#include <array>

namespace sonavex::Numbers {

namespace out_of_words {

// Not "mark" nor "grade", a name and a school year as often ("Mark 9/11", "grade 9/10").
constexpr auto englishMarking =
    std::to_array<std::string_view>({"scored", "scoring", "rated", "rating", "graded", "marked"});
constexpr auto englishLinking = std::to_array<std::string_view>({"a", "an", "of", "it", "them"});
constexpr auto englishPeople = std::to_array<std::string_view>({
    "people",  "persons",   "dentists",  "doctors",     "nurses",   "experts",    "scientists",
    "users",   "customers", "clients",   "patients",    "parents",  "adults",     "children",
    "kids",    "teens",     "teenagers", "women",       "men",      "students",   "teachers",
    "voters",  "workers",   "employees", "respondents", "readers",  "americans",  "britons",
    "players", "fans",      "owners",    "drivers",     "shoppers", "households",
});
constexpr auto englishOfAWhole = std::to_array<std::string_view>({"of"});

constexpr auto spanishMarking = std::to_array<std::string_view>({
    "sacó",
    "saqué",
    "sacaste",
    "sacaron",
    "nota",
    "notas",
    "calificación",
    "calificó",
    "puntuación",
    "puntuó",
    "valoración",
    "valoró",
    "obtuvo",
    "obtuve",
});
constexpr auto spanishLinking = std::to_array<std::string_view>({"un", "una", "de", "con"});
constexpr auto spanishPeople = std::to_array<std::string_view>({
    "personas",    "dentistas",    "médicos",   "enfermeras",  "expertos", "científicos",
    "usuarios",    "clientes",     "pacientes", "padres",      "adultos",  "niños",
    "jóvenes",     "mujeres",      "hombres",   "estudiantes", "alumnos",  "profesores",
    "votantes",    "trabajadores", "empleados", "encuestados", "lectores", "españoles",
    "conductores", "hogares",      "familias",  "aficionados",
});
constexpr auto spanishOfAWhole = std::to_array<std::string_view>({"de", "del"});

constexpr auto frenchMarking = std::to_array<std::string_view>({
    "obtenu",
    "obtient",
    "obtenue",
    "eu",
    "note",
    "notes",
    "noté",
    "notée",
    "notés",
    "moyenne",
});
constexpr auto frenchLinking =
    std::to_array<std::string_view>({"un", "une", "de", "d", "la", "le"});
constexpr auto frenchPeople = std::to_array<std::string_view>({
    "personnes",    "dentistes", "médecins", "infirmières", "experts",  "scientifiques",
    "utilisateurs", "clients",   "patients", "parents",     "adultes",  "enfants",
    "jeunes",       "femmes",    "hommes",   "étudiants",   "élèves",   "enseignants",
    "électeurs",    "salariés",  "employés", "sondés",      "lecteurs", "français",
    "conducteurs",  "ménages",   "familles", "supporters",
});
constexpr auto frenchOfAWhole = std::to_array<std::string_view>({"de", "des", "du", "d"});
constexpr auto frenchRateUnits = std::to_array<RateUnit>({
    {"h", "heure", "heures"},
    {"j", "jour", "jours"},
});

}  // namespace out_of_words

constexpr OutOfWords englishOutOfWords{.marking = out_of_words::englishMarking,
                                       .linking = out_of_words::englishLinking,
                                       .people = out_of_words::englishPeople,
                                       .ofAWhole = out_of_words::englishOfAWhole,
                                       .rateUnits = {}};

constexpr OutOfWords spanishOutOfWords{.marking = out_of_words::spanishMarking,
                                       .linking = out_of_words::spanishLinking,
                                       .people = out_of_words::spanishPeople,
                                       .ofAWhole = out_of_words::spanishOfAWhole,
                                       .rateUnits = {}};

constexpr OutOfWords frenchOutOfWords{.marking = out_of_words::frenchMarking,
                                      .linking = out_of_words::frenchLinking,
                                      .people = out_of_words::frenchPeople,
                                      .ofAWhole = out_of_words::frenchOfAWhole,
                                      .rateUnits = out_of_words::frenchRateUnits};

}  // namespace sonavex::Numbers
