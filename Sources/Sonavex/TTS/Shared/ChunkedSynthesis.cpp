#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

#include <algorithm>

namespace sonavex {

namespace {

// A quarter more than the first chunk's pace foretells, for chunks that speak slower.
constexpr double chunkedRecordingHeadroom = 1.25;

}  // namespace

ChunkedRecording::ChunkedRecording(const AudioJoin& join, std::span<const std::size_t> weights,
                                   std::size_t chunkCount, const ChunkedSynthesisOptions& options)
    : join_(join), weights_(weights), chunkCount_(chunkCount), options_(options) {}

std::size_t ChunkedRecording::weightOf(std::size_t index) const {
    return index < weights_.size() ? std::max<std::size_t>(weights_[index], 1) : 1;
}

void ChunkedRecording::reserveExpected(std::size_t index, std::size_t keptSamples,
                                       std::size_t before) {
    double totalWeight = 0;
    for (std::size_t chunk = 0; chunk < chunkCount_; ++chunk) {
        totalWeight += static_cast<double>(weightOf(chunk));
    }
    const double perUnit = static_cast<double>(keptSamples) / static_cast<double>(weightOf(index));
    const double expected =
        static_cast<double>(before) + perUnit * chunkedRecordingHeadroom * totalWeight +
        static_cast<double>(chunkCount_ - 1) * static_cast<double>(join_.longestSilence());
    // An estimate no buffer could hold is left to the joins themselves, which fail as they
    // would without it.
    if (expected < static_cast<double>(recording_.max_size())) {
        recording_.reserve(static_cast<std::size_t>(expected));
    }
}

void ChunkedRecording::add(std::size_t index, std::optional<ChunkAudio> audio,
                           std::string_view previousText) {
    if (audio) {
        const ChunkPlace place{index, chunkCount_, previousText};
        if (!sized_ && recording_.empty() && join_.silenceBefore(place) == 0) {
            // The first audio becomes the recording itself, so that a call of one chunk never
            // copies it, and the recording is then sized for every chunk.
            sized_ = true;
            const SampleRange kept = join_.keptRange(*audio, place);
            std::vector<float>& samples = audio->samples;
            samples.resize(kept.end);
            samples.erase(samples.begin(),
                          samples.begin() + static_cast<std::ptrdiff_t>(kept.start));
            if (join_.edgeFade) {
                fadeEdges(samples, join_.edgeFade->samples);
            }
            recording_ = std::move(samples);
            if (index + 1 < chunkCount_) {
                reserveExpected(index, recording_.size(), 0);
            }
        } else {
            if (!sized_) {
                sized_ = true;
                const SampleRange kept = join_.keptRange(*audio, place);
                reserveExpected(index, kept.end - kept.start, recording_.size());
            }
            join_.append(recording_, std::move(*audio), place);
        }
    }
    if (index + 1 < chunkCount_ && options_.progress) {
        options_.progress({index + 1, chunkCount_});
    }
}

std::vector<float> ChunkedRecording::finish() {
    if (recording_.empty() && options_.whenSilent) {
        options_.whenSilent();
    }
    if (options_.progress) {
        options_.progress({chunkCount_, chunkCount_});
    }
    return std::move(recording_);
}

}  // namespace sonavex
