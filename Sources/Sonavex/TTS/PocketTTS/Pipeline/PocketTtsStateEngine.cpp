/*
 * Pairs one model state with a float position and hands both to every prediction, so caches and
 * counter have to change together. A caller starts with reset or resetToZero, feeds rows through
 * prefill, then calls generateFrame once per frame; captureSnapshot copies out whatever has been
 * reached. This work runs inside the executor, and both predicting methods check the cache
 * capacity before they run the model. The static conversions fp16Snapshot and wholePositions use
 * no engine state.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStateEngine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Sonavex/Shared/MultiArrayOutput.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/KVCacheState.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsMimiDecoding.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex {

namespace {

namespace ml = platform::ml;
using platform::dsp::HalfBits;

// 512 positions × 16 heads × 64 values.
constexpr std::int64_t stateEngineCacheValues = 524288;
// A conditioning row and one cache position have the same width, 16 heads × 64 = 1,024 values, so
// this constant measures both the prefill input and the halves of a stored voice cache.
constexpr std::int64_t stateEngineRowValues = PocketTtsConstants::transformerDim;
// The prefill input has this fixed number of rows, so 300 rows take two calls, with valid_len 256
// and then 44.
constexpr std::int64_t stateEngineRowsPerPrefill = PocketTtsConstants::condPrefillMaxTokens;

std::string stateKeyCacheName(std::int64_t layer) {
    return "k_cache" + std::to_string(layer);
}
std::string stateValueCacheName(std::int64_t layer) {
    return "v_cache" + std::to_string(layer);
}

std::shared_ptr<ml::MLMultiArray> stateEngineScalar(float value) {
    auto array = ml::MLMultiArray::make({1}, ml::MLMultiArrayDataType::float32);
    array->data<float>()[0] = value;
    return array;
}

// A float32 array of `shape` holding the first values of `values` (as many as both have), zero
// after them.
std::shared_ptr<ml::MLMultiArray> stateEngineInput(ml::MLShape shape,
                                                   std::span<const float> values) {
    auto array = ml::MLMultiArray::make(std::move(shape), ml::MLMultiArrayDataType::float32);
    // The smaller length keeps the copy inside both sides: 40 floats for a [1, 32] array copy 32,
    // and 20 floats copy 20. The elements after them are not written here, so their zeros come
    // from the array as it was made.
    const auto count =
        std::min<std::size_t>(values.size(), static_cast<std::size_t>(array->count()));
    std::copy_n(values.begin(), count, array->data<float>());
    return array;
}

// Writes every layer's key tensor, then its value tensor, layer after layer, with the buffers
// `bufferOf(layer, isKey)` gives.
template <typename BufferOf>
void writeEveryStateLayer(ml::MLState& state, std::int64_t layers, BufferOf bufferOf) {
    // Each tensor is checked just before it is written, so a mismatch at layer 3 finds layers 0 to
    // 2 already overwritten. Callers therefore set the position only after this returns.
    for (std::int64_t layer = 0; layer < layers; ++layer) {
        const std::string keys = stateKeyCacheName(layer);
        PocketTtsStateBuffers::writeStateBuffer(bufferOf(layer, true), *state.multiArray(keys),
                                                keys);
        const std::string values = stateValueCacheName(layer);
        PocketTtsStateBuffers::writeStateBuffer(bufferOf(layer, false), *state.multiArray(values),
                                                values);
    }
}

// The first `count` floats of `source` from `start` rounded to half precision at the start of a
// zero cache buffer.
std::vector<HalfBits> halfStateCacheBuffer(const std::vector<float>& source, std::int64_t start,
                                           std::int64_t count) {
    // The buffer has the full cache length even for a short voice, because writeStateBuffer
    // refuses a list whose length differs from the tensor's. The vector starts as zero bits, which
    // are 0.0 in half precision.
    std::vector<HalfBits> buffer(static_cast<std::size_t>(stateEngineCacheValues));
    // The slices need start + count to lie within the source and count within the buffer;
    // fp16Snapshot checks both before it calls this.
    platform::dsp::convertFloatToHalf(
        std::span<const float>(source).subspan(static_cast<std::size_t>(start),
                                               static_cast<std::size_t>(count)),
        std::span<HalfBits>(buffer).first(static_cast<std::size_t>(count)));
    return buffer;
}

}  // namespace

// The state is made from the member models_, since the parameter has been moved from by then. This
// depends on models_ being declared before state_ in the class, as members are initialised in that
// order.
PocketTtsStateEngine::PocketTtsStateEngine(PocketTtsStateModels models, std::int64_t layers)
    : models_(std::move(models)), state_(models_.generate->makeState()), layers_(layers) {}

float PocketTtsStateEngine::position() {
    // Reading through the executor makes a call that arrives during a prefill wait for its end, so
    // it never sees a position from between two batches.
    return executor_.isolated([&] { return position_; });
}

void PocketTtsStateEngine::reset(const Fp16Snapshot& snapshot) {
    executor_.isolated([&] {
        const auto layers = static_cast<std::size_t>(layers_);
        // All buffer counts are checked before the first write, and buffers beyond the layer count
        // are ignored. The size of a short list is the index of its first missing buffer: with 6
        // layers, 6 key buffers and 4 value buffers, the error names v_cache4.
        if (snapshot.kBuffers.size() < layers || snapshot.vBuffers.size() < layers) {
            const bool keysShort = snapshot.kBuffers.size() < layers;
            const auto missing = static_cast<std::int64_t>(keysShort ? snapshot.kBuffers.size()
                                                                     : snapshot.vBuffers.size());
            const std::string name =
                keysShort ? stateKeyCacheName(missing) : stateValueCacheName(missing);
            throw StateError::stateBufferMismatch(name, 0, state_->multiArray(name)->count());
        }
        writeEveryStateLayer(*state_, layers_, [&](std::int64_t layer, bool isKey) {
            return std::span<const HalfBits>(isKey ? snapshot.kBuffers[layer]
                                                   : snapshot.vBuffers[layer]);
        });
        position_ = snapshot.position;
    });
}

void PocketTtsStateEngine::resetToZero() {
    // One list serves every tensor of every engine, as it is only read. It is built on the first
    // call, once even if several threads arrive together, and stays allocated afterwards.
    static const std::vector<HalfBits> zeros(static_cast<std::size_t>(stateEngineCacheValues));
    executor_.isolated([&] {
        writeEveryStateLayer(*state_, layers_,
                             [&](std::int64_t, bool) { return std::span<const HalfBits>(zeros); });
        position_ = 0.0F;
    });
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::captureSnapshot() {
    // Caches and position are copied within one isolated call; a prediction between them would
    // give a snapshot whose position does not match its caches.
    return executor_.isolated([&] {
        Fp16Snapshot snapshot;
        snapshot.kBuffers.reserve(static_cast<std::size_t>(layers_));
        snapshot.vBuffers.reserve(static_cast<std::size_t>(layers_));
        for (std::int64_t layer = 0; layer < layers_; ++layer) {
            const std::string keys = stateKeyCacheName(layer);
            snapshot.kBuffers.push_back(
                PocketTtsStateBuffers::readStateBuffer(*state_->multiArray(keys), keys));
            const std::string values = stateValueCacheName(layer);
            snapshot.vBuffers.push_back(
                PocketTtsStateBuffers::readStateBuffer(*state_->multiArray(values), values));
        }
        snapshot.position = position_;
        return snapshot;
    });
}

void PocketTtsStateEngine::prefill(std::span<const float> flatConditioning,
                                   std::int64_t tokenCount) {
    executor_.isolated([&] {
        // This test precedes the capacity check, so an empty request succeeds even when the cache
        // is full.
        if (tokenCount < 1) {
            return;
        }
        // The total is checked once, not batch by batch: otherwise a request that is too long
        // could fail after its first 256 rows had already gone into the caches.
        PocketTtsSynthesizer::validateKVCacheCapacity(wholePositions(position_), tokenCount);
        for (std::int64_t offset = 0; offset < tokenCount;) {
            const std::int64_t rows = std::min(tokenCount - offset, stateEngineRowsPerPrefill);
            // Clamping the start to the list's size keeps subspan in range once the rows run past
            // the list. With 2,000 floats and 300 rows, the first call gets all 2,000 and the
            // second starts at 2,000 with nothing left, yet still feeds 44 zero rows.
            const auto start = std::min(flatConditioning.size(),
                                        static_cast<std::size_t>(offset * stateEngineRowValues));
            const auto fed = flatConditioning.subspan(start).first(
                std::min(flatConditioning.size() - start,
                         static_cast<std::size_t>(rows * stateEngineRowValues)));
            // The input is built anew for each batch because position_ moves after every call.
            const ml::MLDictionaryFeatureProvider input(
                {{"conditioning", ml::MLFeatureValue::fromMultiArray(stateEngineInput(
                                      {1, stateEngineRowsPerPrefill, stateEngineRowValues}, fed))},
                 {"valid_len",
                  ml::MLFeatureValue::fromMultiArray(stateEngineScalar(static_cast<float>(rows)))},
                 {"position", ml::MLFeatureValue::fromMultiArray(stateEngineScalar(position_))}});
            const auto outputs = models_.prefill->prediction(input, *state_);
            const auto newPosition = multiArrayOutput(*outputs, "new_position");
            // The count is tested too, since value(0) needs at least one element.
            if (newPosition && newPosition->count() > 0) {
                position_ = static_cast<float>(newPosition->value(0));
            } else {
                position_ += static_cast<float>(rows);
            }
            // The loop advances by the rows handed over, not by the position the model answers, so
            // that answer cannot make it skip or repeat rows.
            offset += rows;
        }
    });
}

PocketTtsStateEngine::GeneratedFrame PocketTtsStateEngine::generateFrame(
    std::span<const float> sequence, std::span<const float> noise) {
    return executor_.isolated([&] {
        // A full cache is refused before the prediction, so state and position stay as they were.
        PocketTtsSynthesizer::validateKVCacheCapacity(wholePositions(position_), 1);
        const ml::MLDictionaryFeatureProvider input(
            {{"sequence", ml::MLFeatureValue::fromMultiArray(
                              stateEngineInput({1, 1, PocketTtsConstants::latentDim}, sequence))},
             {"latent_init", ml::MLFeatureValue::fromMultiArray(
                                 stateEngineInput({1, PocketTtsConstants::latentDim}, noise))},
             {"position", ml::MLFeatureValue::fromMultiArray(stateEngineScalar(position_))}});
        const auto outputs = models_.generate->prediction(input, *state_);
        const auto latent = multiArrayOutput(*outputs, "latent_final");
        if (!latent) {
            throw StateError::missingOutput("latent_final");
        }
        const auto eos = multiArrayOutput(*outputs, "is_eos");
        if (!eos || eos->count() == 0) {
            throw StateError::missingOutput("is_eos");
        }
        // The copy below has no bound of its own: it relies on the count requested here to fit the
        // fixed-size latent.
        const std::vector<float> values = PocketTtsSynthesizer::readFloatArray(
            *latent, PocketTtsConstants::latentDim, "PocketTTS generate latent_final output");
        GeneratedFrame frame;
        std::copy(values.begin(), values.end(), frame.latent.begin());
        frame.eosLogit = static_cast<float>(eos->value(0));
        position_ += 1.0F;
        return frame;
    });
}

PocketTtsStateEngine::Fp16Snapshot PocketTtsStateEngine::fp16Snapshot(
    const PocketTtsVoiceCacheSnapshot& snapshot, std::int64_t layers) {
    const auto count = static_cast<std::int64_t>(snapshot.layers.size());
    // The match must be exact: surplus layers are refused here, while reset would ignore them.
    if (count != layers) {
        throw PocketTTSError::processingFailed("voice snapshot layer count " +
                                               std::to_string(count) + " != model layer count " +
                                               std::to_string(layers));
    }
    const std::int64_t length = snapshot.cacheSeqLen;
    if (length > PocketTtsConstants::kvCacheMaxLen) {
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + std::to_string(length) +
                                               " exceeds capacity " +
                                               std::to_string(PocketTtsConstants::kvCacheMaxLen));
    }
    if (length < 0) {
        throw PocketTTSError::processingFailed("voice snapshot seqLen " + std::to_string(length) +
                                               " is negative");
    }
    // The length is between 0 and 512 by now, so half is at most 524,288, one whole cache buffer.
    // A length of 125 gives 128,000 values per half and 256,000 expected floats per layer.
    const std::int64_t half = length * stateEngineRowValues;
    Fp16Snapshot converted;
    // Every layer is measured before any is converted, which also keeps the slices taken below
    // within each cache.
    for (std::int64_t layer = 0; layer < count; ++layer) {
        const std::vector<float>& cache = snapshot.layers[layer].cache;
        if (static_cast<std::int64_t>(cache.size()) != 2 * half) {
            throw PocketTTSError::processingFailed("voice snapshot layer " + std::to_string(layer) +
                                                   " has " + std::to_string(cache.size()) +
                                                   " floats, expected " + std::to_string(2 * half));
        }
    }
    for (const auto& layer : snapshot.layers) {
        converted.kBuffers.push_back(halfStateCacheBuffer(layer.cache, 0, half));
        converted.vBuffers.push_back(halfStateCacheBuffer(layer.cache, half, half));
    }
    // With an expected layer count of 0, an empty snapshot passes the checks above, and front()
    // must not be called on it.
    converted.position =
        snapshot.layers.empty() ? 0.0F : static_cast<float>(snapshot.layers.front().offset);
    return converted;
}

std::int64_t PocketTtsStateEngine::wholePositions(float position) {
    constexpr float highest = 2147483648.0F;
    // Converting NaN or a float outside the integer's range is undefined in C++, so both are dealt
    // with before the cast. The cast drops the fraction: 125.9 becomes 125 and −0.5 becomes 0.
    if (std::isnan(position) || position < -1.0F) {
        return -1;
    }
    return static_cast<std::int64_t>(std::min(position, highest));
}

}  // namespace sonavex
