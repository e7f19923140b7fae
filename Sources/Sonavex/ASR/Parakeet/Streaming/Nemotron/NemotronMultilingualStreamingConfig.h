#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sonavex {

// One multilingual streaming transducer model set: its audio and feature geometry, chunk
// length, vocabulary and blank, encoder and decoder widths, the shapes of the encoder's two
// streaming caches, and the prompt table that tells the encoder which language to expect. A
// default-constructed value is the 1,120 ms model's, used before any models are loaded;
// "metadata.json" beside each model folder describes its own set.
//
// Values are taken as the file gives them; validateForStreaming() is what a loader asks before
// it builds caches and chunk loops from them.
struct NemotronMultilingualStreamingConfig {
    std::int64_t sampleRate = 16000;
    // Mel bands per frame.
    std::int64_t melFeatures = 128;
    // New mel frames per chunk, one per 160 samples.
    std::int64_t chunkMelFrames = 112;
    // The chunk length that names the model folder.
    std::int64_t chunkMs = 1120;
    // Mel frames of the previous chunk carried into the next.
    std::int64_t preEncodeCache = 9;
    // Mel frames of one encoder input.
    std::int64_t totalMelFrames = 121;
    // Ordinary tokens.
    std::int64_t vocabSize = 13087;
    // The blank, which is also the decoder's start token.
    std::int64_t blankIdx = 13087;
    std::int64_t encoderDim = 1024;
    // The prediction network's recurrent state is [decoderLayers, 1, decoderHidden].
    std::int64_t decoderHidden = 640;
    std::int64_t decoderLayers = 2;
    std::vector<std::int64_t> cacheChannelShape = {1, 24, 56, 1024};
    std::vector<std::int64_t> cacheTimeShape = {1, 24, 1024, 8};
    std::int64_t numPrompts = 128;
    // The prompt used when no language is chosen.
    std::int64_t defaultPromptId = 101;
    // Language key (such as "en-US", or "auto") to prompt id.
    std::map<std::string, std::int64_t> promptDictionary = {{"auto", 101}};
    // Vocabulary ids of the language-tag tokens the model emits.
    std::set<std::int64_t> langTagTokenIds{};

    // Samples of one chunk: chunkMelFrames × 160.
    std::int64_t chunkSamples() const { return chunkMelFrames * 160; }

    // Reads "metadata.json". Keys are read in an order where later fallbacks use earlier
    // values: a missing "chunk_ms" is chunk_mel_frames × 10, a missing "total_mel_frames"
    // chunk_mel_frames + 9 (both held to the 64-bit range), a missing "blank_idx" the
    // "vocab_size" given. A value counts only
    // when it is wholly of the field's kind (a JSON number with an exact integer value; an
    // array or object of nothing but such numbers); anything else takes the default, so one
    // bad prompt value replaces the whole table. Read and parse errors pass through; a top
    // level that is not an object is ASRError processingFailed "Invalid multilingual
    // metadata.json format".
    static NemotronMultilingualStreamingConfig fromMetadata(const std::filesystem::path& file);

    // The prompt id of a language code: the code as given, then with "_" as "-", then as
    // language-REGION (first piece lower-cased, the rest upper-cased), then the first piece
    // lower-cased alone; defaultPromptId when none of these is a key, or for no code at all.
    std::int64_t promptId(const std::optional<std::string_view>& language) const;

    // Throws ASRError processingFailed naming the field for values no stream can run on: a
    // chunk, mel bands, decoder layers or width below 1, total mel frames below the pre-encode
    // cache, cache dimensions below 1 or a cache too large to allocate, and a blank or
    // prompt id or tag id beyond 32 bits.
    void validateForStreaming() const;

    bool operator==(const NemotronMultilingualStreamingConfig&) const = default;
};

}  // namespace sonavex
