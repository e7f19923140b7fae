#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// One exported embedding: a TimedEmbedding without its mask, with the cluster it was given.
struct ExportPayload {
    std::int64_t chunkIndex = 0;
    std::int64_t speakerIndex = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    double startTime = 0;
    double endTime = 0;
    std::vector<float> embedding256;
    std::vector<double> rho128;
    // -1 when the run gave the embedding no cluster.
    std::int64_t cluster = -1;
};

// Writes the run's embeddings to `path` as one compact JSON array, an object per embedding in
// order with the keys "chunkIndex", "speakerIndex", "startFrame", "endFrame", "startTime",
// "endTime", "embedding256", "rho128" and "cluster" (entry i of `assignments`, -1 past its
// end), replacing any file there. A number that is not finite is written as null, so that an
// embedding the clustering left out for holding NaN does not fail a finished run. The
// embeddings tell the speakers' voices apart, so the file is readable by its owner alone
// (0600). Logs
// "Exported <n> embeddings to <path>" at info on `logger`. The file layer's error passes
// through when the file cannot be written.
void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                      const std::vector<int>& assignments, const std::string& path,
                      const AppLogger& logger);

// Reads an export back, every key required, null numbers as NaN. Throws the JSON layer's
// errors for another structure.
std::vector<ExportPayload> readEmbeddingExport(const std::string& path);

}  // namespace sonavex
