#pragma once

#include <cstdint>
#include <string>

namespace platform::text {

// The integer in American English words by the CLDR spell-out rules (ICU's rule-based format,
// locale "en_US_POSIX", default rule set), exactly as those rules write it: compounds of tens
// and units hyphenated ("twenty-one"), no "and" ("one thousand two hundred thirty-four"),
// "zero", "minus twelve". From 10^18 up (and down to -10^18) the rules give digits with
// group separators ("1,000,000,000,000,000,000"), which callers may test for digits to tell a
// number the words do not reach. The rules are loaded once; any thread may call.
std::string spelledOutInteger(std::int64_t value);

}  // namespace platform::text
