/*
 * Holds the English definite article and the forms of "have" and "contain" as constant lists,
 * gathered in one SecondsSymbolWords object; each inflected form is an entry of its own.
 */
#include "Sonavex/TTS/FrontEnd/Numbers/SecondsSymbolWords.h"

#include <array>

namespace sonavex::Numbers {

namespace seconds_symbol_words {
namespace {

constexpr auto englishDefiniteArticles = std::to_array<std::string_view>({"the"});
constexpr auto englishHaving =
    std::to_array<std::string_view>({"has", "have", "had", "having", "contains", "contain"});

}  // namespace
}  // namespace seconds_symbol_words

constexpr SecondsSymbolWords englishSecondsSymbolWords{
    .definiteArticles = seconds_symbol_words::englishDefiniteArticles,
    .having = seconds_symbol_words::englishHaving};

}  // namespace sonavex::Numbers
