#pragma once

#include <memory>
#include <set>
#include <string>

#include "Platform/Desktop/LanguageRecognition/LanguageRecognizer.h"

namespace talvoro::kit {

// The codes of the languages the dictation models transcribe.
std::set<std::string> dictationLanguageCodes();

// The recognizer the post-processing asks whether a part is English: the system's, choosing
// only among the languages a dictation can be in, since on a short part the fingerprints of
// other languages would often win over English. Throws when the language data cannot be
// loaded.
std::unique_ptr<platform::language::LanguageRecognizer> makeDictationLanguageRecognizer();

}  // namespace talvoro::kit
