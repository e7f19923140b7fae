#pragma once

// Inside the text layer only: ICU's rules for user-perceived characters.

#include <unicode/brkiter.h>

namespace platform::text {

// The calling thread's character break iterator. Opening one loads and compiles rules, so each
// thread keeps one and reuses it; a caller sets its text before every use.
icu::BreakIterator& characterBreakIterator();

}  // namespace platform::text
