#pragma once

#include <string>
#include <string_view>

// How every speller hands a phonemizer a word spelt on a telephone's dial ("CALL" of
// "1-800-CALL-NOW"): the phonemizers name the letters of a word written in capitals, so a word
// that holds a vowel is handed in lower case, to be read as the word it spells ("call"), and one
// that holds none as written, to have its letters named ("TV"). Pure; any thread.
namespace sonavex::Numbers {

// Whether ASCII letters hold a vowel a listener can say them by, "y" among them ("my", "GYM"):
// letters that hold none ("TV", "ng") have their letters named. A web address's pieces are told so
// too.
bool holdsVowel(std::string_view letters);

// The word as it is handed on: "CALL" call, "Flowers" flowers, "TV" TV.
std::string dialWordAsSaid(std::string_view written);

}  // namespace sonavex::Numbers
