#include "Sonavex/TTS/Shared/ChunkedSynthesis.h"

#include <algorithm>

#include "Platform/System/HugePages.h"

namespace sonavex {

namespace {

// A quarter more than the first chunk's pace foretells, for chunks that speak slower.
constexpr double chunkedRecordingHeadroom = 1.25;

}  // namespace

ChunkedRecording::ChunkedRecording(const AudioJoin& join, std::span<const std::size_t> weights,
                                   std::size_t chunkCount, const Foresight& foresight,
                                   const ChunkedSynthesisOptions& options)
    : join_(join),
      weights_(weights),
      chunkCount_(chunkCount),
      foresight_(foresight),
      options_(options) {}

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
        reserveRecording(static_cast<std::size_t>(expected));
    }
}

void ChunkedRecording::reserveAgain(std::size_t index, std::size_t joinedSamples) {
    double expected = static_cast<double>(joinedSamples);
    if (foresight_) {
        expected = std::max(
            expected, static_cast<double>(foresight_(index + 1, joinedSamples, slowestPace_)));
    } else {
        double restWeight = 0;
        for (std::size_t chunk = index + 1; chunk < chunkCount_; ++chunk) {
            restWeight += static_cast<double>(weightOf(chunk));
        }
        expected += slowestPace_ * chunkedRecordingHeadroom * restWeight +
                    static_cast<double>(chunkCount_ - 1 - index) *
                        static_cast<double>(join_.longestSilence());
    }
    if (expected > static_cast<double>(recording_.capacity()) &&
        expected < static_cast<double>(recording_.max_size())) {
        reserveRecording(static_cast<std::size_t>(expected));
    }
}

void ChunkedRecording::reserveRecording(std::size_t samples) {
    recording_.reserve(samples);
    // Written once from start to end, so that huge pages fill it with a page fault per 2 MiB
    // instead of one per 4 KiB, and at most one huge page past what is joined.
    platform::system::adviseHugePages(recording_.data(), recording_.capacity() * sizeof(float));
}

std::size_t ChunkedRecording::joinedLength(std::size_t keptSamples, std::size_t silence) const {
    const std::size_t before = recording_.size() + silence;
    if (before == 0) {
        return keptSamples;
    }
    return before + keptSamples - std::min({keptSamples, before, join_.crossfadeSamples});
}

void ChunkedRecording::add(std::size_t index, std::optional<ChunkAudio> audio,
                           std::string_view previousText) {
    if (audio) {
        const ChunkPlace place{index, chunkCount_, previousText};
        const SampleRange kept = join_.keptRange(*audio, place);
        const std::size_t keptSamples = kept.end - kept.start;
        const std::size_t silence = join_.silenceBefore(place);
        const double pace = static_cast<double>(keptSamples) / static_cast<double>(weightOf(index));
        const bool slower = sized_ && pace > slowestPace_;
        slowestPace_ = std::max(slowestPace_, pace);
        if (!sized_ && recording_.empty() && silence == 0) {
            // The first audio becomes the recording itself, so that a call of one chunk never
            // copies it, and the recording is then sized for every chunk.
            std::vector<float>& samples = audio->samples;
            samples.resize(kept.end);
            samples.erase(samples.begin(),
                          samples.begin() + static_cast<std::ptrdiff_t>(kept.start));
            if (join_.edgeFade) {
                fadeEdges(samples, join_.edgeFade->samples);
            }
            recording_ = std::move(samples);
            if (foresight_) {
                reserveAgain(index, recording_.size());
            } else if (index + 1 < chunkCount_) {
                reserveExpected(index, recording_.size(), 0);
            }
        } else {
            // Sized before the chunk joins, so that the join itself never grows the recording.
            if (!sized_ && !foresight_) {
                reserveExpected(index, keptSamples, recording_.size());
            } else if (!sized_ || slower) {
                reserveAgain(index, joinedLength(keptSamples, silence));
            }
            join_.append(recording_, std::move(*audio), place);
        }
        sized_ = true;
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
