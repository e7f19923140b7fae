#pragma once

// A programmatic stand-in for the streaming Sortformer's main model with the model's tensors:
// "chunk" float32 [1, chunk mel frames, 128], "spkcache" and "fifo" float32 [1, frames, 512] and
// their int32 [1] lengths in; speaker probabilities, the chunk's pre-encoder lengths and
// embeddings out. A chunk of L valid mel frames gives ⌈L ÷ 8⌉ pre-encoded frames; embedding
// frame f holds, in every dimension, band 0 of mel frame 8f; the probabilities cover the valid
// cache frames, the valid FIFO frames and the chunk's frames, each frame's four values being its
// index in that list, then 0.25, 0.5 and 0.75. Plain-named outputs declared beside the "_out"
// ones carry the same values negated. Every call records the inputs it saw.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Diarizer/Sortformer/SortformerConfig.h"

namespace testsupport::sortformer {

// One call's inputs, read flat.
struct SortformerCall {
    std::vector<float> chunk;
    std::vector<float> spkcache;
    std::vector<float> fifo;
    std::int64_t chunkLength = 0;
    std::int64_t spkcacheLength = 0;
    std::int64_t fifoLength = 0;
};

class SortformerLog {
  public:
    void record(SortformerCall call);
    std::vector<SortformerCall> calls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<SortformerCall> calls_;
};

struct MainModelOptions {
    // Which output names it declares: the "_out" ones, the plain ones, or both.
    bool outNames = true;
    bool plainNames = false;
    // Leaves the probability output out.
    bool withoutPredictions = false;
    // The "_out" lengths output has no elements.
    bool emptyOutLengths = false;
    platform::ml::MLMultiArrayDataType embeddingType = platform::ml::MLMultiArrayDataType::float32;
    std::map<std::string, std::string> metadata{};
    // Speakers read from the audio instead of the row numbers: see speakerOfMelFrame. A chunk
    // frame's embedding then carries its four probabilities in its first four values, and the
    // cache and FIFO rows read theirs back from there.
    bool speakersFromAudio = false;
    // Reports this chunk length instead of the embedding frames it gives.
    std::optional<std::int64_t> chunkLengthOverride{};
    // Throws at this call (counted from 1 in the model's life), once.
    std::optional<int> failAtCall{};
    std::shared_ptr<SortformerLog> log{};
};

// Tones of these frequencies make speakers 0 to 3 in a model reading speakers from the audio.
inline constexpr float speakerToneHz[4] = {400, 1150, 2500, 5300};

// The speaker of one mel frame: none for silence (no band above −10), else the quarter of the
// 128 bands holding the loudest one.
std::optional<int> speakerOfMelFrame(const float* frame);

platform::ml::ProgrammaticModel scriptedSortformerModel(const sonavex::SortformerConfig& config,
                                                        MainModelOptions options = {});

// The metadata a model exported for the configuration carries.
std::map<std::string, std::string> sortformerMetadata(const sonavex::SortformerConfig& config);

// Writes the model at `path` as a compiled model folder, or with `sourcePackage` as a model
// source package, naming a scripted model registered under a name unique to the path.
void writeSortformerModel(const std::filesystem::path& path,
                          const sonavex::SortformerConfig& config, MainModelOptions options = {},
                          bool sourcePackage = true);

struct OfflineModelOptions {
    // The column each speaker of the audio takes in the n-th window (cycling); none keeps them.
    std::vector<std::vector<int>> speakerOrders{};
    // Output frames it gives per window.
    std::int64_t outputFrames = 384;
    // The "mel_length" of every call, and band 0 of the mel frames it was given.
    std::shared_ptr<std::vector<std::int64_t>> melLengths =
        std::make_shared<std::vector<std::int64_t>>();
};

// The offline model: "mel" float32 [1, 128, 3072] read band-major and "mel_length" int32 [1] in,
// "speaker_preds" [1, outputFrames, 4] out, output frame i of a window answering the speaker of
// its mel frame 8i + 4 (0.95 in that speaker's column, 0.02 elsewhere, zeros past the valid
// frames).
platform::ml::ProgrammaticModel scriptedOfflineSortformerModel(OfflineModelOptions options = {});

// Writes the offline model as a compiled model folder at `path`.
void writeOfflineSortformerModel(const std::filesystem::path& path,
                                 OfflineModelOptions options = {});

}  // namespace testsupport::sortformer
