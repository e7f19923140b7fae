/*
 * Makes a language recognizer that reads its data from its class's default folder and chooses only
 * among the codes of the languages the speech engine's enumeration lists.
 */
#include "TalvoroKit/DictationLanguageRecognizer.h"

#include "Platform/Desktop/LanguageRecognition/TextCatLanguageRecognizer.h"
#include "Sonavex/Shared/Language.h"

namespace talvoro::kit {

std::set<std::string> dictationLanguageCodes() {
    std::set<std::string> codes;
    for (const sonavex::Language language : sonavex::allCases<sonavex::Language>()) {
        // In a set, languages that shared one code would yield a single entry.
        codes.emplace(sonavex::toString(language));
    }
    return codes;
}

std::unique_ptr<platform::language::LanguageRecognizer> makeDictationLanguageRecognizer() {
    return std::make_unique<platform::language::TextCatLanguageRecognizer>(
        platform::language::TextCatLanguageRecognizer::defaultDataFolder(),
        dictationLanguageCodes());
}

}  // namespace talvoro::kit
