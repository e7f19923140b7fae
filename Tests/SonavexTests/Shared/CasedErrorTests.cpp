/*
 * Tests the error template through a small family of its own, whose factories pair a case with a
 * text and the values named in it. Equality depends on the case and the values, while what()
 * returns the text. An error without values is covered too, both when its first value is asked for
 * and when it is compared.
 */
#include "Sonavex/Shared/CasedError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A family error as small as the template allows: two cases with one text each and one with
// none.
enum class SampleErrorCase { missing, broken, stopped };

class SampleError : public sonavex::CasedError<SampleErrorCase> {
  public:
    using Case = SampleErrorCase;

    // The braced return needs a constructor of the base that is not explicit.
    static SampleError missing(const std::string& name) {
        return {Case::missing, "Missing " + name, {name}};
    }
    static SampleError broken(const std::string& name) {
        return {Case::broken, "Broken " + name, {name}};
    }
    static SampleError stopped() { return {Case::stopped, "Stopped"}; }

    const std::string& name() const { return firstValue(); }

  private:
    using CasedError::CasedError;
};

TEST(CasedErrorTest, KeepsItsCaseDescriptionAndValues) {
    const auto error = SampleError::missing("vocab.json");
    EXPECT_EQ(error.errorCase(), SampleError::Case::missing);
    EXPECT_EQ(std::string(error.what()), "Missing vocab.json");
    EXPECT_EQ(error.values(), std::vector<std::string>{"vocab.json"});
    EXPECT_EQ(error.name(), "vocab.json");
    EXPECT_TRUE(SampleError::stopped().values().empty());
    // Asking for the first value when there is none gives an empty string instead of failing.
    EXPECT_EQ(SampleError::stopped().name(), "");
    try {
        throw SampleError::stopped();
    } catch (const std::runtime_error& caught) {
        EXPECT_EQ(std::string(caught.what()), "Stopped");
    }
}

TEST(CasedErrorTest, ErrorsAreEqualOnlyWhenTheirCasesAndValuesAre) {
    // In the last row missing("") carries one empty value and stopped() carries none. name() is
    // empty for both, so it could not tell them apart, yet they must differ.
    const struct {
        const char* name;
        SampleError first;
        SampleError second;
        bool equal;
    } cases[] = {
        {"same case and value", SampleError::missing("a"), SampleError::missing("a"), true},
        {"same case, other value", SampleError::missing("a"), SampleError::missing("b"), false},
        {"other case, same value", SampleError::missing("a"), SampleError::broken("a"), false},
        {"no values", SampleError::stopped(), SampleError::stopped(), true},
        {"values against none", SampleError::missing(""), SampleError::stopped(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first == c.second, c.equal) << c.name;
        // Checked separately, so that the two operators cannot disagree.
        EXPECT_EQ(c.first != c.second, !c.equal) << c.name;
    }
}

}  // namespace
