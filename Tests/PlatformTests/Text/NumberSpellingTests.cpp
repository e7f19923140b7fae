/*
 * Holds the spelled-out form of integers to American wording: hyphens within compound tens, no
 * "and", and a word for the minus sign. Past 999999999999999999 the result falls back to digits. A
 * second test calls the same function from eight threads at once.
 */
#include "Platform/Text/NumberSpelling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace platform::text;

TEST(NumberSpellingTest, WritesTheAmericanSpellOutRules) {
    const struct {
        std::int64_t value;
        const char* words;
    } cases[] = {
        {0, "zero"},
        {21, "twenty-one"},
        {-12, "minus twelve"},
        {1234, "one thousand two hundred thirty-four"},
        {1000000, "one million"},
        {999999999999999999,
         "nine hundred ninety-nine quadrillion nine hundred ninety-nine "
         "trillion nine hundred ninety-nine billion nine hundred ninety-nine "
         "million nine hundred ninety-nine thousand nine hundred "
         "ninety-nine"},
        // Beyond the words: digits with separators, which callers test for.
        {1000000000000000000, "1,000,000,000,000,000,000"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spelledOutInteger(c.value), c.words) << c.value;
    }
}

TEST(NumberSpellingTest, SpellsFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t index = 0; index < results.size(); ++index) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The results are shared by reference, but each thread writes its own element, so no
        // lock is needed.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 200; ++round) {
                results[index] = spelledOutInteger(static_cast<std::int64_t>(index) + 40);
            }
        });
    }
    // Joining makes the writes visible to the checks below; a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Index 1 spells 1 + 40.
    EXPECT_EQ(results[1], "forty-one");
    EXPECT_EQ(results[7], "forty-seven");
}
