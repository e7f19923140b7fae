#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavex {

// The geometry and settings of a Nemotron 3 diarization model (8 speakers, 10 ms output).
// Counts are in encoder frames of `subsamplingFactor` mel frames (80 ms) unless said otherwise.
// A default-constructed value has no geometry and no model file: use a preset or make().
// Nothing is checked on assignment; validate() is run where a bundle or a diarizer is built.
struct Nemotron3Config {
    // Fixed by the network and its front end.
    static constexpr int numSpeakers = 8;
    static constexpr int preEncoderDims = 512;
    static constexpr int subsamplingFactor = 8;
    static constexpr int melFeatures = 128;
    static constexpr int sampleRate = 16000;
    // Output frames per encoder frame in the 10 ms predictions.
    static constexpr int upsampleFactor = 8;
    // Marks an unfilled slot while the speaker cache is compressed.
    static constexpr int maxIndex = 99999;

    // Core frames per chunk, and the context frames before and after the core.
    int chunkLen = 0;
    int chunkLeftContext = 0;
    int chunkRightContext = 0;
    // FIFO and speaker-cache capacities.
    int fifoLen = 0;
    int spkcacheLen = 0;
    // The fewest frames moved from the FIFO to the speaker cache at once.
    int spkcacheUpdatePeriod = 0;
    // Not read: the silence slots hold the model's learned silence embedding.
    float silenceThreshold = 0.2f;
    // Floor of p and 1 − p before the logarithms of the cache-compression scores.
    float predScoreThreshold = 0.25f;
    // Score bonus of the frames that have just entered the cache (only when above 0).
    float scoresBoostLatest = 0.05f;
    // Shares of each speaker's cache slots given the strong and the weak boost, and the share
    // of positive-scoring frames from which a speaker's non-positive scores are dropped.
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;
    // Silence slots reserved per speaker in a compressed cache.
    int spkcacheSilFramesPerSpk = 1;
    // Not read.
    bool debugMode = false;
    // The compiled model to load, e.g. "Nemotron3Diarizer_offline.mlmodelc".
    std::string modelFileName;
    // True: the split graph (pre-encode projection outside the model, packed input).
    bool splitGraph = false;

    static Nemotron3Config make(int chunkLen, int chunkLeftContext, int chunkRightContext,
                                int fifoLen, int spkcacheLen, int spkcacheUpdatePeriod,
                                std::string modelFileName, bool splitGraph);

    // The published models' geometries, each built once.
    static Nemotron3Config offline();
    static Nemotron3Config low();
    static Nemotron3Config veryLow();
    static Nemotron3Config ultraLow();
    static Nemotron3Config fast();
    static Nemotron3Config efficient();
    static Nemotron3Config fast24();
    static Nemotron3Config fast32();
    static Nemotron3Config fast128();

    // A preset by its exact, case-sensitive name ("offline", "low", "verylow", "ultra", "fast",
    // "fast24", "fast32", "fast128", "efficient", "fast32-split", "fast32-split-w8a8",
    // "c128-split", "c128-split-w8a8", "c192-split", "c256-split"). Each trailing "-int8"
    // names the same preset with every ".mlmodelc" of its file name turned into
    // "_int8.mlmodelc". None for any other name.
    static std::optional<Nemotron3Config> preset(std::string_view name);

    // Encoder frames of a whole chunk (core and both contexts), and its mel frames.
    std::int64_t chunkEncFrames() const;
    std::int64_t chunkMelFrames() const;
    // Rows of the network's packed sequence: cache, FIFO and a whole chunk.
    std::int64_t packedFrames() const;
    // The repository folder holding the model: "split" or "monolithic/v2".
    std::string hubSubdirectory() const;
    // Seconds per output frame: 0.01.
    float outputFrameSeconds() const { return 0.01f; }
    // Seconds of audio per chunk core, and from a core's start until its right context ends.
    double chunkSeconds() const;
    double latencySeconds() const;

    // Throws Nemotron3Error::invalidState naming the first setting out of the range the
    // buffers, the state update and the cache compression rely on: a core below one frame, a
    // negative count, a rate or threshold that is not finite, or buffers so long that cache
    // positions would reach maxIndex.
    void validate() const;

    bool operator==(const Nemotron3Config&) const = default;
};

// The short names the family's sources write tensor shapes with, brought into a source's scope
// with `using namespace Nemotron3Shapes;`: S speakers, D the pre-encoder embedding width, U output
// frames per encoder frame.
namespace Nemotron3Shapes {
inline constexpr std::int64_t S = Nemotron3Config::numSpeakers;
inline constexpr std::int64_t D = Nemotron3Config::preEncoderDims;
inline constexpr std::int64_t U = Nemotron3Config::upsampleFactor;
inline constexpr std::int64_t subsampling = Nemotron3Config::subsamplingFactor;
inline constexpr std::int64_t bands = Nemotron3Config::melFeatures;
}  // namespace Nemotron3Shapes

}  // namespace sonavex
