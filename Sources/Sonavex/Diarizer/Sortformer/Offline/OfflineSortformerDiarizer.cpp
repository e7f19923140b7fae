/*
 * Diarizes a whole recording by running the model over overlapping mel windows and merging their
 * speaker probabilities into one frame-by-speaker grid. processComplete resamples if needed,
 * computes the mel frames, and for each window reorders the speaker columns to match what is
 * already in the grid before averaging the overlap. Windows must be handled in time order, since
 * each is aligned against the result of the earlier ones. One of the initialize methods must have
 * succeeded first. The mutex guards the models and is held for the whole of a run.
 */
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerDiarizer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Sonavex/Diarizer/Sortformer/Offline/SortformerSpeakerStitcher.h"
#include "Sonavex/Diarizer/Sortformer/SortformerError.h"
#include "Sonavex/Shared/AudioConverter.h"

namespace sonavex {

namespace {

constexpr std::int64_t N = OfflineSortformerConfig::numSpeakers;
constexpr std::int64_t S = OfflineSortformerConfig::subsamplingFactor;
constexpr std::int64_t W = OfflineSortformerConfig::windowOutputFrames;
constexpr std::int64_t bands = OfflineSortformerConfig::melFeatures;

// Given settings keep everything but their speaker count, which is overwritten; without any, the
// defaults are built for this configuration's frame duration.
DiarizerTimelineConfig withModelSlots(std::optional<DiarizerTimelineConfig> given,
                                      const OfflineSortformerConfig& config) {
    // The model always gives four columns: other slot counts would split them wrongly.
    auto timeline =
        given.value_or(DiarizerTimelineConfig::defaultConfig(N, config.frameDurationSeconds()));
    timeline.numSpeakers = N;
    return timeline;
}

}  // namespace

OfflineSortformerDiarizer::OfflineSortformerDiarizer(OfflineSortformerConfig config,
                                                     std::optional<DiarizerTimelineConfig> timeline)
    : config_(config), timelineConfig_(withModelSlots(timeline, config)) {}

bool OfflineSortformerDiarizer::isAvailable() const {
    std::lock_guard guard(mutex_);
    return models_.has_value();
}

void OfflineSortformerDiarizer::initialize(const std::filesystem::path& modelPath,
                                           platform::ml::MLComputeUnits computeUnits) {
    // Loaded before the lock is taken, so a slow load does not hold up a run or isAvailable. If
    // loading throws, the models already in place stay as they were.
    auto models = OfflineSortformerModels::load(config_, modelPath, computeUnits);
    std::lock_guard guard(mutex_);
    models_ = std::move(models);
}

void OfflineSortformerDiarizer::initializeFromHuggingFace(
    platform::ml::MLComputeUnits computeUnits, const DownloadProgressHandler& progressHandler) {
    auto models = OfflineSortformerModels::loadFromHuggingFace(config_, std::nullopt, computeUnits,
                                                               progressHandler);
    std::lock_guard guard(mutex_);
    models_ = std::move(models);
}

void OfflineSortformerDiarizer::initialize(OfflineSortformerModels models) {
    std::lock_guard guard(mutex_);
    models_ = std::move(models);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate) {
    // Held to the end of the run: the models must not be replaced between windows, and runOffline
    // refills input arrays that two runs would otherwise overwrite for each other. isAvailable and
    // initialize wait meanwhile.
    std::lock_guard guard(mutex_);
    if (!models_) {
        throw SortformerError::notInitialized();
    }
    // The caller's samples as they are, unless they must be resampled: never a copy of an hour.
    std::vector<float> resampled;
    // A view of either the caller's samples or the local buffer, which is declared outside the
    // branch so that it outlives the view.
    std::span<const float> audio = samples;
    if (sourceSampleRate &&
        *sourceSampleRate != static_cast<double>(OfflineSortformerConfig::sampleRate)) {
        if (!samples.empty()) {
            resampled = AudioConverter(static_cast<double>(OfflineSortformerConfig::sampleRate))
                            .resample(samples, *sourceSampleRate);
        }
        audio = resampled;
    }
    if (audio.empty()) {
        return std::make_shared<DiarizerTimeline>(timelineConfig_);
    }
    const auto features = melSpectrogram_.computeFlatTransposed(
        audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    const std::int64_t numFrames = features.melLength;
    if (numFrames < 1) {
        return std::make_shared<DiarizerTimeline>(timelineConfig_);
    }

    // Limited to 0 to 383 so that the step is at least one output frame; an overlap of a full
    // window would give a step of 0 and the loop would never advance.
    const std::int64_t overlap =
        std::max<std::int64_t>(0, std::min<std::int64_t>(W - 1, config_.overlapOutputFrames));
    // Steps and windows are whole multiples of the subsampling factor, so each window starts
    // exactly on an output frame. An overlap of 100 gives (384 - 100) × 8 = 2272 mel frames per
    // step.
    const std::int64_t stepMel = (W - overlap) * S;
    const std::int64_t windowMel = W * S;
    // Rounded up so that a partial last group of mel frames still gets an output frame: 3073 mel
    // frames give 385.
    const std::int64_t total = (numFrames + S - 1) / S;
    std::vector<float> stitched(static_cast<std::size_t>(total * N), 0.0f);
    std::vector<bool> filled(static_cast<std::size_t>(total), false);
    std::int64_t windows = 0;
    // For 5000 mel frames and an overlap of 100, the grid has 625 rows. The first window starts at
    // 0 with 3072 frames; the second starts at 2272 with the remaining 2728, giving 341 output
    // frames from row 284 up to row 624.
    for (std::int64_t m = 0; m < numFrames; m += stepMel) {
        const std::int64_t remaining = numFrames - m;
        const std::int64_t valid = std::min(remaining, windowMel);
        const auto probs =
            models_->runOffline(std::span(features.mel)
                                    .subspan(static_cast<std::size_t>(m * bands),
                                             static_cast<std::size_t>(valid * bands)),
                                valid);
        const std::int64_t validOut = std::min((valid + S - 1) / S, W);
        // Checked before alignment and merging, which both index into probs up to this size.
        if (static_cast<std::int64_t>(probs.size()) < validOut * N) {
            throw SortformerError::inferenceFailed(
                "speaker_preds holds " + std::to_string(probs.size()) + " values, fewer than the " +
                std::to_string(validOut * N) + " of its window");
        }
        const std::int64_t first = m / S;
        std::vector<std::int64_t> perm(static_cast<std::size_t>(N));
        // Starts as the identity, which stands for the first window and whenever windows do not
        // overlap, as there is then nothing to compare with.
        for (std::int64_t k = 0; k < N; ++k) {
            perm[static_cast<std::size_t>(k)] = k;
        }
        if (windows > 0 && overlap > 0) {
            // Compares only rows that lie in the grid, in this window's valid output and in the
            // overlap. A short last window of 60 output frames is aligned on 60 rows, not 100.
            const std::int64_t c = std::min({total - first, validOut, overlap});
            if (c > 0) {
                perm = SortformerSpeakerStitcher::alignment(
                    std::span(stitched).subspan(static_cast<std::size_t>(first * N),
                                                static_cast<std::size_t>(c * N)),
                    probs, c, N);
            }
        }
        for (std::int64_t i = 0; i < validOut && first + i < total; ++i) {
            const std::int64_t g = first + i;
            for (std::int64_t k = 0; k < N; ++k) {
                // perm[k] is the grid column that receives this window's column k: with perm 2, 0,
                // 1, 3, the window's first speaker is added to the third column.
                float& value =
                    stitched[static_cast<std::size_t>(g * N + perm[static_cast<std::size_t>(k)])];
                const float fresh = probs[static_cast<std::size_t>(i * N + k)];
                // The first window to reach a frame sets it, and later ones average with it: 0.8
                // and then 0.4 give 0.6. Averaging with the initial zero instead would halve every
                // new value.
                value = filled[static_cast<std::size_t>(g)] ? (value + fresh) * 0.5f : fresh;
            }
            // Marked only after all columns are written; doing so inside the column loop would
            // make the second column average with its initial zero.
            filled[static_cast<std::size_t>(g)] = true;
        }
        ++windows;
        // A window cut short by the end of the recording has already covered the last frame, so
        // another start would only revisit its tail.
        if (remaining < windowMel) {
            break;
        }
    }
    logger_.info("Offline diarization: " + std::to_string(windows) + " window(s), " +
                 std::to_string(total) + " frames");
    return std::make_shared<DiarizerTimeline>(std::move(stitched), timelineConfig_, true);
}

std::shared_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    const std::filesystem::path& audioFileURL) {
    const auto samples = AudioConverter(static_cast<double>(OfflineSortformerConfig::sampleRate))
                             .resampleAudioFile(audioFileURL);
    // The file is already at the model's rate, so no source rate is passed. The lock is left to
    // the other overload, because std::mutex is not recursive and taking it here as well would
    // deadlock.
    return processComplete(samples, std::nullopt);
}

}  // namespace sonavex
