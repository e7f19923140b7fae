/*
 * Describes every variant in one constexpr table and builds the matching recognizer from a row of
 * it. The lookups return single columns through facts(), which uses the enum value as the row
 * index. createManager() reads the same row and lets its filled optional, or the offline flag,
 * decide which recognizer class is made. Adding a variant therefore means a new enumerator and a
 * new row at the same position.
 */
#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"

#include <array>
#include <cstdint>

#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"

namespace sonavex {

namespace {

using Variant = StreamingModelVariant;
using Family = StreamingEngineFamily;

// Chunk and look-ahead frames of a unified layout.
struct UnifiedFrames {
    // Both count encoder frames of 1,280 samples, 80 ms at 16 kHz. Together they give the latency
    // in a variant's name: {7, 1} is 8 × 80 = 640 ms, {13, 13} is 26 × 80 = 2,080 ms.
    std::int64_t chunk = 0;
    std::int64_t right = 0;
};

// A streaming row fills exactly one of the three optionals, the one that belongs to its family.
// The offline row fills none and is recognized by its flag alone.
struct VariantFacts {
    Variant variant;
    std::string_view rawValue;
    std::string_view displayName;
    Family family;
    Repo repo;
    std::optional<StreamingChunkSize> eouChunkSize;
    std::optional<NemotronChunkSize> nemotronChunkSize;
    std::optional<UnifiedFrames> unifiedFrames;
    // Runs the whole recording at once, with the offline encoder.
    bool offline;
};

// The order must match the enumerators, because facts() never compares the variant column with the
// value it was asked for. A swapped pair of rows would compile and silently return the other
// variant's data.
constexpr std::array<VariantFacts, 11> variantFacts = {{
    {Variant::parakeetEou160ms,
     "parakeet-eou-160ms",
     "Parakeet EOU 120M (160ms)",
     Family::parakeetEou,
     Repo::parakeetEou160,
     StreamingChunkSize::ms160,
     {},
     {},
     false},
    {Variant::parakeetEou320ms,
     "parakeet-eou-320ms",
     "Parakeet EOU 120M (320ms)",
     Family::parakeetEou,
     Repo::parakeetEou320,
     StreamingChunkSize::ms320,
     {},
     {},
     false},
    {Variant::parakeetEou1280ms,
     "parakeet-eou-1280ms",
     "Parakeet EOU 120M (1280ms)",
     Family::parakeetEou,
     Repo::parakeetEou1280,
     StreamingChunkSize::ms1280,
     {},
     {},
     false},
    {Variant::nemotron2240ms,
     "nemotron-2240ms",
     "Nemotron 0.6B (2240ms)",
     Family::nemotron,
     Repo::nemotronStreaming2240,
     {},
     NemotronChunkSize::ms2240,
     {},
     false},
    {Variant::nemotron1120ms,
     "nemotron-1120ms",
     "Nemotron 0.6B (1120ms)",
     Family::nemotron,
     Repo::nemotronStreaming1120,
     {},
     NemotronChunkSize::ms1120,
     {},
     false},
    {Variant::nemotron560ms,
     "nemotron-560ms",
     "Nemotron 0.6B (560ms)",
     Family::nemotron,
     Repo::nemotronStreaming560,
     {},
     NemotronChunkSize::ms560,
     {},
     false},
    {Variant::parakeetUnified2080ms,
     "parakeet-unified-2080ms",
     "Parakeet Unified 0.6B (2080ms)",
     Family::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     UnifiedFrames{13, 13},
     false},
    {Variant::parakeetUnified1120ms,
     "parakeet-unified-1120ms",
     "Parakeet Unified 0.6B (1120ms)",
     Family::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     UnifiedFrames{7, 7},
     false},
    {Variant::parakeetUnified320ms,
     "parakeet-unified-320ms",
     "Parakeet Unified 0.6B (320ms)",
     Family::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     UnifiedFrames{2, 2},
     false},
    {Variant::parakeetUnified640ms,
     "parakeet-unified-640ms",
     "Parakeet Unified 0.6B (640ms)",
     Family::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     UnifiedFrames{7, 1},
     false},
    {Variant::parakeetUnifiedOffline15s,
     "parakeet-unified-offline-15s",
     "Parakeet Unified 0.6B (offline 15s batch)",
     Family::parakeetUnified,
     Repo::parakeetUnified,
     {},
     {},
     {},
     true},
}};

// Taken from the table's own variant column, so the list of cases cannot drift from the rows.
constexpr auto variantCases = casesOf(variantFacts, &VariantFacts::variant);

constexpr std::array<Family, 3> familyCases = {Family::parakeetEou, Family::nemotron,
                                               Family::parakeetUnified};

const VariantFacts& facts(Variant variant) {
    return variantFacts[static_cast<std::size_t>(variant)];
}

// The published unified layout with the given chunk and look-ahead frames.
UnifiedConfig unifiedLayout(UnifiedFrames frames) {
    return {.leftFrames = 70,
            .chunkFrames = frames.chunk,
            .rightFrames = frames.right,
            .sampleRate = 16000,
            .frameSamples = 1280,
            .melFeatures = 128,
            .decoderLayers = 2,
            .decoderHidden = 640,
            .blankIdx = 1024,
            .maxSymbolsPerFrame = 10};
}

}  // namespace

template <>
std::span<const StreamingModelVariant> allCases<StreamingModelVariant>() {
    return variantCases;
}

template <>
std::span<const StreamingEngineFamily> allCases<StreamingEngineFamily>() {
    return familyCases;
}

// The view points at a string literal in the table and stays valid for the whole run of the
// program.
std::string_view toString(StreamingModelVariant variant) {
    return facts(variant).rawValue;
}

std::string_view toString(StreamingEngineFamily family) {
    // There is no default label, so a compiler can warn when a new family lacks a case. The return
    // after the switch only serves values outside the enum.
    switch (family) {
        case Family::parakeetEou:
            return "parakeet-eou";
        case Family::nemotron:
            return "nemotron";
        case Family::parakeetUnified:
            return "parakeet-unified";
    }
    return "parakeet-eou";
}

std::string_view displayName(StreamingModelVariant variant) {
    return facts(variant).displayName;
}

Repo repo(StreamingModelVariant variant) {
    return facts(variant).repo;
}

StreamingEngineFamily engineFamily(StreamingModelVariant variant) {
    return facts(variant).family;
}

std::optional<UnifiedConfig> unifiedConfig(StreamingModelVariant variant) {
    const auto frames = facts(variant).unifiedFrames;
    // The row stores just the two frame counts that vary; the full layout is built on demand. The
    // offline row has no frames and yields nullopt, although createManager() does give its
    // recognizer a layout.
    return frames ? std::optional(unifiedLayout(*frames)) : std::nullopt;
}

std::optional<StreamingChunkSize> eouChunkSize(StreamingModelVariant variant) {
    return facts(variant).eouChunkSize;
}

std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant) {
    return facts(variant).nemotronChunkSize;
}

std::shared_ptr<StreamingAsrManager> createManager(
    StreamingModelVariant variant,
    const std::optional<platform::ml::MLModelConfiguration>& configuration) {
    // Each recognizer receives a configuration: its own default never applies here.
    const platform::ml::MLModelConfiguration given =
        configuration.value_or(platform::ml::MLModelConfiguration{});
    // The checks below run from the most specific column to the fallback, and the first that
    // applies decides the recognizer.
    const VariantFacts& row = facts(variant);
    if (row.eouChunkSize) {
        return std::make_shared<StreamingEouAsrManager>(given, *row.eouChunkSize, 1280, false);
    }
    if (row.nemotronChunkSize) {
        return std::make_shared<StreamingNemotronAsrManager>(given, *row.nemotronChunkSize);
    }
    // This has to come before the last return: the offline row has no unifiedFrames, and
    // dereferencing the empty optional there would be undefined behaviour. Its layout is spelled
    // out here instead.
    if (row.offline) {
        return std::make_shared<UnifiedAsrManager>(given, unifiedLayout({13, 13}),
                                                   UnifiedEncoderPrecision::int8);
    }
    // Only rows with unifiedFrames may get this far. A new row without a chunk size, frames or the
    // offline flag would break that precondition.
    return std::make_shared<StreamingUnifiedAsrManager>(given, unifiedLayout(*row.unifiedFrames),
                                                        UnifiedEncoderPrecision::int8);
}

}  // namespace sonavex
