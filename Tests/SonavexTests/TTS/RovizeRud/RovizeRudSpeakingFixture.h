#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/System/StandardFolders.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "SonavexTestSupport/ScriptedG2PModels.h"
#include "SonavexTestSupport/ScriptedRovizeRudStages.h"
#include "SonavexTests/TTS/RovizeRud/Assets/RovizeRudHubFixture.h"

namespace sonavex::tests {

// The English neural model's stand-in and its vocabulary in the synthesis cache's "kokoro"
// folder: letters a to z are graphemes 4 to 29 and come back as themselves.
inline void writeRovizeRudEnglishG2P(const testsupport::g2p::ScriptedG2POptions& options = {}) {
    const std::filesystem::path kokoro =
        platform::system::homeDirectory() / ".cache/sonavex/Models/kokoro";
    std::string graphemes = R"("<pad>": 0, "<s>": 1, "</s>": 2, "<unk>": 3)";
    std::string phonemes;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string id = std::to_string(letter - 'a' + 4);
        graphemes += ", \"" + std::string(1, letter) + "\": " + id;
        phonemes += std::string(phonemes.empty() ? "" : ", ") + "\"" + id + "\": \"" +
                    std::string(1, letter) + "\"";
    }
    platform::files::createDirectory(kokoro, true);
    platform::files::writeAtomically(
        kokoro / "g2p_vocab.json",
        "{\"grapheme_to_id\": {" + graphemes + "}, \"id_to_phoneme\": {" + phonemes + "}}");
    testsupport::g2p::writeEnglishG2PModels(kokoro, options);
}

// A Kokoro repository on the loopback hub whose stage bundles name the legacy stand-ins, with a
// vocabulary of the symbols the text tests speak and default voices whose every value in a row is
// the row's number, so that each chunk's audio tells its style row. The stand-ins' duration
// model records the ids of every chunk in order, and the tail answers a few samples per chunk,
// scaled by its row.
class RovizeRudSpeakingFixture : public RovizeRudHubFixture {
  protected:
    // Letters, digits, the blank, the boundary marks and a few IPA symbols; "?" is left out.
    static constexpr const char* kSymbols[] = {
        " ", ",", ".", "!", ";", ":", "\u2026", "\u2014", "'", "-", "ə", "ɔ", "ʌ",
        "ð", "ɛ", "ˈ", "ˌ", "ʃ", "ɪ", "ʊ",      "æ",      "ŋ", "T", "ɑ", "ɡ", "ɹ",
        "ʒ", "θ", "ɲ", "ʨ", "ɯ", "ʲ", "\u0303", "β",      "ɣ", "ʁ", "ø", "ɾ"};

    static constexpr std::int64_t kChunkSamples = 4;

    RovizeRudSpeakingFixture() {
        stageOptions.durations = [this](const std::vector<std::int32_t>& ids) {
            chunkIds.push_back(ids);
            if (onChunk) {
                onChunk(chunkIds.size() - 1);
            }
            return std::vector<float>(ids.size(), 1.0f);
        };
        stageOptions.tailSamples = kChunkSamples;
        stages = std::make_unique<testsupport::rovizerud::ScriptedRovizeRudStages>(stageOptions);
        int id = 1;
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            symbols[id++] = std::string(1, letter);
        }
        for (char digit = '0'; digit <= '9'; ++digit) {
            symbols[id++] = std::string(1, digit);
        }
        for (const char* symbol : kSymbols) {
            symbols[id++] = symbol;
        }
        const std::pair<const char*, const char*> packs[] = {
            {"ANE", "af_heart.bin"},
            {"ANE-zh", "voices/zf_001.bin"},
            {"ANE-ja", "voices/jf_alpha.bin"},
        };
        for (const auto& [folder, voice] : packs) {
            publishSpeakingPack(folder, voice);
        }
        // Spanish and French take the English pack's models and voices of their own.
        publish("ANE/ef_dora.bin", rowVoice());
        publish("ANE/ff_siwis.bin", rowVoice());
    }

    void publishSpeakingPack(const std::string& folder, const std::string& voice) {
        publishPack(folder, voice);
        publish(folder + "/" + voice, rowVoice());
        std::string json = "{";
        for (const auto& [id, symbol] : symbols) {
            std::string key = symbol;
            if (key == "\\" || key == "\"") {
                key = "\\" + key;
            }
            json += (json.size() > 1 ? ", \"" : "\"") + key + "\": " + std::to_string(id);
        }
        publish(folder + "/vocab.json", json + "}");
        for (const RovizeRudStage stage : allRovizeRudStages) {
            const std::filesystem::path marker =
                stages->model(stage)->location() / "coremldata.bin";
            publish(folder + "/" + bundleName(stage) + "/coremldata.bin",
                    platform::files::readContents(marker));
        }
    }

    static std::string rowVoice() {
        std::string bytes;
        bytes.reserve(510 * 256 * 4);
        for (int row = 0; row < 510; ++row) {
            for (int column = 0; column < 256; ++column) {
                const float value = static_cast<float>(row);
                char word[4];
                std::memcpy(word, &value, 4);
                bytes.append(word, 4);
            }
        }
        return bytes;
    }

    std::filesystem::path models() const { return work.path() / "models"; }

    RovizeRudManager manager(RovizeRudVariant variant) const {
        return RovizeRudManager(variant, std::nullopt, models(), RovizeRudComputeUnits::aneTailGpu);
    }

    // The phoneme strings the chunks spoke, read back from their ids.
    std::vector<std::string> spokenChunks() const {
        std::vector<std::string> chunks;
        for (const auto& ids : chunkIds) {
            std::string chunk;
            for (std::size_t index = 1; index + 1 < ids.size(); ++index) {
                chunk += symbols.at(ids[index]);
            }
            chunks.push_back(chunk);
        }
        return chunks;
    }

    // The audio the stand-ins speak for one chunk of `scalars` phonemes.
    static std::vector<float> chunkAudio(int scalars) {
        const float scale = static_cast<float>(std::max(scalars - 1, 0));
        std::vector<float> audio(kChunkSamples);
        for (std::size_t index = 0; index < audio.size(); ++index) {
            audio[index] = scale * testsupport::rovizerud::knownWave(static_cast<int>(index));
        }
        return audio;
    }

    // The chunks' audio end to end.
    static std::vector<float> joinedAudio(const std::vector<std::string>& chunks) {
        std::vector<float> joined;
        for (const std::string& chunk : chunks) {
            const auto audio = chunkAudio(static_cast<int>(RovizeRudVocab::phonemeLength(chunk)));
            joined.insert(joined.end(), audio.begin(), audio.end());
        }
        return joined;
    }

    // The same length and, sample by sample, the same audio up to the models' rounding.
    static void expectAudio(const std::vector<float>& actual, const std::vector<float>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t index = 0; index < actual.size(); ++index) {
            ASSERT_NEAR(actual[index], expected[index], 1e-3f) << "sample " << index;
        }
    }

    std::map<std::int32_t, std::string> symbols;
    std::vector<std::vector<std::int32_t>> chunkIds;
    // Called as each chunk runs, with its index.
    std::function<void(std::size_t)> onChunk;
    testsupport::rovizerud::LegacyStageOptions stageOptions;
    std::unique_ptr<testsupport::rovizerud::ScriptedRovizeRudStages> stages;
};

}  // namespace sonavex::tests
