// Multilingual streaming recognizers over scripted models of the real shapes (caches
// [1, 24, 56, 1024] and [1, 24, 1024, 8], 1,024 encoder features, 13,088 classes): attaching a
// recognizer to one preloaded shared set against loading the folder into it, per recognizer,
// in one run. The models cost next to nothing, so a load's own cost shows: locating and
// loading seven bundles, reading the metadata and the tokenizer, the streaming state, the
// prediction options, the step buffers and the warm-up.
//
// Reported:
// - attach_ms and load_ms: one recognizer's attach and its per-instance load, and
//   load_to_attach, the ratio of the two (aim: an attach under 10 ms);
// - attach_resident_mib and load_resident_mib: the resident memory one recognizer adds, and
//   attach_to_state, the attach's share of its own per-stream state (caches, decoder state,
//   step buffers, output backings), which it should stay within 10 % of. Zero-filled arrays
//   take no resident memory until they are first written, so an attach may show less than its
//   state.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "ElapsedTime.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/System/ProcessMemory.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/SharedNemotronMultilingualModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "TestSupport/ScriptedMultilingualModels.h"
#include "TestSupport/TemporaryDirectory.h"

namespace {

namespace ml = testsupport::multilingual;
using Clock = std::chrono::steady_clock;
using Recognizer = sonavex::StreamingNemotronMultilingualAsrManager;

constexpr int recognizersPerRound = 8;

double mebibytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

double residentBytes() {
    return static_cast<double>(platform::system::currentResidentBytes().value_or(0));
}

// What one recognizer holds of its own once loaded.
double perStreamStateBytes(Recognizer& recognizer) {
    const auto config = recognizer.config();
    const auto context = recognizer.decodeContext();
    const auto elements = [](const std::vector<std::int64_t>& shape) {
        double count = 1;
        for (const auto extent : shape) {
            count *= static_cast<double>(extent);
        }
        return count;
    };
    double bytes = 4 * (elements(config.cacheChannelShape) + elements(config.cacheTimeShape) + 1 +
                        2 * static_cast<double>(config.decoderLayers * config.decoderHidden));
    for (const auto& buffer :
         {context.stepBuffers.encoderStepBuf, context.stepBuffers.encoderProjStepBuf,
          context.stepBuffers.tokenInputBuf, context.stepBuffers.tokenLenBuf}) {
        bytes += buffer ? static_cast<double>(buffer->storageByteCount()) : 0;
    }
    for (const auto& options :
         {context.options.encoder, context.options.decoder, context.options.joint,
          context.options.decoderJoint, context.options.decoderJointArgmax,
          context.options.decoderJointNoEncProj, context.options.jointNoEncProjBatched}) {
        if (options) {
            for (const auto& [name, backing] : options->outputBackings) {
                bytes += static_cast<double>(backing->storageByteCount());
            }
        }
    }
    return bytes;
}

struct Round {
    double seconds = 0;
    double residentBytes = 0;
};

// Makes a round of recognizers with `fill`, timing each fill and the resident memory they add.
template <typename Fill>
Round round(std::vector<std::unique_ptr<Recognizer>>& recognizers, Fill fill) {
    const double before = residentBytes();
    Round result;
    for (int i = 0; i < recognizersPerRound; ++i) {
        recognizers.push_back(std::make_unique<Recognizer>());
        const auto start = Clock::now();
        fill(*recognizers.back());
        result.seconds += bench::secondsSince(start);
    }
    result.residentBytes = residentBytes() - before;
    return result;
}

void BM_AttachAgainstLoad(benchmark::State& state) {
    const testsupport::TemporaryDirectory folder;
    ml::writeMultilingualVariant(
        folder.path(), {.geometry = ml::realGeometry(),
                        .assets = {{"encoder", ml::AssetForm::compiled},
                                   {"decoder", ml::AssetForm::compiled},
                                   {"joint", ml::AssetForm::compiled},
                                   {"joint_noencproj_batched", ml::AssetForm::compiled}}});
    const auto shared = sonavex::SharedNemotronMultilingualModels::preloadShared(folder.path());
    Round attached;
    Round loaded;
    double stateBytes = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Recognizer>> recognizers;
        attached = round(recognizers, [&](Recognizer& r) { r.loadFromShared(shared); });
        stateBytes = perStreamStateBytes(*recognizers.front());
        // The attached ones stay, so that the loads cannot reuse memory they gave back.
        loaded = round(recognizers, [&](Recognizer& r) { r.loadModels(folder.path()); });
    }
    const double attachSeconds = attached.seconds / recognizersPerRound;
    const double loadSeconds = loaded.seconds / recognizersPerRound;
    const double attachBytes = attached.residentBytes / recognizersPerRound;
    state.counters["attach_ms"] = attachSeconds * 1e3;
    state.counters["load_ms"] = loadSeconds * 1e3;
    state.counters["load_to_attach"] = loadSeconds / attachSeconds;
    state.counters["attach_resident_mib"] = mebibytes(attachBytes);
    state.counters["load_resident_mib"] = mebibytes(loaded.residentBytes / recognizersPerRound);
    state.counters["state_mib"] = mebibytes(stateBytes);
    state.counters["attach_to_state"] = attachBytes / stateBytes;
}

}  // namespace

BENCHMARK(BM_AttachAgainstLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
