// The unified models' input providers answer by the length or first letter of a name.

#include "Sonavex/ASR/Parakeet/Unified/UnifiedFeatureProviders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Each call makes a separate array of the same shape and type, so the tests can tell the inputs
// apart only by address.
std::shared_ptr<MLMultiArray> array() {
    return MLMultiArray::make({1}, MLMultiArrayDataType::int32);
}

// The array a provider answers for the name.
const MLMultiArray* answer(const platform::ml::MLFeatureProvider& provider,
                           const std::string& name) {
    // The value is a local copy, but the raw pointer returned from it stays usable because the
    // tests hold the arrays themselves for as long as they compare. A name without a value gives
    // null, which matches none of the expected arrays.
    const auto value = provider.featureValue(name);
    return value ? value->multiArrayValue().get() : nullptr;
}

TEST(UnifiedFeatureProvidersTest, EachNameIsToldApartByItsLengthOrFirstLetter) {
    const auto mel = array();
    const auto melLength = array();
    const sonavex::UnifiedEncoderFeatureProvider encoder(mel, melLength);
    EXPECT_THAT(encoder.featureNames(), ::testing::ElementsAre("mel", "mel_length"));
    // Three characters select the mel whatever they spell; any other length tested, the empty name
    // included, falls through to the length array.
    for (const char* name : {"mel", "abc"}) {
        EXPECT_EQ(answer(encoder, name), mel.get()) << name;
    }
    for (const char* name : {"mel_length", "", "me"}) {
        EXPECT_EQ(answer(encoder, name), melLength.get()) << name;
    }

    const auto targets = array();
    const auto targetLength = array();
    const auto h = array();
    const auto c = array();
    const sonavex::UnifiedDecoderFeatureProvider decoder(targets, targetLength, h, c);
    EXPECT_THAT(decoder.featureNames(),
                ::testing::UnorderedElementsAre("targets", "target_length", "h_in", "c_in"));
    // Length decides before the letter does: seven characters give the targets, four give h when
    // they start with 'h' and c otherwise, and the rest give the target length. So "h" alone
    // answers the target length, not the hidden state.
    const std::pair<const char*, const MLMultiArray*> decoderCases[] = {
        {"targets", targets.get()},
        {"abcdefg", targets.get()},
        {"h_in", h.get()},
        {"hxyz", h.get()},
        {"c_in", c.get()},
        {"x_in", c.get()},
        {"target_length", targetLength.get()},
        {"", targetLength.get()},
        {"h", targetLength.get()},
    };
    for (const auto& [name, expected] : decoderCases) {
        EXPECT_EQ(answer(decoder, name), expected) << name;
    }

    const auto step = array();
    const auto decoderOutput = MLFeatureValue::fromMultiArray(array());
    const sonavex::UnifiedJointDecisionFeatureProvider joint(step, decoderOutput);
    EXPECT_THAT(joint.featureNames(), ::testing::ElementsAre("decoder_step", "encoder_step"));
    for (const char* name : {"encoder_step", "e"}) {
        EXPECT_EQ(answer(joint, name), step.get()) << name;
    }
    // Only a lowercase 'e' in front selects the encoder step. The empty name has no first letter
    // and must still get the decoder's output.
    for (const char* name : {"decoder_step", "", "Encoder"}) {
        EXPECT_EQ(answer(joint, name), decoderOutput.multiArrayValue().get()) << name;
    }
}

}  // namespace
