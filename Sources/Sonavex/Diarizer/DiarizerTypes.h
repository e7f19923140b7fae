#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/UUID.h"
#include "Sonavex/Diarizer/PipelineTimings.h"

namespace sonavex {

// One speaker turn, in seconds from the start of the diarized audio plus the caller's offset.
struct TimedSpeakerSegment {
    // Fresh at every construction; copies keep it.
    platform::system::UUID id = platform::system::UUID::random();
    // On the streaming path, the id of the database speaker the turn was assigned to.
    std::string speakerId;
    // The embedding of the turn's chunk-local speaker, as the model produced it.
    std::vector<float> embedding;
    float startTimeSeconds = 0;
    float endTimeSeconds = 0;
    float qualityScore = 0;

    TimedSpeakerSegment() = default;
    TimedSpeakerSegment(std::string speakerId, std::vector<float> embedding, float startTimeSeconds,
                        float endTimeSeconds, float qualityScore);

    float durationSeconds() const { return endTimeSeconds - startTimeSeconds; }
};

// One embedding of one chunk-local speaker, for export and analysis.
struct ChunkEmbedding {
    std::string speakerId;
    std::int64_t chunkIndex = 0;
    std::int64_t speakerIndex = 0;
    double startTimeSeconds = 0;
    double endTimeSeconds = 0;
    std::vector<float> embedding256;
    // Its 128-value projection used by the offline clustering.
    std::vector<double> rho128;
};

// The result of either diarizer.
struct DiarizationResult {
    // The turns in the order the producer emits them.
    std::vector<TimedSpeakerSegment> segments;
    // Speaker id to embedding after the run, when the producer fills it.
    std::optional<std::map<std::string, std::vector<float>>> speakerDatabase;
    std::optional<std::vector<ChunkEmbedding>> chunkEmbeddings;
    std::optional<PipelineTimings> timings;
};

// Where a segmentation and an embedding model are.
struct ModelPaths {
    std::filesystem::path segmentationPath;
    std::filesystem::path embeddingPath;
};

// Whether an audio buffer is usable for diarization.
struct AudioValidationResult {
    bool isValid = false;
    float durationSeconds = 0;
    // Human-readable problems in the order found.
    std::vector<std::string> issues;
};

}  // namespace sonavex
