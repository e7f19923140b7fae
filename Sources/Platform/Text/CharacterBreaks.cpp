/*
 * Keeps one ICU character break iterator per thread, made on the first call with the root locale's
 * rules.
 */
#include "Platform/Text/CharacterBreaks.h"

#include <unicode/locid.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace platform::text {

icu::BreakIterator& characterBreakIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // Throwing here leaves the thread's iterator uninitialised, so that thread's next call
        // tries to open the rules again.
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error(std::string("cannot open the character break rules: ") +
                                     u_errorName(status));
        }
        return made;
    }();
    return *iterator;
}

}  // namespace platform::text
