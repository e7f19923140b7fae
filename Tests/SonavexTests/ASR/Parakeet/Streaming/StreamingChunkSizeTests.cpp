/*
 * Checks the figures behind the three end-of-utterance window sizes and the encoder caches that
 * carry context from one window to the next. A size fixes the samples in a window, the shift to
 * the next one and the pre-cache length, and the mel front end is run over one window to tie its
 * samples to its mel frames. The caches begin as zeros, go to the encoder as inputs and are
 * replaced by the arrays it returns. That cycle is driven here with a hand-made output in place of
 * a model.
 */
#include "Sonavex/ASR/Parakeet/Streaming/StreamingChunkSize.h"

#include <gtest/gtest.h>

#include <vector>

#include "Sonavex/ASR/Parakeet/Streaming/EOU/EouEncoderCaches.h"
#include "Sonavex/ASR/Parakeet/Streaming/EncoderCacheManager.h"
#include "Sonavex/Shared/LogMelFeatures.h"

namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using sonavex::StreamingChunkSize;

TEST(StreamingChunkSizeTest, EverySizeHasItsWindowShiftAndTiming) {
    struct Case {
        StreamingChunkSize size;
        std::int64_t chunkSamples;
        int durationMs, melFrames;
        std::int64_t shiftSamples;
        int validOutputLen, preCacheSize;
        std::string_view subdirectory;
        sonavex::Repo repo;
        int frameMs;
    };
    // The figures depend on one another, so a change to one usually moves others. At 16 kHz, 10080
    // samples last 630 ms, and with a mel frame per 160 samples plus one they make 63 + 1 = 64
    // frames. The shift is the valid output frames times their duration: 4 x 80 ms = 320 ms = 5120
    // samples, or 2 x 40 ms = 80 ms = 1280 samples for ms160.
    const Case cases[] = {
        {StreamingChunkSize::ms160, 2560, 160, 17, 1280, 2, 16, "160ms",
         sonavex::Repo::parakeetEou160, 40},
        {StreamingChunkSize::ms320, 10080, 630, 64, 5120, 4, 9, "320ms",
         sonavex::Repo::parakeetEou320, 80},
        {StreamingChunkSize::ms1280, 20480, 1280, 129, 20480, 16, 16, "1280ms",
         sonavex::Repo::parakeetEou1280, 80},
    };
    // A size added to the enum without a row here fails at once.
    ASSERT_EQ(sonavex::allCases<StreamingChunkSize>().size(), std::size(cases));
    sonavex::AudioMelSpectrogram front;
    for (const Case& c : cases) {
        EXPECT_EQ(sonavex::chunkSamples(c.size), c.chunkSamples);
        EXPECT_EQ(sonavex::durationMs(c.size), c.durationMs);
        EXPECT_EQ(sonavex::melFrames(c.size), c.melFrames);
        EXPECT_EQ(sonavex::shiftSamples(c.size), c.shiftSamples);
        EXPECT_EQ(sonavex::validOutputLen(c.size), c.validOutputLen);
        EXPECT_EQ(sonavex::preCacheSize(c.size), c.preCacheSize);
        EXPECT_EQ(sonavex::modelSubdirectory(c.size), c.subdirectory);
        EXPECT_EQ(sonavex::repo(c.size), c.repo);
        EXPECT_EQ(sonavex::frameDurationMs(c.size), c.frameMs);
        // The mel frames are what the default front end makes of one window.
        const std::vector<float> window(static_cast<std::size_t>(c.chunkSamples), 0.0f);
        EXPECT_EQ(front.computeFlat(window).numFrames, c.melFrames);
    }
}

TEST(EncoderCacheManagerTest, InitialCachesAreZeroOfTheirShapesAndTypes) {
    const auto caches = sonavex::EncoderCacheManager::createInitialCaches(
        {.channelShape = {17, 1, 70, 512}, .timeShape = {17, 1, 512, 8}, .lenShape = {1}});
    EXPECT_EQ(caches.channel->shape(), (platform::ml::MLShape{17, 1, 70, 512}));
    EXPECT_EQ(caches.channel->dataType(), MLMultiArrayDataType::float32);
    EXPECT_EQ(caches.time->shape(), (platform::ml::MLShape{17, 1, 512, 8}));
    EXPECT_EQ(caches.length->dataType(), MLMultiArrayDataType::int32);
    for (const auto& array : {caches.channel, caches.time, caches.length}) {
        // Samples the large arrays at intervals; the length array has a single element, which
        // index 0 covers.
        for (std::int64_t i = 0; i < array->count(); i += 97) {
            ASSERT_EQ(array->value(i), 0.0);
        }
    }
    EXPECT_THROW(sonavex::EncoderCacheManager::createZeroArray({-1}, MLMultiArrayDataType::float32),
                 std::exception);
}

TEST(EouEncoderCachesTest, UpdatesReplaceTheCachesTheEncoderReturnedAndKeepTheOthers) {
    auto caches = sonavex::EouEncoderCaches::initial(StreamingChunkSize::ms320);
    EXPECT_EQ(caches.preCache->shape(), (platform::ml::MLShape{1, 128, 9}));
    EXPECT_EQ(sonavex::EouEncoderCaches::initial(StreamingChunkSize::ms160).preCache->shape(),
              (platform::ml::MLShape{1, 128, 16}));
    // The output below has no entry for the time cache, so this one must survive the update.
    const auto previousTime = caches.time;

    const auto channel = MLMultiArray::make({17, 1, 70, 512}, MLMultiArrayDataType::float32);
    const auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    const platform::ml::MLDictionaryFeatureProvider output({
        {"new_cache_last_channel", platform::ml::MLFeatureValue::fromMultiArray(channel)},
        {"new_cache_last_channel_len", platform::ml::MLFeatureValue::fromMultiArray(length)},
        // Not an array: the cache stays.
        {"new_pre_cache", platform::ml::MLFeatureValue::fromInt64(3)},
    });
    const auto previousPre = caches.preCache;
    caches.takeUpdates(output);
    EXPECT_EQ(caches.channel, channel);
    EXPECT_EQ(caches.channelLength, length);
    EXPECT_EQ(caches.time, previousTime);
    EXPECT_EQ(caches.preCache, previousPre);

    platform::ml::MLFeatureDictionary inputs;
    // Inputs go under the plain cache names while the encoder's outputs carry a "new_" prefix. The
    // dictionary starts empty, so its four entries are the four caches, replaced or not.
    caches.addInputs(inputs);
    EXPECT_EQ(inputs.at("cache_last_channel").multiArrayValue(), channel);
    EXPECT_EQ(inputs.at("cache_last_time").multiArrayValue(), previousTime);
    EXPECT_EQ(inputs.size(), 4u);
}

}  // namespace
