#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Numbers/NumberReading.h"
#include "Sonavex/TTS/FrontEnd/Numbers/NumberSpeller.h"

// What a speller must make of texts through the one reading loop, given as a table of cases.
// The tests of this folder are compiled in batches: the names live in a namespace of their own.
namespace number_reading_expectations {

struct ReadingCase {
    std::string_view text;
    std::string_view expected;
};

inline void expectRead(const sonavex::Numbers::NumberSpeller& speller,
                       const std::vector<ReadingCase>& cases) {
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(sonavex::Numbers::readNumbers(text, speller), expected) << text;
    }
}

}  // namespace number_reading_expectations
