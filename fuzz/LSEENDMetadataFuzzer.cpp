// Feeds arbitrary bytes as an LS-EEND model's "config" text: decoding and the geometry check
// return a metadata or fail with the LS-EEND error or the JSON library's, and nothing else. A
// geometry the check accepts, when small enough to run quickly, drives a front end through a
// stream of audio and its end: the samples the next mel frame reads are still held, and every
// window of frames it hands out lies inside its queue.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Platform/Coding/JSON.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDFeatureProvider.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/Shared/StreamingLogMel.h"

namespace {

using sonavex::LSEENDMetadata;

// A geometry whose arrays and windows take moments, not seconds, to make and fill.
bool small(const LSEENDMetadata& m) {
    for (const std::int64_t value :
         {m.chunkSize, m.subsampling, m.contextSize, m.convDelay, m.maxSpeakers, m.maxNspks,
          m.nHeads, m.encNLayers, m.decNLayers, m.convKernelSize}) {
        if (value > 16) {
            return false;
        }
    }
    return m.hopLength <= 1024 && m.winLength <= 2048 && m.nMels <= 64 && m.nUnits <= 64 &&
           m.sampleRate <= 48000;
}

bool inside(const sonavex::StreamingChunkQueue& queue) {
    return queue.head >= 0 && queue.head <= static_cast<std::int64_t>(queue.buffer.size());
}

// The samples held end at the last one received and begin no later than the next frame's
// transform frame.
bool holdsNextFrame(const sonavex::StreamingLogMel::Position& audio, const LSEENDMetadata& m) {
    return audio.firstSample + static_cast<std::int64_t>(audio.samples.size()) ==
               audio.samplesReceived &&
           audio.firstSample <= audio.framesTaken * m.hopLength - m.nFFT() / 2;
}

bool consistent(const sonavex::LSEENDFeatureProvider& provider, const LSEENDMetadata& m) {
    return holdsNextFrame(provider.audio(), m) && inside(provider.melQueue());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sonavex::AppLogger::setMirrorsToConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LSEENDMetadata metadata;
    try {
        metadata = LSEENDMetadata::decode(fuzzText(data, size));
        metadata.validate();
    } catch (const sonavex::LSEENDError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::LSEENDError::Case::initializationFailed);
        return 0;
    } catch (const platform::json::Error&) {
        return 0;
    }
    FUZZ_REQUIRE(metadata.maxSpeakers <= metadata.maxNspks);
    if (!small(metadata)) {
        return 0;
    }
    sonavex::LSEENDFeatureProvider provider(metadata);
    const std::int64_t chunkSamples =
        metadata.chunkSize * metadata.subsampling * metadata.hopLength;
    const std::vector<float> audio(static_cast<std::size_t>(chunkSamples * 3 + 7), 0.25f);
    for (const bool drain : {false, true}) {
        if (drain) {
            provider.drainRightContextWithSilence(true);
        } else {
            provider.enqueueAudio(audio, std::nullopt, true);
        }
        while (provider.emitNextChunk() != nullptr) {
            FUZZ_REQUIRE(consistent(provider, metadata));
        }
        FUZZ_REQUIRE(consistent(provider, metadata));
    }
    return 0;
}
