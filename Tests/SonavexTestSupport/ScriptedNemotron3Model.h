#pragma once

// Programmatic stand-ins for the Nemotron 3 networks with their exact tensors, for any
// configuration: the monolithic graph ("chunk", "chunk_lengths", "spkcache",
// "spkcache_lengths", "fifo", "fifo_lengths" in; "speaker_preds", "speaker_preds_10ms",
// "chunk_pre_encode_embs" out) and the split graph ("packed", "attn_bias", "output_mask" in;
// the two probability outputs out).
//
// Both work in the space of the side weights written by writeNemotron3SideWeights: an
// encoder frame's embedding is its eight mel frames (1,024 values) times the projection, which
// sums adjacent band pairs, so dimension 64 j + p holds bands 2p and 2p + 1 of mel frame j.
// Every row the model sees (cache, FIFO, packed or chunk) is read back from its embedding: mel
// frame j of the row belongs to the speaker whose eighth of the 64 pairs holds the loudest one
// (silence when no pair reaches −20, as in the silence embedding, whose values are all −1000).
// The row's 10 ms row j gives 0.9 to that speaker and 0.05 to the others (0.02 to all in
// silence); its encoder-frame row is its 10 ms row 0. So every returned 10 ms row carries the
// speaker of the mel frame it stands for.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArrayDataType.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Config.h"

namespace testsupport::nemotron3 {

inline constexpr float speakingProbability = 0.9f;
inline constexpr float otherProbability = 0.05f;
inline constexpr float silenceProbability = 0.02f;
inline constexpr float silenceEmbeddingValue = -1000.0f;

// Every input of one prediction, read flat by name.
struct Nemotron3Call {
    std::map<std::string, std::vector<float>> inputs;
};

class Nemotron3Log {
  public:
    void record(Nemotron3Call call);
    std::vector<Nemotron3Call> calls() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Nemotron3Call> calls_;
};

enum class OutputDeclaration { float32, float16, untyped };

struct Nemotron3ModelOptions {
    // How the probability and embedding outputs are declared and produced: float32 or float16
    // arrays, or float32 arrays declared as multi-arrays of no type.
    OutputDeclaration declaration = OutputDeclaration::float32;
    // The probability outputs hold only the rows the model filled, not packedFrames: no
    // buffer of the full shape fits them.
    bool trimmedRows = false;
    // A monolithic graph that neither declares nor gives "chunk_pre_encode_embs".
    bool withoutEmbeddings = false;
    // While positive, every call from this one on (counted from 1) throws.
    std::shared_ptr<std::atomic<int>> failFromCall = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Nemotron3Log> log = std::make_shared<Nemotron3Log>();
};

// The speaker of one mel frame (128 bands) as the models read it: none for silence.
std::optional<int> speakerOfMelFrame(const float* frame);
// A tone that the models hear as the speaker (0 to 7).
float speakerToneHz(int speaker);
// `segments` × `samplesPerSegment` samples at 16 kHz, segment i a tone of speaker
// speakers[i] (silence for none).
std::vector<float> speakerAudio(const std::vector<std::optional<int>>& speakers,
                                std::int64_t samplesPerSegment);

// The 10 ms row the models give for a mel frame.
std::vector<float> probabilitiesOf(std::optional<int> speaker);

platform::ml::ProgrammaticModel scriptedNemotron3Model(const sonavex::Nemotron3Config& config,
                                                       Nemotron3ModelOptions options = {});

// Writes the configuration's model (a compiled folder, or with `sourcePackage` a model source
// package beside it with the ".mlpackage" extension) into `folder`.
void writeNemotron3Model(const std::filesystem::path& folder,
                         const sonavex::Nemotron3Config& config, Nemotron3ModelOptions options = {},
                         bool sourcePackage = false);
// Writes "learnable_sil_emb.bin" (512 × −1000) and "pre_encode_proj_t.bin" (the pair sums).
void writeNemotron3SideWeights(const std::filesystem::path& folder);
// The bytes of the two side files.
std::string silenceEmbeddingBytes();
std::string projectionBytes();

}  // namespace testsupport::nemotron3
