#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberForms.h"

// The letters written right before the dollar sign that name another country's dollar, peso or
// real than the plain sign does: "US$", "A$" or "AU$", "C$" or "CA$", "NZ$", "HK$", "S$",
// "NT$", "MX$" and "R$", as data, and where the number scanner finds them: glued before the sign
// of an amount whose sign comes first ("US$ 5", "R$ 50,00", "MX$900"), or after the amount
// ("500 US$"). The letters stand whole, in capitals as written, with no letter, digit or dollar
// sign before them ("$C$5" is a cell of a sheet, "BUS$5" no dollar of a country). Pure; any
// thread.
namespace sonavex::Numbers {

struct LetteredCurrency {
    Currency currency = Currency::dollar;
    // Where the letters start, and where the dollar sign after them ends.
    std::size_t start = 0;
    std::size_t end = 0;
};

// The letters glued before the dollar sign at `dollar`, and the currency they name; none where
// none of the table's stand there whole.
std::optional<LetteredCurrency> letteredCurrencyBefore(std::string_view text, std::size_t dollar);

// The letters of the table and the dollar sign right after them from the offset, with no letter
// or digit after the sign; none else.
std::optional<LetteredCurrency> letteredCurrencyAt(std::string_view text, std::size_t offset);

// The letters a currency is written with after an amount as its sign is, from the offset, with no
// letter or digit after them: the złoty's "zł" ("50 zł", "50zł"); none else.
std::optional<LetteredCurrency> currencySignLettersAt(std::string_view text, std::size_t offset);

}  // namespace sonavex::Numbers
