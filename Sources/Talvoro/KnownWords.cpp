#include "Talvoro/KnownWords.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "Platform/Text/GraphemeClusters.h"

namespace talvoro {

kit::KnownWordPredicate makeKnownWordPredicate(
    std::shared_ptr<const platform::spelling::SpellChecker> checker) {
    return [checker = std::move(checker)](std::string_view word) {
        if (platform::text::graphemeClusters(word).size() < 2 || !checker) {
            return true;
        }
        try {
            return !checker->firstMisspelledRange(word, 0, "en", false).has_value();
        } catch (const std::invalid_argument&) {
            // A checker of another language has nothing to say about English words.
            return true;
        }
    };
}

}  // namespace talvoro
