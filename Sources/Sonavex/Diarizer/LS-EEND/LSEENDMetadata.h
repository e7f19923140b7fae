#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sonavex {

// The geometry of one LS-EEND model, read from the JSON text its file carries under the
// metadata entry "config". Every field is required. Keys may be written in snake case
// ("frame_duration_seconds") or as the field names; encoding writes the field names.
struct LSEENDMetadata {
    // Output frames per model call: rows of the probability output, length of the mask.
    std::int64_t chunkSize = 0;
    // Seconds per output frame; the timeline's frame duration.
    float frameDurationSeconds = 0;
    // Speaker columns of the probability output; the timeline's slot count.
    std::int64_t maxSpeakers = 0;
    // Hz; audio is resampled to it.
    std::int64_t sampleRate = 0;
    // Speaker dimension of the decoder's key-value state.
    std::int64_t maxNspks = 0;
    // Samples between mel frames, and per analysis window.
    std::int64_t hopLength = 0;
    std::int64_t winLength = 0;
    std::int64_t nMels = 0;
    // Mel frames of context on each side of a chunk.
    std::int64_t contextSize = 0;
    // Mel frames per output frame.
    std::int64_t subsampling = 0;
    // Output frames the model's convolution lags behind: the first ones of a stream carry no
    // audio.
    std::int64_t convDelay = 0;
    std::int64_t nUnits = 0;
    std::int64_t nHeads = 0;
    std::int64_t encNLayers = 0;
    std::int64_t decNLayers = 0;
    std::int64_t convKernelSize = 0;

    // Decodes the JSON text. Throws LSEENDError::initializationFailed naming `config` when the
    // text is not UTF-8 or not JSON, and the JSON library's error, naming the key, when a key
    // is missing or holds a value of the wrong type.
    static LSEENDMetadata decode(std::string_view json);
    // The sixteen fields under their field names.
    std::string encode() const;

    // Throws LSEENDError::initializationFailed naming the key when the values cannot describe
    // a model: a count below 1 that is divided by or allocated, a negative delay or context, a
    // frame duration that is not positive and finite, a hop longer than the transform, a mel
    // window shorter than the chunk it carries (subsampling beyond 2 × context_size + 1 mel
    // frames), more speakers than the decoder follows (max_nspks), a decoder that follows
    // more than maximumDecoderSpeakers, or arrays too large to address or absurdly large.
    // Nothing in the engine allocates for a geometry before this passes.
    void validate() const;

    // The most speakers a decoder state is made for. A diarization network follows a handful
    // of speakers; a file claiming more is broken or hostile, and each claimed speaker costs a
    // whole decoder state (dec_n_layers × n_heads × head_dim² floats) before any audio, which a
    // model that declares no tensor shapes would otherwise only reveal at its first call.
    static constexpr std::int64_t maximumDecoderSpeakers = 64;

    // Mel frames in one model input: the chunk and its context on both sides.
    std::int64_t melFrames() const { return (chunkSize - 1) * subsampling + 2 * contextSize + 1; }
    // The smallest power of two not below the window length.
    std::int64_t nFFT() const;
    std::int64_t headDim() const { return nUnits / nHeads; }

    bool operator==(const LSEENDMetadata&) const = default;
};

}  // namespace sonavex
