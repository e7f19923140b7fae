#pragma once

#include <string_view>

// Which French words after a number make it feminine, as data: the frequent feminine nouns, and
// the endings that mark a feminine noun with their usual masculine exceptions. Pure; any
// thread.
namespace sonavex::Numbers {

// Whether the word, in lower case, is a feminine noun, singular or plural: «fille», «filles»,
// «heures», «stations»; not «été» nor «ans».
bool isFrenchFeminineNoun(std::string_view word);

}  // namespace sonavex::Numbers
