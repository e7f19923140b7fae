// The Supertonic-3 vocabulary: languages, quantizations, vector-estimator variants, voices and
// the thirteen error messages.

#include "Sonavex/TTS/Supertonic3/Supertonic3Constants.h"

#include <gtest/gtest.h>

#include <utility>

#include "Sonavex/TTS/Supertonic3/Supertonic3Error.h"

namespace sonavex::tests {
namespace {

using Quantization = Supertonic3Quantization;
using Estimator = Supertonic3VectorEstimator;

TEST(Supertonic3ConstantsTest, LanguagesAreExactCodesAndOnlyKoreanAndJapaneseChunkShort) {
    // The order of the list is part of the contract, because the unsupported-language message
    // prints the codes in this order, from "en" to "na".
    EXPECT_EQ(Supertonic3Constants::availableLanguages.front(), "en");
    EXPECT_EQ(Supertonic3Constants::availableLanguages.back(), "na");
    for (const char* code : {"en", "ko", "ja", "de", "vi", "na"}) {
        EXPECT_TRUE(Supertonic3Constants::isAvailableLanguage(code)) << code;
    }
    // Codes are compared as they stand: no case folding, no trimming and no match on longer names.
    // "zh" has the right form but is not in the list.
    for (const char* code : {"EN", "zh", "", "en ", "english"}) {
        EXPECT_FALSE(Supertonic3Constants::isAvailableLanguage(code)) << code;
    }
    EXPECT_EQ(Supertonic3Constants::maxChunkLength("ko"), 57);
    EXPECT_EQ(Supertonic3Constants::maxChunkLength("ja"), 57);
    EXPECT_EQ(Supertonic3Constants::maxChunkLength("en"), 70);
    // The limit does not check the language: a code that is not available gets the general 70.
    // Callers have to ask isAvailableLanguage() themselves.
    EXPECT_EQ(Supertonic3Constants::maxChunkLength("zh"), 70);
}

TEST(Supertonic3ConstantsTest, QuantizationsAcceptExactlyTheirRawValues) {
    EXPECT_EQ(supertonic3Quantization("int8"), Quantization::int8);
    EXPECT_EQ(supertonic3Quantization("int6"), Quantization::int6);
    EXPECT_EQ(supertonic3Quantization("int4"), Quantization::int4);
    // An unknown name gives an empty optional and does not throw. "fp16" is refused too, since
    // that precision is a kind of vector estimator and not a quantization.
    for (const char* raw : {"INT8", "int2", "", "fp16"}) {
        EXPECT_EQ(supertonic3Quantization(raw), std::nullopt) << raw;
    }
}

TEST(Supertonic3ConstantsTest, VectorEstimatorVariantsNameTheirDownloads) {
    // The variant joins the kind and the quantization, as in "dyn-int6". The fp16 estimator has
    // neither a quantization nor a variant, so callers must handle the empty optional.
    const std::pair<Estimator, std::optional<std::string>> cases[] = {
        {Estimator::dynamic(Quantization::int6), "dyn-int6"},
        {Estimator::aneBucketed(Quantization::int8), "ane-int8"},
        {Estimator::aneBucketed(Quantization::int4), "ane-int4"},
        {Estimator::fp16Dynamic(), std::nullopt},
    };
    for (const auto& [estimator, variant] : cases) {
        EXPECT_EQ(estimator.downloadVariant(), variant);
    }
    EXPECT_EQ(Estimator::defaultChoice(), Estimator::aneBucketed(Quantization::int4));
    // Equality takes in both parts: this pair shares the quantization and differs in kind, and the
    // next pair shares the kind and differs in quantization.
    EXPECT_NE(Estimator::dynamic(Quantization::int4), Estimator::aneBucketed(Quantization::int4));
    EXPECT_NE(Estimator::dynamic(Quantization::int4), Estimator::dynamic(Quantization::int8));
    EXPECT_EQ(Estimator::fp16Dynamic().quantization(), std::nullopt);
}

TEST(Supertonic3ConstantsTest, VoicesAreNamedCaseInsensitivelyAndLiveInVoiceStyles) {
    EXPECT_EQ(supertonic3Voice("f3"), Supertonic3Voice::f3);
    EXPECT_EQ(supertonic3Voice("M1"), Supertonic3Voice::m1);
    EXPECT_EQ(supertonic3Voice("m5"), Supertonic3Voice::m5);
    // Ignoring case loosens nothing else: a number past 5, an inner space or an unknown letter
    // still gives no voice.
    for (const char* name : {"x1", "", "M6", "m 1"}) {
        EXPECT_EQ(supertonic3Voice(name), std::nullopt) << name;
    }
    // The file name has a capital letter although the voice was asked for as "f3". This matters on
    // file systems that tell case apart.
    EXPECT_EQ(fileName(Supertonic3Voice::f3), "voice_styles/F3.json");
    EXPECT_EQ(defaultSupertonic3Voice, Supertonic3Voice::m1);
}

TEST(Supertonic3ErrorTest, DescriptionsAreTheFixedTexts) {
    // The arguments within a row differ, so swapped ones would show in the text. textTooLong(140,
    // 128), for example, takes the actual length first and the limit second, and the shape
    // mismatch takes the expected shape before the one it got. The language row spells out the
    // whole list, so a change to the available languages has to be made here too.
    const std::pair<Supertonic3Error, const char*> cases[] = {
        {Supertonic3Error::modelFileNotFound("Vocoder.mlmodelc"),
         "Supertonic3 model file not found: Vocoder.mlmodelc"},
        {Supertonic3Error::corruptedModel("Vocoder.mlmodelc", "bad"),
         "Supertonic3 model appears corrupted: Vocoder.mlmodelc (bad)"},
        {Supertonic3Error::downloadFailed("offline"), "Supertonic3 download failed: offline"},
        {Supertonic3Error::unsupportedLanguage("zh"),
         "Supertonic3 unsupported language 'zh'. Available: en, ko, ja, ar, bg, cs, da, de, el, "
         "es, et, fi, fr, hi, hr, hu, id, it, lt, lv, nl, pl, pt, ro, ru, sk, sl, sv, tr, uk, vi, "
         "na"},
        {Supertonic3Error::voiceStyleLoadFailed("/v/M1.json", "gone"),
         "Supertonic3 voice style load failed at /v/M1.json: gone"},
        {Supertonic3Error::voiceStyleShapeMismatch("style_dp", {1, 8, 16}, {1, 16, 8}),
         "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got [1, 16, 8]"},
        {Supertonic3Error::unicodeIndexerLoadFailed("x"),
         "Supertonic3 unicode_indexer.json load failed: x"},
        {Supertonic3Error::configLoadFailed("y"), "Supertonic3 tts.json load failed: y"},
        {Supertonic3Error::textTooLong(140, 128),
         "Supertonic3 input chunk has 140 chars; max chunk length is 128."},
        {Supertonic3Error::inferenceFailed("vocoder", "z"),
         "Supertonic3 vocoder inference failed: z"},
        {Supertonic3Error::invalidTensorShape("tensor", "[1, 128]", "len=3"),
         "Supertonic3 tensor tensor shape mismatch: expected [1, 128], got len=3"},
        {Supertonic3Error::notInitialized(),
         "Supertonic3 manager has not been initialized. Call initialize() first."},
        {Supertonic3Error::emptyText(), "Supertonic3 received empty text after normalization."},
    };
    for (const auto& [error, description] : cases) {
        // This compares the characters; a plain equality check on two C strings would compare
        // their addresses.
        EXPECT_STREQ(error.what(), description);
    }
}

}  // namespace
}  // namespace sonavex::tests
