#pragma once

#include <set>
#include <string>
#include <string_view>

// File names of the speaker-embedding model and the diarizers, apart from the end-to-end
// Sortformer and LS-EEND diarizers. A member named like a base name with File (or Path)
// appended is that base name followed by ".mlmodelc".
namespace sonavex::ModelNames {

// The CAM++ speaker-embedding model.
namespace CampPlus {

inline constexpr std::string_view preprocessor = "CamPlusPreprocessor";
inline constexpr std::string_view model = "CamPlusPlus";

inline constexpr std::string_view preprocessorFile = "CamPlusPreprocessor.mlmodelc";
inline constexpr std::string_view modelFile = "CamPlusPlus.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace CampPlus

// The streaming diarizer's segmentation and embedding models.
namespace Diarizer {

inline constexpr std::string_view segmentation = "pyannote_segmentation";
inline constexpr std::string_view embedding = "wespeaker_v2";

inline constexpr std::string_view segmentationFile = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embeddingFile = "wespeaker_v2.mlmodelc";

const std::set<std::string>& requiredModels();

}  // namespace Diarizer

// The offline diarization pipeline, fetched from the diarizer's repository as its "offline"
// variant.
namespace OfflineDiarizer {

inline constexpr std::string_view segmentation = "Segmentation";
inline constexpr std::string_view fbank = "FBank";
inline constexpr std::string_view embedding = "Embedding";
inline constexpr std::string_view pldaRho = "PldaRho";

inline constexpr std::string_view segmentationPath = "Segmentation.mlmodelc";
inline constexpr std::string_view fbankPath = "FBank.mlmodelc";
inline constexpr std::string_view embeddingPath = "Embedding.mlmodelc";
inline constexpr std::string_view pldaRhoPath = "PldaRho.mlmodelc";

inline constexpr std::string_view segmentationFile = segmentationPath;
inline constexpr std::string_view fbankFile = fbankPath;
inline constexpr std::string_view embeddingFile = embeddingPath;
inline constexpr std::string_view pldaRhoFile = pldaRhoPath;

inline constexpr std::string_view pldaParameters = "plda-parameters.json";

const std::set<std::string>& requiredModels();

}  // namespace OfflineDiarizer

// The Nemotron 3 diarizer's weight assets.
namespace Nemotron3 {

inline constexpr std::string_view silenceEmbeddingFile = "learnable_sil_emb.bin";
inline constexpr std::string_view preEncodeProjectionFile = "pre_encode_proj_t.bin";

// The weights the diarizer expects, and the marker file in which it records the version of
// the weights it has, so that older downloads are noticed.
inline constexpr std::string_view weightsVersion = "ga-2026-09-23";
inline constexpr std::string_view weightsVersionFile = ".sonavex-nemotron3-weights";

const std::set<std::string>& requiredAssets();

}  // namespace Nemotron3

}  // namespace sonavex::ModelNames
