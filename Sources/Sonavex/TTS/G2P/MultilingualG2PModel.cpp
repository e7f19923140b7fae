/*
 * Turns a word into phoneme characters by way of byte ids: the prompt's bytes go through the
 * encoder once, decode() runs the decoder repeatedly over that one result, and the ids it returns
 * become bytes again and then characters. Both public calls do their work inside executor_, which
 * keeps loading and use of slots_ from overlapping. The models must be in their slot before
 * models() is called, so phonemize() loads first.
 */
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"

#include <algorithm>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/GeneralCategory.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/G2P/G2PEncoderDecoder.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/G2P/GreedyNextId.h"
#include "Sonavex/TTS/G2P/MultilingualG2PError.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;

// Whether a character is made only of blanks and tabs.
bool isBlank(const std::string& character) {
    // Every scalar must be a space or tab, so a space carrying a combining mark is not blank and
    // stays in the result.
    const auto scalars = platform::text::unicodeScalars(character);
    return std::all_of(scalars.begin(), scalars.end(), &platform::text::isSpaceOrTab);
}

}  // namespace

MultilingualG2PModel& MultilingualG2PModel::shared() {
    static MultilingualG2PModel instance;
    return instance;
}

MultilingualG2PModel::MultilingualG2PModel() : logger_("com.sonavex.tts", "MultilingualG2PModel") {}

void MultilingualG2PModel::ensureModelsAvailable() {
    executor_.isolated([&] { loadIfNeeded(); });
}

// Must run inside executor_, as both callers arrange, so that no other call comes between the
// ready test and the filling of the slot.
void MultilingualG2PModel::loadIfNeeded() {
    if (slots_.ready()) {
        return;
    }
    const auto folder = G2PEncoderDecoder::folder();
    // The file description appends the repository's folder name itself, so it takes the parent,
    // while the paths to purge are built from the folder.
    const ModelBundle files = G2PModelFiles::multilingual(folder.parent_path(), logger_);
    std::vector<std::filesystem::path> bundles;
    for (const auto& name : ModelNames::MultilingualG2P::requiredModels()) {
        bundles.push_back(folder / name);
    }
    files.loadWithRecovery(
        ModelBundle::Recovery{.fetchFirst = false, .purgedItems = std::move(bundles)},
        [&](const std::filesystem::path& kokoro) {
            // The slot is filled only after load has returned; a throw leaves it empty, and the
            // next call tries again.
            slots_.keep(
                Slot::models,
                std::make_shared<const G2PEncoderDecoder>(G2PEncoderDecoder::load(
                    kokoro, ModelNames::MultilingualG2P::encoderFile,
                    ModelNames::MultilingualG2P::decoderFile, [](const std::string& message) {
                        throw MultilingualG2PError::modelLoadFailed(message);
                    })));
            logger_.info("Loaded multilingual G2P CoreML models from " + kokoro.string());
        });
}

// Dereferences the slot unchecked, so it may be called only once slots_.ready() holds.
const G2PEncoderDecoder& MultilingualG2PModel::models() const {
    return *slots_.find<const G2PEncoderDecoder>(Slot::models);
}

std::optional<std::vector<std::string>> MultilingualG2PModel::phonemize(
    std::string_view word, MultilingualG2PLanguage language) {
    return executor_.isolated([&]() -> std::optional<std::vector<std::string>> {
        const std::string text = platform::text::repairedUTF8(word);
        try {
            loadIfNeeded();
        } catch (...) {
            if (!platform::system::environmentValue("CI")) {
                // A bare throw passes the original exception on with its type intact.
                throw;
            }
            logger_.warning("Multilingual G2P unavailable in CI, returning nil for word: " + text);
            return std::nullopt;
        }
        if (!slots_.ready()) {
            return std::nullopt;
        }

        const std::string prompt = prefix(language) + text;
        std::vector<std::int32_t> inputIds;
        inputIds.reserve(prompt.size());
        for (const char byte : prompt) {
            // The cast matters where char is signed: byte 0xC3 must give 195 + 3 = 198, not -61 +
            // 3 = -58.
            inputIds.push_back(static_cast<unsigned char>(byte) + byteOffset);
        }
        const auto ids = g2pIdRow(inputIds);
        const auto attentionMask = g2pIdRow(std::vector<std::int32_t>(inputIds.size(), 1));
        std::shared_ptr<platform::ml::MLFeatureProvider> output;
        try {
            output = models().encoder->prediction(platform::ml::MLDictionaryFeatureProvider(
                {{"input_ids", MLFeatureValue::fromMultiArray(ids)},
                 {"attention_mask", MLFeatureValue::fromMultiArray(attentionMask)}}));
        } catch (const std::exception&) {
            throw MultilingualG2PError::encoderPredictionFailed();
        }
        const auto hiddenStates = multiArrayOutput(*output, "last_hidden_state");
        if (!hiddenStates) {
            throw MultilingualG2PError::encoderPredictionFailed();
        }

        std::string bytes;
        for (const std::int32_t id : decode(hiddenStates, attentionMask)) {
            // Reverses the offset: id 100 gives byte 97, "a". Ids 0 to 2 turn negative and ids
            // from 259 up exceed 255, so the test below drops both.
            const std::int32_t byte = id - byteOffset;
            if (byte >= 0 && byte <= 255) {
                bytes.push_back(static_cast<char>(byte));
            }
        }
        // Validity is judged on the whole string because one character may span several ids.
        // Output made only of blanks passes this test and yields an empty vector, not none.
        if (bytes.empty() || !platform::text::isWellFormedUTF8(bytes)) {
            return std::nullopt;
        }
        std::vector<std::string> characters;
        for (auto& character : platform::text::graphemeClusters(bytes)) {
            if (!isBlank(character)) {
                characters.push_back(std::move(character));
            }
        }
        return characters;
    });
}

std::vector<std::int32_t> MultilingualG2PModel::decode(
    const std::shared_ptr<MLMultiArray>& encoderHiddenStates,
    const std::shared_ptr<MLMultiArray>& attentionMask) const {
    // Holding the start id from the outset keeps the last position, size - 1, valid on the first
    // step.
    std::vector<std::int32_t> decoderInput{padTokenId};
    for (int step = 0; step < maxDecodeSteps; ++step) {
        // Step k, counted from 0, sends k + 1 ids, so the decoder never gets more than 128; the
        // encoder's states and mask stay the same throughout.
        const platform::ml::MLDictionaryFeatureProvider input({
            {"decoder_input_ids", MLFeatureValue::fromMultiArray(g2pIdRow(decoderInput))},
            {"encoder_hidden_states", MLFeatureValue::fromMultiArray(encoderHiddenStates)},
            {"encoder_attention_mask", MLFeatureValue::fromMultiArray(attentionMask)},
        });
        std::shared_ptr<platform::ml::MLFeatureProvider> output;
        try {
            output = models().decoder->prediction(input);
        } catch (const std::exception&) {
            throw MultilingualG2PError::decoderPredictionFailed();
        }
        const auto logits = multiArrayOutput(*output, "logits");
        // The row of the last id scores the one that follows: with three ids so far, row 2 is
        // read. Missing logits and an unusable shape both end in the same error.
        const auto next =
            logits ? greedyNextId(*logits, static_cast<std::int64_t>(decoderInput.size()) - 1)
                   : std::nullopt;
        if (!next) {
            throw MultilingualG2PError::decoderPredictionFailed();
        }
        // Leaving before the append keeps the end id out of the result. Running out of steps is no
        // error: the ids gathered so far are returned.
        if (*next == eosTokenId) {
            break;
        }
        decoderInput.push_back(*next);
    }
    // The generated ids, without the start id.
    return {decoderInput.begin() + 1, decoderInput.end()};
}

}  // namespace sonavex
