// The eleven streaming model variants: their facts, their exact raw values, and the recognizer
// the factory builds for each.

#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"

namespace {

using sonavex::NemotronChunkSize;
using sonavex::Repo;
using sonavex::StreamingChunkSize;
using sonavex::StreamingEngineFamily;
using sonavex::StreamingModelVariant;
using Variant = StreamingModelVariant;

// The facts expected of one variant. They also steer the factory test, which picks the recognizer
// type by the first that applies: `eou` set, `nemotron` set, `chunk` above 0, and otherwise the
// offline recognizer. A row must therefore set no more than one of the three.
struct Row {
    Variant variant;
    std::string rawValue;
    std::string displayName;
    StreamingEngineFamily family;
    Repo repo;
    std::optional<StreamingChunkSize> eou;
    std::optional<NemotronChunkSize> nemotron;
    // Chunk and look-ahead frames of the unified layout; 0 for none.
    int chunk = 0;
    // A frame is 1280 samples, or 80 ms at 16 kHz, and chunk plus look-ahead make the latency in
    // the variant's name: (13 + 13) x 80 = 2080 ms, (7 + 1) x 80 = 640 ms.
    int right = 0;
};

// In the order of the enum, since the first test compares row i with case i. The unified variants
// share one repository and differ in their layout; the offline row leaves both frame counts at 0,
// which marks it as having no streaming layout.
const Row rows[] = {
    {Variant::parakeetEou160ms,
     "parakeet-eou-160ms",
     "Parakeet EOU 120M (160ms)",
     StreamingEngineFamily::parakeetEou,
     Repo::parakeetEou160,
     StreamingChunkSize::ms160,
     {}},
    {Variant::parakeetEou320ms,
     "parakeet-eou-320ms",
     "Parakeet EOU 120M (320ms)",
     StreamingEngineFamily::parakeetEou,
     Repo::parakeetEou320,
     StreamingChunkSize::ms320,
     {}},
    {Variant::parakeetEou1280ms,
     "parakeet-eou-1280ms",
     "Parakeet EOU 120M (1280ms)",
     StreamingEngineFamily::parakeetEou,
     Repo::parakeetEou1280,
     StreamingChunkSize::ms1280,
     {}},
    {Variant::nemotron2240ms,
     "nemotron-2240ms",
     "Nemotron 0.6B (2240ms)",
     StreamingEngineFamily::nemotron,
     Repo::nemotronStreaming2240,
     {},
     NemotronChunkSize::ms2240},
    {Variant::nemotron1120ms,
     "nemotron-1120ms",
     "Nemotron 0.6B (1120ms)",
     StreamingEngineFamily::nemotron,
     Repo::nemotronStreaming1120,
     {},
     NemotronChunkSize::ms1120},
    {Variant::nemotron560ms,
     "nemotron-560ms",
     "Nemotron 0.6B (560ms)",
     StreamingEngineFamily::nemotron,
     Repo::nemotronStreaming560,
     {},
     NemotronChunkSize::ms560},
    {Variant::parakeetUnified2080ms,
     "parakeet-unified-2080ms",
     "Parakeet Unified 0.6B (2080ms)",
     StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     13,
     13},
    {Variant::parakeetUnified1120ms,
     "parakeet-unified-1120ms",
     "Parakeet Unified 0.6B (1120ms)",
     StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     7,
     7},
    {Variant::parakeetUnified320ms,
     "parakeet-unified-320ms",
     "Parakeet Unified 0.6B (320ms)",
     StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     2,
     2},
    {Variant::parakeetUnified640ms,
     "parakeet-unified-640ms",
     "Parakeet Unified 0.6B (640ms)",
     StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     7,
     1},
    {Variant::parakeetUnifiedOffline15s,
     "parakeet-unified-offline-15s",
     "Parakeet Unified 0.6B (offline 15s batch)",
     StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {}},
};

TEST(StreamingModelVariantTest, EveryVariantHasItsFacts) {
    // Asserted, not just expected, because the loop indexes the enum's cases by row: with fewer
    // cases than rows it would read past their end. It also catches a new variant without a row.
    ASSERT_EQ(sonavex::allCases<Variant>().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.rawValue);
        EXPECT_EQ(sonavex::allCases<Variant>()[i], row.variant);
        EXPECT_EQ(sonavex::toString(row.variant), row.rawValue);
        // Together with the line before, this proves the round trip: the variant gives the raw
        // value and the raw value gives the same variant back.
        EXPECT_EQ(sonavex::fromString<Variant>(row.rawValue), row.variant);
        EXPECT_EQ(sonavex::displayName(row.variant), row.displayName);
        EXPECT_EQ(sonavex::engineFamily(row.variant), row.family);
        EXPECT_EQ(sonavex::repo(row.variant), row.repo);
        // Compares optionals, so a variant of another family must yield an empty one and not some
        // default size.
        EXPECT_EQ(sonavex::eouChunkSize(row.variant), row.eou);
        EXPECT_EQ(sonavex::nemotronChunkSize(row.variant), row.nemotron);
        // The offline variant must have no layout although its family is the unified one. The four
        // streaming layouts share the left context, the frame size and the decoder figures, and
        // differ in chunk and look-ahead alone.
        const auto config = sonavex::unifiedConfig(row.variant);
        EXPECT_EQ(config.has_value(), row.chunk > 0);
        if (config) {
            EXPECT_EQ(config->leftFrames, 70);
            EXPECT_EQ(config->chunkFrames, row.chunk);
            EXPECT_EQ(config->rightFrames, row.right);
            EXPECT_EQ(config->sampleRate, 16000);
            EXPECT_EQ(config->frameSamples, 1280);
            EXPECT_EQ(config->melFeatures, 128);
            EXPECT_EQ(config->decoderLayers, 2);
            EXPECT_EQ(config->decoderHidden, 640);
            EXPECT_EQ(config->blankIdx, 1024);
            EXPECT_EQ(config->maxSymbolsPerFrame, 10);
            // The name's latency is the layout's.
            EXPECT_EQ(row.displayName,
                      "Parakeet Unified 0.6B (" + std::to_string(config->latencyMs()) + "ms)");
        }
    }
}

// The strings are near misses: a length that only the unified family has, an empty string, other
// letter case, a blank before or after, and a family name without a length. None may match, so
// parsing neither trims, folds case nor accepts a prefix.
TEST(StreamingModelVariantTest, OnlyTheExactRawValuesNameAVariant) {
    for (const char* other : {"parakeet-eou-640ms", "", "PARAKEET-EOU-160MS", "nemotron-560ms ",
                              " parakeet-unified-320ms", "parakeet-unified", "Nemotron-2240ms"}) {
        EXPECT_EQ(sonavex::fromString<Variant>(other), std::nullopt) << other;
    }
    // Fixes the order of the families as well as their number; a new family has to be added here.
    EXPECT_THAT(
        sonavex::allCases<StreamingEngineFamily>(),
        ::testing::ElementsAre(StreamingEngineFamily::parakeetEou, StreamingEngineFamily::nemotron,
                               StreamingEngineFamily::parakeetUnified));
    EXPECT_EQ(sonavex::fromString<StreamingEngineFamily>("parakeet-unified"),
              StreamingEngineFamily::parakeetUnified);
    EXPECT_EQ(sonavex::fromString<StreamingEngineFamily>("nemotron"),
              StreamingEngineFamily::nemotron);
    EXPECT_EQ(sonavex::fromString<StreamingEngineFamily>("parakeet-eou"),
              StreamingEngineFamily::parakeetEou);
    EXPECT_EQ(sonavex::fromString<StreamingEngineFamily>("Nemotron"), std::nullopt);
}

TEST(StreamingModelVariantTest, TheFactoryBuildsEachFamilysRecognizerWithAConfiguration) {
    // Differs from the `all` expected of the default managers below, so a configuration that was
    // passed in can be told from one that was not.
    platform::ml::MLModelConfiguration gpu;
    gpu.computeUnits = platform::ml::MLComputeUnits::cpuAndGPU;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rawValue);
        // No configuration is given here, so the checks in the branches below describe the
        // factory's defaults. Nothing is loaded either: names and settings are those of a
        // recognizer without models.
        const auto manager = sonavex::createManager(row.variant);
        ASSERT_TRUE(manager);
        if (row.eou) {
            // The cast gives null for a recognizer of another type, and the assertion after it
            // ends the test before the pointer is used. The branches below follow the same
            // pattern.
            auto* eou = dynamic_cast<sonavex::StreamingEouAsrManager*>(manager.get());
            ASSERT_TRUE(eou);
            // The variant's chunk size has to reach the recognizer; the debounce and debug
            // settings are the same for the three sizes.
            EXPECT_EQ(eou->chunkSize(), *row.eou);
            EXPECT_EQ(eou->eouDebounceMs(), 1280);
            EXPECT_FALSE(eou->debugFeatures());
            // The recognizer names itself by its window, which for 320 ms is 630 ms long.
            EXPECT_EQ(eou->displayName(), row.variant == Variant::parakeetEou320ms
                                              ? "Parakeet EOU 120M (630ms)"
                                              : row.displayName);
            // A fresh default configuration, not the recognizer's own default.
            EXPECT_EQ(eou->configuration().computeUnits, platform::ml::MLComputeUnits::all);
        } else if (row.nemotron) {
            auto* nemotron = dynamic_cast<sonavex::StreamingNemotronAsrManager*>(manager.get());
            ASSERT_TRUE(nemotron);
            EXPECT_EQ(nemotron->mlConfiguration().computeUnits, platform::ml::MLComputeUnits::all);
            // Checked beside the compute units because a default configuration has to arrive
            // whole, with this option off too.
            EXPECT_FALSE(nemotron->mlConfiguration().allowLowPrecisionAccumulationOnGPU);
            // Named by the chunk length its metadata gives, read only when it loads.
            EXPECT_EQ(nemotron->displayName(), "Nemotron 0.6B (2240ms)");
        } else if (row.chunk > 0) {
            auto* unified = dynamic_cast<sonavex::StreamingUnifiedAsrManager*>(manager.get());
            ASSERT_TRUE(unified);
            // Compares the whole layout, so two variants with equal chunks, such as 1120 ms (7 and
            // 7) and 640 ms (7 and 1), cannot be mixed up.
            EXPECT_EQ(unified->config(), sonavex::unifiedConfig(row.variant));
            EXPECT_EQ(unified->encoderPrecision(), sonavex::UnifiedEncoderPrecision::int8);
            EXPECT_EQ(unified->mlConfiguration().computeUnits, platform::ml::MLComputeUnits::all);
            EXPECT_EQ(unified->displayName(), row.displayName);
        } else {
            auto* offline = dynamic_cast<sonavex::UnifiedAsrManager*>(manager.get());
            ASSERT_TRUE(offline);
            // The offline recognizer still carries a layout, that of the 2080 ms variant, whereas
            // unifiedConfig() gives none for its own variant.
            EXPECT_EQ(offline->config(), sonavex::unifiedConfig(Variant::parakeetUnified2080ms));
            EXPECT_EQ(offline->encoderPrecision(), sonavex::UnifiedEncoderPrecision::int8);
            EXPECT_EQ(offline->displayName(), row.displayName);
        }
        // Built a second time, now with the GPU configuration. The cast picks out the streaming
        // unified recognizers, which must use it as given; for the other variants this step asks
        // no more than that the call returns without throwing.
        const auto given = sonavex::createManager(row.variant, gpu);
        if (auto* unified = dynamic_cast<sonavex::StreamingUnifiedAsrManager*>(given.get())) {
            EXPECT_EQ(unified->mlConfiguration().computeUnits,
                      platform::ml::MLComputeUnits::cpuAndGPU);
        }
    }
}

}  // namespace
