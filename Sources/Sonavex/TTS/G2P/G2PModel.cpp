/*
 * Spells a word as phonemes by encoding its characters once and then letting the decoder pick one
 * id after another until the end id or the step limit. The public calls enter through the
 * executor, which guards the slots holding the vocabulary and the model pair. Loading has to come
 * first, because the accessors dereference those slots directly. From there the word becomes ids,
 * the ids hidden states, the hidden states a sequence of output ids, and that sequence phoneme
 * strings, with special and unmapped ids left out.
 */
#include "Sonavex/TTS/G2P/G2PModel.h"

#include <algorithm>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/System/Environment.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/ModelNames/ModelNamesSynthesisFrontEnd.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/G2P/G2PEncoderDecoder.h"
#include "Sonavex/TTS/G2P/G2PModelError.h"
#include "Sonavex/TTS/G2P/G2PModelFiles.h"
#include "Sonavex/TTS/G2P/GreedyNextId.h"

namespace sonavex {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// Positions 2, 3, ..., n + 1.
std::shared_ptr<MLMultiArray> positionArray(std::int64_t length) {
    auto array = MLMultiArray::make({1, length}, MLMultiArrayDataType::int32);
    std::int32_t* positions = array->data<std::int32_t>();
    for (std::int64_t j = 0; j < length; ++j) {
        positions[j] = static_cast<std::int32_t>(j + 2);
    }
    return array;
}

// -10000 where a position would see a later one, 0 elsewhere.
std::shared_ptr<MLMultiArray> causalMask(std::int64_t length) {
    auto array = MLMultiArray::make({1, length, length}, MLMultiArrayDataType::float32);
    float* mask = array->data<float>();
    for (std::int64_t j = 0; j < length; ++j) {
        // Row j is filled from column j + 1 to its end. For length 3, row 0 fills cells 1 and 2,
        // row 1 fills cell 5, and row 2 has an empty range, so the last position sees the whole
        // prefix.
        std::fill(mask + j * length + j + 1, mask + (j + 1) * length, -10000.0f);
    }
    return array;
}

}  // namespace

G2PModel& G2PModel::shared() {
    // A local static is built once even when several threads make the first call together.
    static G2PModel instance;
    return instance;
}

G2PModel::G2PModel() : logger_("com.sonavex.tts", "G2PModel") {}

void G2PModel::ensureModelsAvailable() {
    executor_.isolated([&] { loadIfNeeded(); });
}

// Touches the slots without taking the executor itself, so callers must already be inside
// `isolated`, as both public methods are.
void G2PModel::loadIfNeeded() {
    if (slots_.ready()) {
        return;
    }
    const auto folder = G2PEncoderDecoder::folder();
    const ModelBundle files = G2PModelFiles::english(folder.parent_path(), {}, {}, logger_);
    std::vector<std::filesystem::path> items;
    // Recovery deletes by full path, so each required name is joined to the folder before the list
    // is handed over.
    for (const auto& name : files.requiredFiles()) {
        items.push_back(folder / name);
    }
    files.loadWithRecovery(
        ModelBundle::Recovery{.fetchFirst = false, .purgedItems = std::move(items)},
        [&](const std::filesystem::path& kokoro) {
            const auto vocabularyFile = kokoro / ModelNames::G2P::vocabularyFile;
            if (!platform::files::fileExists(vocabularyFile)) {
                throw G2PModelError::vocabLoadFailed(std::string(ModelNames::G2P::vocabularyFile) +
                                                     " not found at " + vocabularyFile.string());
            }
            // Kept before the models load: the log line below reads it back through
            // `vocabulary()`, and a throw from the model load leaves it in its slot. A repeated
            // load runs this whole function again and stores a fresh vocabulary.
            slots_.keep(Slot::vocabulary, std::make_shared<const G2PVocabulary>(readG2PVocabulary(
                                              platform::files::readContents(vocabularyFile))));
            logger_.info("Loaded G2P vocab (" + std::to_string(vocabulary().graphemeToId.size()) +
                         " graphemes, " + std::to_string(vocabulary().idToPhoneme.size()) +
                         " phonemes)");

            slots_.keep(Slot::models,
                        std::make_shared<const G2PEncoderDecoder>(G2PEncoderDecoder::load(
                            kokoro, ModelNames::G2P::encoderFile, ModelNames::G2P::decoderFile,
                            [](const std::string& message) {
                                throw G2PModelError::modelLoadFailed(message);
                            })));
            logger_.info("Loaded G2P CoreML models");
        });
}

// Needs a filled slot, since the pointer is dereferenced without a check; the methods that use it
// run after `loadIfNeeded` has succeeded.
const G2PVocabulary& G2PModel::vocabulary() const {
    return *slots_.find<const G2PVocabulary>(Slot::vocabulary);
}

const G2PEncoderDecoder& G2PModel::models() const {
    return *slots_.find<const G2PEncoderDecoder>(Slot::models);
}

std::optional<std::vector<std::string>> G2PModel::phonemize(std::string_view word) {
    return executor_.isolated([&]() -> std::optional<std::vector<std::string>> {
        try {
            loadIfNeeded();
        } catch (...) {
            if (!platform::system::environmentValue("CI")) {
                // A bare rethrow keeps the error's own type, so callers can still tell a
                // vocabulary failure from a model failure.
                throw;
            }
            logger_.warning("G2P unavailable in CI, returning nil for word: " +
                            platform::text::repairedUTF8(word));
            return std::nullopt;
        }
        if (!slots_.ready()) {
            return std::nullopt;
        }
        const auto hiddenStates = runEncoder(encode(word));
        auto result = phonemes(decode(hiddenStates));
        // Nothing left after filtering counts as no reading, so a caller that gets a value always
        // has at least one phoneme string.
        if (result.empty()) {
            return std::nullopt;
        }
        return result;
    });
}

// A three-character word gives five ids, and an empty word still gives two, the begin and end ids,
// so the encoder never receives an empty row.
std::vector<std::int32_t> G2PModel::encode(std::string_view word) const {
    std::vector<std::int32_t> ids{vocabulary().bosTokenId};
    for (const auto& character : platform::text::graphemeClusters(word)) {
        const auto found = vocabulary().graphemeToId.find(character);
        // An unknown character keeps its place as the unknown id instead of being dropped, so the
        // ids stay aligned with the characters of the word.
        ids.push_back(found == vocabulary().graphemeToId.end() ? vocabulary().unkTokenId
                                                               : found->second);
    }
    ids.push_back(vocabulary().eosTokenId);
    return ids;
}

std::shared_ptr<MLMultiArray> G2PModel::runEncoder(
    const std::vector<std::int32_t>& inputIds) const {
    const platform::ml::MLDictionaryFeatureProvider input(
        {{"input_ids", MLFeatureValue::fromMultiArray(g2pIdRow(inputIds))}});
    std::shared_ptr<platform::ml::MLFeatureProvider> output;
    try {
        output = models().encoder->prediction(input);
    } catch (const std::exception&) {
        // Runtime errors are replaced by the model's own error, the same one an absent output
        // array raises below, so callers handle a single encoder failure.
        throw G2PModelError::encoderPredictionFailed();
    }
    auto hiddenStates = multiArrayOutput(*output, "encoder_hidden_states");
    if (!hiddenStates) {
        throw G2PModelError::encoderPredictionFailed();
    }
    return hiddenStates;
}

std::vector<std::int32_t> G2PModel::decode(
    const std::shared_ptr<MLMultiArray>& encoderHiddenStates) const {
    std::vector<std::int32_t> sequence{vocabulary().bosTokenId};
    // Each pass feeds the whole prefix again, so the ids, positions and mask are rebuilt one
    // longer every time, while the encoder's hidden states are reused. Reaching the limit is not
    // an error: the ids found so far are returned, at most 64 after the begin id.
    for (int step = 0; step < maxDecodeSteps; ++step) {
        const auto length = static_cast<std::int64_t>(sequence.size());
        const platform::ml::MLDictionaryFeatureProvider input({
            {"decoder_input_ids", MLFeatureValue::fromMultiArray(g2pIdRow(sequence))},
            {"encoder_hidden_states", MLFeatureValue::fromMultiArray(encoderHiddenStates)},
            {"position_ids", MLFeatureValue::fromMultiArray(positionArray(length))},
            {"causal_mask", MLFeatureValue::fromMultiArray(causalMask(length))},
        });
        std::shared_ptr<platform::ml::MLFeatureProvider> output;
        try {
            output = models().decoder->prediction(input);
        } catch (const std::exception&) {
            throw G2PModelError::decoderPredictionFailed();
        }
        const auto logits = multiArrayOutput(*output, "logits");
        // Only the last position predicts what follows the prefix: with three ids so far, row 2 is
        // read. Missing logits and a row that yields no id end in the same error.
        const auto next = logits ? greedyNextId(*logits, length - 1) : std::nullopt;
        if (!next) {
            throw G2PModelError::decoderPredictionFailed();
        }
        // The end id stops the loop before it is appended, so the returned sequence holds the
        // begin id and the picked ids only.
        if (*next == vocabulary().eosTokenId) {
            break;
        }
        sequence.push_back(*next);
    }
    return sequence;
}

std::vector<std::string> G2PModel::phonemes(const std::vector<std::int32_t>& sequence) const {
    std::vector<std::string> result;
    for (const std::int32_t id : sequence) {
        // Id 0 is skipped along with the begin, end and unknown ids, even if the vocabulary maps
        // it to a phoneme. An id with no mapping is passed over silently, so the result can be
        // shorter than the sequence.
        if (id == 0 || id == vocabulary().bosTokenId || id == vocabulary().eosTokenId ||
            id == vocabulary().unkTokenId) {
            continue;
        }
        const auto found = vocabulary().idToPhoneme.find(id);
        if (found != vocabulary().idToPhoneme.end()) {
            result.push_back(found->second);
        }
    }
    return result;
}

}  // namespace sonavex
