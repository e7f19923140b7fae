/*
 * Checks that system controls asked by name answer from the host facts in force, text through one
 * function and 32-bit integers through another, and that a name the asked function does not know
 * gives nothing.
 */
#include "Platform/System/SystemControls.h"

#include <gtest/gtest.h>

#include "Platform/System/HostFacts.h"

using namespace platform::system;

TEST(SystemControlsTest, AnswersTheKnownNamesFromTheHostFacts) {
    struct Case {
        std::optional<std::string> brand;
        std::optional<std::string> model;
        std::optional<bool> translated;
        std::optional<std::int32_t> translatedControl;
    };
    const Case cases[] = {
        {"Apple M2 Pro", "Mac14,12", false, 0},
        {std::nullopt, "Mac14,12", true, 1},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Starting from the current facts leaves every field but these three as it was. The
        // override is destroyed at the end of each pass, before the next pass reads the facts
        // again.
        HostFacts facts = hostFacts();
        facts.processorBrand = c.brand;
        facts.hardwareModel = c.model;
        facts.runsTranslated = c.translated;
        ScopedHostFactsOverride override(facts);

        EXPECT_EQ(systemControlString("machdep.cpu.brand_string"), c.brand);
        EXPECT_EQ(systemControlString("hw.model"), c.model);
        EXPECT_EQ(systemControlInt32("sysctl.proc_translated"), c.translatedControl);
    }
}

TEST(SystemControlsTest, UnknownNamesGiveNothing) {
    EXPECT_EQ(systemControlString("kern.osversion"), std::nullopt);
    // A name known to one function is unknown to the other: the model has text but no integer.
    EXPECT_EQ(systemControlString("sysctl.proc_translated"), std::nullopt);
    EXPECT_EQ(systemControlInt32("hw.model"), std::nullopt);
    EXPECT_EQ(systemControlInt32(""), std::nullopt);
}
