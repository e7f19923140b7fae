#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "Platform/ML/MLModelConfiguration.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkSize.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingChunkSize.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h"
#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The ready-made streaming model variants, each with the recognizer that runs it. The raw value
// (such as "parakeet-unified-320ms") is the variant's persisted name. This catalogue sits above
// the streaming families it names, apart from the interface they implement, so that no family
// depends on another through it.
enum class StreamingModelVariant {
    parakeetEou160ms,
    parakeetEou320ms,
    parakeetEou1280ms,
    nemotron2240ms,
    nemotron1120ms,
    nemotron560ms,
    parakeetUnified2080ms,
    parakeetUnified1120ms,
    parakeetUnified320ms,
    parakeetUnified640ms,
    parakeetUnifiedOffline15s,
};

// The model family of a variant. Raw values "parakeet-eou", "nemotron", "parakeet-unified".
enum class StreamingEngineFamily { parakeetEou, nemotron, parakeetUnified };

template <>
std::span<const StreamingModelVariant> allCases<StreamingModelVariant>();
template <>
std::span<const StreamingEngineFamily> allCases<StreamingEngineFamily>();

std::string_view toString(StreamingModelVariant variant);
std::string_view toString(StreamingEngineFamily family);

// Such as "Parakeet EOU 120M (160ms)", "Nemotron 0.6B (2240ms)", "Parakeet Unified 0.6B
// (offline 15s batch)".
std::string_view displayName(StreamingModelVariant variant);
Repo repo(StreamingModelVariant variant);
StreamingEngineFamily engineFamily(StreamingModelVariant variant);
// The layout of the four unified streaming variants: 70 frames of left context, the variant's
// chunk and look-ahead frames, 16 kHz, 1,280 samples a frame, 128 bands, a decoder of 2 × 640,
// blank 1,024 and at most 10 tokens a frame. None for every other variant, the offline one too.
std::optional<UnifiedConfig> unifiedConfig(StreamingModelVariant variant);
// The window size of the three end-of-utterance variants; none for the others.
std::optional<StreamingChunkSize> eouChunkSize(StreamingModelVariant variant);
// The chunk size of the three English streaming variants; none for the others.
std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant);

// A new recognizer for the variant, not yet loaded: its loadModels() must be awaited before
// audio is decoded. Without a configuration, a fresh default one is handed to the recognizer.
// The end-of-utterance variants debounce 1,280 ms without debug features; the unified ones
// (the offline one with the 70 / 13 / 13 layout) run the int8 encoder.
std::shared_ptr<StreamingAsrManager> createManager(
    StreamingModelVariant variant,
    const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt);

}  // namespace sonavex
