/*
 * Checks the shared text lookup of several enumerations by running the same two tests once per
 * listed type. One walks all cases to their text and back while collecting the texts in a set; the
 * other alters each text slightly and expects no case. An enumeration joins by being added to the
 * type list.
 */
#include "Sonavex/ModelNames/EnumCases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "Sonavex/ModelNames/CanaryPrecision.h"
#include "Sonavex/ModelNames/ChatterboxNanoOutputCapacity.h"
#include "Sonavex/ModelNames/ModelNamesSortformer.h"
#include "Sonavex/ModelNames/ParakeetEncoderPrecision.h"
#include "Sonavex/ModelNames/Repo.h"
#include "Sonavex/Shared/AudioSource.h"

namespace {

using sonavex::allCases;
using sonavex::fromString;

// Every enumeration with text raw values goes through the same lookup; each must keep its raw
// values distinct and accept them back exactly.
template <typename Enum>
class RawValueEnumerationTest : public testing::Test {};

using RawValueEnumerations =
    testing::Types<sonavex::Repo, sonavex::ParakeetEncoderPrecision, sonavex::CanaryPrecision,
                   sonavex::ChatterboxNanoOutputCapacity,
                   sonavex::ModelNames::Sortformer::ModelPrecision, sonavex::AudioSource>;
TYPED_TEST_SUITE(RawValueEnumerationTest, RawValueEnumerations);

TYPED_TEST(RawValueEnumerationTest, RawValuesAreDistinctAndRoundTrip) {
    std::set<std::string> seen;
    for (const TypeParam value : allCases<TypeParam>()) {
        const std::string rawValue(toString(value));
        // The second member of the insert result is false when the text is already in the set, so
        // two cases sharing a raw value fail here, with the text printed.
        EXPECT_TRUE(seen.insert(rawValue).second) << rawValue;
        EXPECT_EQ(fromString<TypeParam>(rawValue), value) << rawValue;
    }
    EXPECT_EQ(seen.size(), allCases<TypeParam>().size());
}

TYPED_TEST(RawValueEnumerationTest, NearMissesGiveNoCase) {
    for (const TypeParam value : allCases<TypeParam>()) {
        const std::string rawValue(toString(value));
        std::string upperCase = rawValue;
        for (char& c : upperCase) {
            // The cast to unsigned char is needed because std::toupper has undefined behaviour for
            // negative values other than EOF.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // The upper-case form counts as a miss, so a raw value needs at least one lower-case
        // letter; without one it would equal its own upper-case form and be accepted.
        for (const std::string& nearMiss :
             {rawValue + " ", " " + rawValue, rawValue + "\n", upperCase, std::string()}) {
            EXPECT_EQ(fromString<TypeParam>(nearMiss), std::nullopt) << '"' << nearMiss << '"';
        }
    }
}

}  // namespace
