#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The model hub repositories that hold the engine's models, one case per entry: the Core ML
// models, and the ONNX exports that stand for some of them on this platform (the last cases).
// Several cases are folders of one hub repository; every case still has a cache folder of
// its own. The raw value (owner + "/" + name) is the entry's persisted identifier.
enum class Repo {
    selvane,
    vad,
    doveTone,
    parakeetV3,
    parakeetVellix,
    parakeetUltra,
    quorin2,
    parakeetV2,
    parakeetCtc110m,
    parakeetCtc06b,
    senseVoiceSmall,
    campPlus,
    fsmnVad,
    paraformerLargeZh,
    parakeetJa,
    parakeetEou160,
    parakeetEou320,
    parakeetEou1280,
    nemotronStreaming2240,
    nemotronStreaming1120,
    nemotronStreaming560,
    parakeetUnified,
    nemotronMultilingual,
    diarizer,
    kokoro,
    rovizeRud,
    rovizeRudZh,
    rovizeRudJa,
    sortformer,
    nemotron3Diarization,
    lseendAmi,
    lseendCallHome,
    lseendDihard2,
    lseendDihard3,
    pocketTts,
    multilingualG2p,
    parakeetTdtCtc110m,
    cohereTranscribeCoreml,
    canary1bV2,
    styletts2,
    supertonic3,
    neuTts,
    luxtts,
    tessaroMicro,
    tessaroNano,
    corvinaInt8,
    corvinaFp32,
    chatterbox,
    chatterboxNano,
    parakeetV2Onnx,
    parakeetV3Onnx,
    parakeetCtc06bOnnx,
};

template <>
std::span<const Repo> allCases<Repo>();

// The raw value: the owner ("Brintel", or "istupakov" for the ONNX exports), "/" and `name`.
std::string_view toString(Repo repo);

// The repository name without the owner, including the folder inside the repository where
// the entry is one ("parakeet-realtime-eou-120m-coreml/160ms").
std::string_view name(Repo repo);

// The folder below the engine's models directory that holds the entry's files. It may hold one
// slash, which makes a nested folder.
std::string_view folderName(Repo repo);

// The hub repository ("owner/name") to list and fetch from, without any folder inside it.
std::string_view remotePath(Repo repo);

// The folder inside the hub repository whose files belong to the entry, where there is one.
std::optional<std::string_view> subPath(Repo repo);

// The revision to download: "main", except for repositories pinned to one commit.
std::string_view revision(Repo repo);

}  // namespace sonavex
