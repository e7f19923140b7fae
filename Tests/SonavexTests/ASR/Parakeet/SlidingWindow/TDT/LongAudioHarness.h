#pragma once

// Long synthetic recordings and the scripted models that hear them, for the long-audio path.
//
// A spoken word is an onset frame whose level names the word's token (token / 1000), held by
// quieter frames of sustain; between words there is digital silence. The joint model hears a
// token at an onset only, so every word decodes to exactly one token at its onset frame, and
// the ideal transcript of a recording is known in advance whatever the chunks look like.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Platform/Concurrency/Cancellation.h"
#include "RecognizerHarness.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrTokenProcessing.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/ChunkProcessor.h"
#include "Sonavex/Shared/AudioSampleSource.h"

namespace longaudiotest {

using namespace recognizertest;
using sonavex::ChunkProcessor;
using sonavex::ChunkToken;

inline constexpr std::int64_t frameSamples = 1280;
inline constexpr float sustainLevel = 0.03f;
inline constexpr float wordConfidence = 0.9f;

struct SpokenWord {
    std::int64_t onsetFrame = 0;
    int token = 0;
    // Frames of sound, onset included.
    int frames = 8;
};

// One frame of alternating ±level from the frame's first sample.
inline void fillFrame(std::vector<float>& samples, std::int64_t frame, float level) {
    const auto begin = static_cast<std::size_t>(frame * frameSamples);
    const auto end = std::min(samples.size(), begin + frameSamples);
    for (std::size_t i = begin; i < end; ++i) {
        samples[i] = i % 2 == 0 ? level : -level;
    }
}

inline std::vector<float> speech(std::int64_t totalSamples, const std::vector<SpokenWord>& words) {
    std::vector<float> samples(static_cast<std::size_t>(totalSamples), 0.0f);
    for (const auto& word : words) {
        fillFrame(samples, word.onsetFrame, static_cast<float>(word.token) / 1000.0f);
        for (int f = 1; f < word.frames; ++f) {
            fillFrame(samples, word.onsetFrame + f, sustainLevel);
        }
    }
    return samples;
}

// Words of `frames` frames every `spacing` frames from `first` up to before `until`, with
// tokens cycling through 100 ... 399 so that neighbours differ.
inline std::vector<SpokenWord> wordsEvery(std::int64_t first, std::int64_t spacing,
                                          std::int64_t until, int frames = 8) {
    std::vector<SpokenWord> words;
    int token = 100;
    for (std::int64_t onset = first; onset + frames <= until; onset += spacing) {
        words.push_back({onset, token, frames});
        token = token == 399 ? 100 : token + 1;
    }
    return words;
}

// Hears a token at each onset frame, once: not again while the prediction network was last
// advanced with it (the decoder reads some frames twice). `deafFrames` frames at either edge
// of each window are not heard at all, as a decoder may lose speech at a window's edges.
inline JointScript hearsOnsets(sonavex::AsrModelVersion version, int deafFrames = 0) {
    const int blank = sonavex::blankId(version);
    return [blank, deafFrames](const JointQuery& q) {
        const int heard = static_cast<int>(std::lround(q.level * 1000.0f));
        const bool atEdge = q.frame < deafFrames || q.frame >= q.validFrames - 1 - deafFrames;
        if (heard >= 50 && heard != q.lastToken && !atEdge) {
            return token(heard, 1, wordConfidence);
        }
        return token(blank);
    };
}

// The tokens a perfect transcription of the words gives.
inline std::vector<ChunkToken> tokensOf(const std::vector<SpokenWord>& words) {
    std::vector<ChunkToken> tokens;
    for (const auto& word : words) {
        tokens.push_back({word.token, static_cast<int>(word.onsetFrame), wordConfidence, 1});
    }
    return tokens;
}

inline std::vector<sonavex::TokenTiming> timingsOf(const std::vector<ChunkToken>& tokens,
                                                   const sonavex::TokenVocabulary& vocabulary) {
    std::vector<int> ids, frames, durations;
    std::vector<float> confidences;
    for (const auto& token : tokens) {
        ids.push_back(token.token);
        frames.push_back(token.timestamp);
        confidences.push_back(token.confidence);
        durations.push_back(token.duration);
    }
    return sonavex::AsrTokenProcessing::createTokenTimings(vocabulary, ids, frames, confidences,
                                                           durations);
}

// Token ids and start frames of timings (one frame of emission delay), to compare
// transcripts readably.
inline std::vector<std::pair<int, int>> idsAndFrames(
    const std::optional<std::vector<sonavex::TokenTiming>>& timings) {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& timing : timings.value_or(std::vector<sonavex::TokenTiming>{})) {
        pairs.emplace_back(timing.tokenId,
                           static_cast<int>(std::lround(timing.startTime / 0.08)) + 1);
    }
    return pairs;
}

// Samples in memory whose window reads (more than the 2,560 samples that a quiet-point
// score reads) are recorded, and of which one such read can be made to fail.
class WatchedSource final : public sonavex::AudioSampleSource {
  public:
    struct Read {
        std::int64_t offset = 0;
        std::int64_t count = 0;
        bool operator==(const Read&) const = default;
        friend void PrintTo(const Read& read, std::ostream* out) {
            *out << "[" << read.offset << " + " << read.count << "]";
        }
    };

    explicit WatchedSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    std::int64_t sampleCount() const override { return samples_.sampleCount(); }

    void copySamples(float* destination, std::int64_t offset, std::int64_t count) const override {
        if (count > 2560) {
            std::lock_guard lock(mutex_);
            if (failingRead_ && windowReads_.size() == *failingRead_) {
                throw std::runtime_error("the recording could not be read");
            }
            windowReads_.push_back({offset, count});
            if (onWindowRead_) {
                onWindowRead_(windowReads_.size() - 1);
            }
        }
        samples_.copySamples(destination, offset, count);
    }

    std::vector<Read> windowReads() const {
        std::lock_guard lock(mutex_);
        return windowReads_;
    }
    // The window read of this position (from 0) throws instead.
    void failWindowRead(std::size_t position) { failingRead_ = position; }
    // Called with each window read's position, on the reading thread.
    void onWindowRead(std::function<void(std::size_t)> observer) {
        onWindowRead_ = std::move(observer);
    }

  private:
    sonavex::ArrayAudioSampleSource samples_;
    mutable std::mutex mutex_;
    mutable std::vector<Read> windowReads_;
    std::optional<std::size_t> failingRead_;
    std::function<void(std::size_t)> onWindowRead_;
};

// Holds model passes at the preprocessor until the test lets them on. A held pass also goes
// on when its task is cancelled, as a model call would end early; the pass then stops at the
// pipeline's next cancellation check.
class PassGate {
  public:
    // Called by the preprocessor: waits for this pass's turn.
    void enter() {
        std::unique_lock lock(mutex_);
        const int pass = arrived_++;
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, platform::concurrency::currentCancellationToken(),
                      [&] { return everyPassReleased_ || released_.contains(pass); });
        --inside_;
        changed_.notify_all();
    }
    // Lets the pass that arrived in this position (from 0) go on.
    void release(int pass) {
        std::lock_guard lock(mutex_);
        released_.insert(pass);
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        everyPassReleased_ = true;
        changed_.notify_all();
    }
    void waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= count; });
    }
    int arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    // Passes held at the gate right now.
    int held() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::set<int> released_;
    bool everyPassReleased_ = false;
    int arrived_ = 0;
    int inside_ = 0;
};

// A bundle of the version's scripted models whose preprocessor waits at the gate.
inline sonavex::AsrModels gatedBundle(const testsupport::TemporaryDirectory& folder,
                                      sonavex::AsrModelVersion version,
                                      const BundleOptions& options,
                                      std::shared_ptr<PassGate> gate) {
    auto bundle = scriptedBundle(folder, version, options);
    const auto frontEnd = options.frontEnd;
    bundle.preprocessor = loadProgrammaticModel(
        folder.path(), "gated-" + folder.path().filename().string() + "-preprocessor",
        observed(scriptedPreprocessorModel(), [gate, frontEnd](const MLFeatureProvider& input) {
            gate->enter();
            frontEnd->preprocessed(input);
        }));
    return bundle;
}

}  // namespace longaudiotest
