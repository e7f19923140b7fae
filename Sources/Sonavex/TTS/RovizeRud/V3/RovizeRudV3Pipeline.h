#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Platform/ML/MLMultiArray.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3ModelSet.h"
#include "Sonavex/TTS/RovizeRud/V3/RovizeRudV3NativeSource.h"

namespace sonavex {

// The v3 Kokoro generation: one chunk of token ids, a 256-value style row (timbre half first)
// and a speed factor become 24 kHz samples, exactly 600 per acoustic frame. The text encoder
// and the acoustic decoder are fixed-length models chosen by the smallest bucket that fits;
// past the largest bucket the flexible base models take their place. The decoder's source
// generator takes its harmonic excitation from `RovizeRudV3NativeSource`.
//
// Runs are serialised by the pipeline's own lock, taken after the arguments are checked and
// released on every path; a failed run leaves the pipeline usable. Cancellation of the calling
// task is looked at before every model call.
class RovizeRudV3Pipeline {
  public:
    struct Result {
        std::vector<float> samples;
        int acousticFrames = 0;
        std::vector<std::int32_t> predictedDurations;
        // Milliseconds of each model call by model key, and of the CPU source ("NativeSource").
        std::map<std::string, double> stageMilliseconds;
        // Whether the bucketed decoder and source generator made the audio.
        bool usedFastVocoder = false;
    };

    // Reads "native-source.json" from the fast folder, then opens every model
    // (RovizeRudV3ModelSet::open); any failure passes on and nothing is kept.
    RovizeRudV3Pipeline(const std::filesystem::path& baseDirectory,
                        const std::filesystem::path& fastDirectory,
                        const std::filesystem::path& decoderDirectory);

    // Throws RovizeRudV3Error invalidInput("Expected 2...512 valid tokens, finite 256-value
    // style and positive speed") before taking the lock unless there are 2 to 512 ids, each
    // below 178 (read unsigned), 256 finite style values and a speed within [2^-24, 65504].
    // During the run: invalidInput("Invalid predicted durations") for a duration not finite or
    // outside 0...2000; invalidInput("Audio exceeds 2000-frame limit") for a frame total
    // outside 2...2000; invalidInput for outputs of the wrong count or type, naming the output
    // and the counts; missingOutput with an absent output's name; missingModel with a key that
    // is not loaded; invalidInput("Invalid audio output") unless there are exactly 600 finite
    // samples per frame. Model and cancellation errors pass on unchanged.
    Result synthesize(std::span<const std::int32_t> inputIds, std::span<const float> style,
                      float speed);

    const RovizeRudV3ModelSet& models() const { return models_; }

    // The array with its last (time) dimension cut or zero-extended to `length`; the array must
    // be float16 of rank 2 or 3 with a first dimension of 1 and `length` at least 1, else
    // RovizeRudV3Error invalidInput("Invalid resize shape").
    static std::shared_ptr<platform::ml::MLMultiArray> resizeTime(
        const platform::ml::MLMultiArray& array, std::int64_t length);

  private:
    Result run(std::span<const std::int32_t> inputIds, std::span<const float> style, float speed);

    RovizeRudV3NativeSource source_;
    // The source's buffers, kept from run to run; runs hold the lock, so one is enough.
    RovizeRudV3NativeSource::Workspace sourceWorkspace_;
    RovizeRudV3ModelSet models_;
    std::mutex lock_;
};

}  // namespace sonavex
