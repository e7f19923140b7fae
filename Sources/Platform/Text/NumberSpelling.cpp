/*
 * Spells integers as English words through one ICU formatter that all callers share. The first
 * call builds it, each later call reuses it, and a mutex lets one thread format at a time.
 */
#include "Platform/Text/NumberSpelling.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace platform::text {

namespace {

class SpellOutRules {
  public:
    SpellOutRules() {
        UErrorCode status = U_ZERO_ERROR;
        format_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT,
                                                               icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("cannot load the English spell-out rules: ") +
                                     u_errorName(status));
        }
    }

    std::string spell(std::int64_t value) {
        icu::UnicodeString words;
        {
            // ICU promises nothing about one formatter used from several threads at once.
            const std::lock_guard guard(lock_);
            // Only this call needs the lock: the words are local to the caller, so the conversion
            // to UTF-8 runs outside it.
            format_->format(static_cast<int64_t>(value), words);
        }
        std::string utf8;
        words.toUTF8String(utf8);
        return utf8;
    }

  private:
    std::unique_ptr<icu::RuleBasedNumberFormat> format_;
    std::mutex lock_;
};

}  // namespace

std::string spelledOutInteger(std::int64_t value) {
    // Built on the first call, once even if threads race; if the constructor throws, the next call
    // tries again.
    static SpellOutRules rules;
    return rules.spell(value);
}

}  // namespace platform::text
