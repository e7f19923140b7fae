#pragma once

#include <span>
#include <string_view>

// The words beside a lone "s" after a number and a blank that make it no second's symbol, one
// table per language whose numbers take such an "s", as data: the article a decade is named with,
// whose plural "s" then stands after a stray blank ("the 1950 s"), and the verbs of having before
// a count of the letter that ends its clause ("has 2 s."). NumberScanner.h says how the scanner
// weighs them. Data only; any thread.
namespace sonavex::Numbers {

struct SecondsSymbolWords {
    // In lower case, matched in any letter case ("The 1950 s").
    std::span<const std::string_view> definiteArticles;
    std::span<const std::string_view> having;
};

extern const SecondsSymbolWords englishSecondsSymbolWords;

}  // namespace sonavex::Numbers
