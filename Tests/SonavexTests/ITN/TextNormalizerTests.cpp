// The pass-through normalizer: every operation returns its input, rules are never kept, and
// each attempt to add one is logged.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Log/UnifiedLog.h"
#include "Sonavex/ITN/TextNormalizer.h"

using sonavex::TextNormalizer;

TEST(TextNormalizerTest, EveryOperationPassesItsInputThrough) {
    const TextNormalizer normalizer;
    EXPECT_FALSE(normalizer.isNativeAvailable());
    EXPECT_FALSE(normalizer.isTnAvailable());
    EXPECT_FALSE(normalizer.version().has_value());
    // The samples cover empty text, number words that a working engine would rewrite, outer and
    // inner whitespace, and multi-byte UTF-8, so trimming or re-encoding would show up.
    for (const std::string& text : std::vector<std::string>{
             "", "twenty five dollars", "  tabs\tand\nlines  ", "\xC3\xA9t\xC3\xA9"}) {
        EXPECT_EQ(normalizer.normalize(text), text);
        EXPECT_EQ(normalizer.tnNormalize(text), text);
        EXPECT_EQ(normalizer.normalizeSentence(text), text);
        EXPECT_EQ(normalizer.tnNormalizeSentence(text), text);
        // The second argument is tried at 0 and at 4294967295, the largest 32-bit unsigned value;
        // neither may cut the text.
        EXPECT_EQ(normalizer.normalizeSentence(text, 0), text);
        EXPECT_EQ(normalizer.normalizeSentence(text, 4294967295u), text);
    }

    sonavex::ASRResult result;
    result.text = "one two three";
    result.confidence = 0.75f;
    result.duration = 2.5;
    result.processingTime = 0.125;
    result.tokenTimings = std::vector<sonavex::TokenTiming>{{"one", 7, 0.0, 0.5, 0.9f}};
    result.ctcDetectedTerms = std::vector<std::string>{"Three"};
    // The whole result is compared, so the confidence, times, token timings and detected terms
    // must survive along with the text.
    EXPECT_EQ(normalizer.normalize(result), result);
}

TEST(TextNormalizerTest, RulesAreIgnoredWithAWarningEachTime) {
    // The capture has to exist before the first addRule call, or that warning would be missed.
    platform::log::ScopedLogCapture capture;
    TextNormalizer& normalizer = TextNormalizer::shared();
    EXPECT_EQ(&normalizer, &TextNormalizer::shared());

    normalizer.addRule("twenty five", "25");
    normalizer.addRule("twenty five", "25");
    EXPECT_EQ(normalizer.ruleCount(), 0);
    EXPECT_FALSE(normalizer.removeRule("twenty five"));
    EXPECT_EQ(normalizer.normalize("twenty five"), "twenty five");
    normalizer.clearRules();

    // Adding the same rule twice must give two warnings, not one. The comparison is exact, so a
    // further entry in this list from removeRule, normalize or clearRules would fail as well.
    const std::vector<std::string> warning(2,
                                           "addRule ignored: NemoTextProcessing engine not linked");
    EXPECT_EQ(capture.messages("ITN"), warning);
}

TEST(TextNormalizerTest, TheSharedNormalizerServesManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. The vector
        // got its full size beforehand, so each thread writes its own element and nothing is
        // reallocated.
        threads.emplace_back([&results, i] {
            results[i] = TextNormalizer::shared().normalize("call " + std::to_string(i));
        });
    }
    // Joining makes the writes visible to the checks below; destroying a thread that is still
    // joinable would also terminate the program.
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], "call " + std::to_string(i));
    }
}
