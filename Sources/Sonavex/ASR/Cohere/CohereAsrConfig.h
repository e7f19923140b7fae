#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Sonavex/ModelNames/EnumCases.h"

namespace sonavex {

// The Cohere recognizer's fixed numbers: audio limits, model dimensions, the front end's
// settings, the decoder vocabulary's special tokens and the 14 languages with their prompts.
struct CohereAsrConfig {
    CohereAsrConfig() = delete;

    static constexpr int sampleRate = 16000;
    // The longest audio one encoder pass takes.
    static constexpr float maxAudioSeconds = 35.0f;
    static constexpr std::int64_t maxSamples = 560000;
    // Long audio runs in windows of 35 s started every 30 s, sharing 5 s.
    static constexpr float chunkOverlapSeconds = 5.0f;
    static constexpr float chunkHopSeconds = 30.0f;
    static constexpr int vocabSize = 16384;
    static constexpr int encoderHiddenSize = 1280;
    static constexpr int decoderHiddenSize = 1024;
    static constexpr int numEncoderLayers = 48;
    // Decoder layers, each with a key cache and a value cache of [1, heads, maxSeqLen, headDim].
    static constexpr int numDecoderLayers = 8;
    static constexpr int numDecoderHeads = 8;
    static constexpr int headDim = 128;
    // Decoder positions: at most this many tokens, prompt included, in one decode.
    static constexpr int maxSeqLen = 108;
    static constexpr int numMelBins = 128;

    // The front-end settings of the Cohere models.
    struct MelSpec {
        MelSpec() = delete;
        static constexpr int nFFT = 512;
        static constexpr int hopLength = 160;
        static constexpr int nMels = 128;
        static constexpr float fMin = 0.0f;
        static constexpr float fMax = 8000.0f;
        static constexpr float preemphasis = 0.97f;
    };

    // Token ids of the decoder vocabulary.
    struct SpecialTokens {
        SpecialTokens() = delete;
        static constexpr int unkToken = 0;
        static constexpr int noSpeechToken = 1;
        static constexpr int padToken = 2;
        // The decoder stops when it chooses this id.
        static constexpr int eosToken = 3;
        static constexpr int startToken = 4;
        static constexpr int pnc = 5;
        static constexpr int startOfContext = 7;
        static constexpr int noitn = 9;
        static constexpr int notimestamp = 11;
        static constexpr int nodiarize = 13;
        static constexpr int emoUndefined = 16;
        // The first token of every prompt.
        static constexpr int wordBoundary = 13764;
    };

    // The languages, with raw values "en", "fr", "de", "es", "it", "pt", "nl", "pl", "el",
    // "ar", "ja", "zh", "vi" and "ko".
    enum class Language {
        english,
        french,
        german,
        spanish,
        italian,
        portuguese,
        dutch,
        polish,
        greek,
        arabic,
        japanese,
        chinese,
        vietnamese,
        korean,
    };
};

template <>
std::span<const CohereAsrConfig::Language> allCases<CohereAsrConfig::Language>();

std::string_view toString(CohereAsrConfig::Language language);
std::string_view englishName(CohereAsrConfig::Language language);
// The id of the language's tag in the decoder vocabulary.
int tokenId(CohereAsrConfig::Language language);
// The decoder prompt, ten ids: word boundary, start of context, start of transcript, emotion
// undefined, the language's tag twice, punctuation on, no inverse text normalisation, no
// timestamps, no diarisation.
std::vector<int> promptSequence(CohereAsrConfig::Language language);

}  // namespace sonavex
