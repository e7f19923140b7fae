/*
 * Searches by folding the case of both strings under one locale and looking for one within the
 * other.
 */
#include "Platform/Text/LocalizedSearch.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>

namespace platform::text {

namespace {

icu::Locale localeFor(std::string_view localeID) {
    return localeID.empty() ? icu::Locale::getDefault()
                            : icu::Locale(std::string(localeID).c_str());
}

// Full case folding, with the Turkic dotted and dotless i where the language has them.
icu::UnicodeString folded(std::string_view utf8, const icu::Locale& locale) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    const std::string_view language = locale.getLanguage();
    const bool turkic = language == "tr" || language == "az";
    // By default "I" folds to "i"; with the Turkic option it folds to "ı", and "İ" to plain "i".
    text.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    return text;
}

}  // namespace

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view search,
                                      std::string_view localeID) {
    if (search.empty()) {
        return false;
    }
    const icu::Locale locale = localeFor(localeID);
    // Full folding can lengthen text: "ß" becomes "ss", so "STRASSE" is found in "Straße". Only
    // the index's sign is used.
    return folded(text, locale).indexOf(folded(search, locale)) >= 0;
}

}  // namespace platform::text
