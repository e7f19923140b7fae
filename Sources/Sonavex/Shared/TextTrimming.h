#pragma once

#include "Platform/Text/Trimming.h"

namespace sonavex {

// The engine's name for the platform's trim of white space and line breaks at either end, which
// the dictation kit calls. Every trim lives in Platform/Text/Trimming.h.
using platform::text::trimmingWhitespaceAndNewlines;

}  // namespace sonavex
