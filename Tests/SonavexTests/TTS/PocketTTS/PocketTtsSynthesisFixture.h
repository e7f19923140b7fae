#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsModelStore.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsAudioFrame.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextChunker.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "SonavexTestSupport/PocketTtsCacheStandIns.h"
#include "SonavexTests/TTS/PocketTTS/PocketTtsHubFixture.h"

namespace sonavex::tests {

// An English pack on the loopback hub whose models are the synthesis stand-ins: frames carry
// the latent in their first 32 samples and the Mimi decoder's step count in the rest, the
// latent being the step's sequence plus the seeded noise.
class PocketTtsSynthesisFixture : public PocketTtsHubFixture {
  protected:
    PocketTtsSynthesisFixture() {
        testsupport::pocket::writePack(servedRepository(), PocketTtsLanguage::english,
                                       {.strayFiles = false});
    }

    // Call once, before loadedStore.
    testsupport::pocket::SynthesisStandIns installStandIns(
        testsupport::pocket::SynthesisStandInOptions options = {}) {
        return testsupport::pocket::installSynthesisStandIns(
            servedRepository() / repoSubdirectory(PocketTtsLanguage::english), 6,
            std::move(options));
    }

    // The GPU placement's step model takes the unified cache, the Neural Engine's the split one.
    std::unique_ptr<PocketTtsModelStore> loadedStore(
        PocketTtsModelPlacement placement = PocketTtsModelPlacement::ane) {
        auto store = std::make_unique<PocketTtsModelStore>(PocketTtsLanguage::english, base.path(),
                                                           PocketTtsPrecision::fp16, placement);
        store->loadIfNeeded();
        return store;
    }

    struct Collected {
        std::vector<PocketTtsSynthesizer::AudioFrame> frames;
        std::optional<PocketTTSError> failure;
    };
    static Collected collected(PocketTtsSynthesizer::FrameStream stream) {
        Collected result;
        try {
            while (auto frame = stream.next()) {
                result.frames.push_back(std::move(*frame));
            }
        } catch (const PocketTTSError& error) {
            result.failure = error;
        }
        return result;
    }

    static std::vector<PocketTtsSynthesizer::TextChunk> chunksOf(PocketTtsModelStore& store,
                                                                 const std::string& text,
                                                                 std::int64_t maxTokens,
                                                                 std::int64_t voicePosition) {
        return PocketTtsSynthesizer::chunkTextWithMetadata(
            text, store.constants()->tokenizer, maxTokens, std::min<std::int64_t>(maxTokens, 50),
            voicePosition, PocketTtsLanguage::english);
    }

    // Text tokens a chunk conditions on.
    static std::int64_t tokensOf(PocketTtsModelStore& store,
                                 const PocketTtsSynthesizer::TextChunk& chunk) {
        const auto normalized = PocketTtsSynthesizer::normalizeText(chunk.text, chunk.isMidSentence,
                                                                    PocketTtsLanguage::english);
        return static_cast<std::int64_t>(
            store.constants()->tokenizer.encode(normalized.text).size());
    }

    // A voice of `frames` prompt frames and no snapshot.
    static PocketTtsVoiceData promptVoice(std::int64_t frames) {
        return {std::vector<float>(static_cast<std::size_t>(frames) * 1024, 0.25F), frames,
                std::nullopt};
    }

    // The latents a stream of `frames` frames decodes from `seed`: every chunk starts from the
    // BOS embedding (0 … 31 in the written pack) and each frame adds its noise to the previous
    // latent; the noise generator runs on across chunks.
    static std::vector<PocketTtsSynthesizer::Latent> expectedLatents(
        std::uint64_t seed, float temperature, const std::vector<std::int64_t>& framesPerChunk) {
        SeededRNG rng(seed);
        std::vector<PocketTtsSynthesizer::Latent> latents;
        for (const std::int64_t frames : framesPerChunk) {
            PocketTtsSynthesizer::Latent sequence{};
            for (std::size_t i = 0; i < sequence.size(); ++i) {
                sequence[i] = static_cast<float>(i);
            }
            for (std::int64_t frame = 0; frame < frames; ++frame) {
                const auto noise = PocketTtsSynthesizer::flowNoise(rng, temperature);
                for (std::size_t i = 0; i < sequence.size(); ++i) {
                    sequence[i] = static_cast<float>(static_cast<double>(noise[i]) +
                                                     static_cast<double>(sequence[i]));
                }
                latents.push_back(sequence);
            }
        }
        return latents;
    }
};

}  // namespace sonavex::tests
