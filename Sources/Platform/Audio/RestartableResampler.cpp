#include "Platform/Audio/RestartableResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Audio/SampleRateConverter.h"

namespace platform::audio {
namespace {

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using Soxr = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

unsigned long recipeForQuality(int quality) {
    if (quality >= SampleRateConverter::maximumQuality) {
        return SOXR_VHQ;
    }
    if (quality >= SampleRateConverter::highQuality) {
        return SOXR_HQ;
    }
    if (quality >= SampleRateConverter::mediumQuality) {
        return SOXR_MQ;
    }
    if (quality >= SampleRateConverter::lowQuality) {
        return SOXR_LQ;
    }
    return SOXR_QQ;
}

Soxr makeSoxr(const ResamplerSettings& settings) {
    const unsigned long flags = settings.steep ? SOXR_STEEP_FILTER : 0;
    const soxr_quality_spec_t quality =
        soxr_quality_spec(recipeForQuality(settings.quality), flags);
    const soxr_io_spec_t formats = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    // The resampler filters in blocks of its transform's size: small transforms, small blocks.
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    if (settings.lowLatency) {
        runtime.log2_min_dft_size = 8;
        runtime.log2_large_dft_size = 10;
    }
    soxr_error_t error = nullptr;
    Soxr made(soxr_create(settings.inputRate, settings.outputRate, settings.channels, &error,
                          &formats, &quality, &runtime));
    if (error != nullptr || !made) {
        throw ResamplerError(std::string("Cannot create the resampler: ") +
                             (error != nullptr ? error : "unknown error"));
    }
    return made;
}

// The resampler only reads the array of channel pointers it writes through.
void* outputChannels(float* const* output) {
    return const_cast<float**>(output);
}

void check(soxr_error_t error) {
    if (error != nullptr) {
        throw ResamplerError(std::string("Resampling failed: ") + error);
    }
}

// Where a stream can start in a running resampler and meet exactly the arithmetic of a new
// one. The resampler filters its input in blocks, one every `blockFrames` input frames, and
// keeps every `decimation`-th filtered frame, counted from its first; a new resampler
// delivers its first block once `firstBlockFrames` input frames have come in. A stream that
// starts at a whole multiple of `period` input frames, behind zeros reaching back further
// than any block, meets the same blocks and the same decimation phase as in a new resampler.
struct StreamPlacement {
    std::int64_t decimation = 1;
    std::int64_t blockFrames = 0;
    std::int64_t firstBlockFrames = 0;
    std::int64_t period = 0;
};

std::int64_t roundedUp(std::int64_t value, std::int64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Output frames held back from and dropped at a time, and zeros fed at a time.
constexpr std::size_t scratchFrames = 4096;
// Blocks are found within this many input frames, or not at all.
constexpr std::int64_t placementSearchFrames = std::int64_t{1} << 16;

using Channels = std::vector<std::vector<float>>;

// Samples in [-1, 1) that look like noise, the same on every run.
Channels probeSignal(unsigned channels, std::int64_t frames) {
    Channels signal(channels, std::vector<float>(static_cast<std::size_t>(frames)));
    std::uint32_t seed = 0x9e3779b9u;
    for (auto& channel : signal) {
        for (auto& sample : channel) {
            seed = seed * 1664525u + 1013904223u;
            sample = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        }
    }
    return signal;
}

}  // namespace

struct RestartableResampler::State {
    explicit State(const ResamplerSettings& settings)
        : settings(settings),
          soxr(makeSoxr(settings)),
          zeros(scratchFrames, 0.0f),
          zeroPointers(settings.channels, zeros.data()),
          dropped(settings.channels, std::vector<float>(scratchFrames)) {
        for (auto& channel : dropped) {
            droppedPointers.push_back(channel.data());
        }
    }

    ResamplerSettings settings;
    Soxr soxr;
    // Known once restarts keep the filter.
    std::optional<StreamPlacement> placement;
    bool placementSought = false;
    // Frames into and out of the resampler since it was made or last cleared.
    std::int64_t fed = 0;
    std::int64_t received = 0;
    // The current stream: its first input frame, its input frames so far, the output frames
    // delivered, and, once its input has ended, all it delivers.
    std::int64_t streamStart = 0;
    std::int64_t streamFrames = 0;
    std::int64_t delivered = 0;
    std::optional<std::int64_t> streamOutput;

    std::vector<float> zeros;
    std::vector<const float*> zeroPointers;
    Channels dropped;
    std::vector<float*> droppedPointers;

    std::int64_t streamBase() const { return streamStart / placement->decimation; }

    // Input frames per output frame.
    double ratio() const { return settings.inputRate / settings.outputRate; }

    void feed(const float* const* input, std::size_t frames) {
        std::size_t produced = 0;
        check(
            soxr_process(soxr.get(), input, frames, nullptr, droppedPointers.data(), 0, &produced));
        fed += static_cast<std::int64_t>(frames);
    }

    void feedZeros(std::int64_t frames) {
        while (frames > 0) {
            const auto piece = static_cast<std::size_t>(
                std::min<std::int64_t>(frames, static_cast<std::int64_t>(scratchFrames)));
            feed(zeroPointers.data(), piece);
            frames -= static_cast<std::int64_t>(piece);
        }
    }

    std::size_t take(float* const* output, std::size_t room) {
        std::size_t produced = 0;
        check(soxr_process(soxr.get(), zeroPointers.data(), 0, nullptr, outputChannels(output),
                           room, &produced));
        received += static_cast<std::int64_t>(produced);
        return produced;
    }

    // Drops what the resampler makes before the current stream's first output frame; false
    // while some of that is still to come.
    bool skipToStream() {
        while (received < streamBase()) {
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(
                streamBase() - received, static_cast<std::int64_t>(scratchFrames)));
            if (take(droppedPointers.data(), wanted) == 0) {
                return false;
            }
        }
        return true;
    }

    std::size_t process(const float* const* input, std::size_t frames, float* const* output,
                        std::size_t room) {
        if (!placement) {
            std::size_t produced = 0;
            check(soxr_process(soxr.get(), input, frames, nullptr, outputChannels(output), room,
                               &produced));
            return produced;
        }
        feed(input, frames);
        streamFrames += static_cast<std::int64_t>(frames);
        if (!skipToStream()) {
            return 0;
        }
        const auto produced = take(output, room);
        delivered += static_cast<std::int64_t>(produced);
        return produced;
    }

    std::size_t flush(float* const* output, std::size_t room) {
        if (!placement) {
            std::size_t produced = 0;
            check(soxr_process(soxr.get(), nullptr, 0, nullptr, outputChannels(output), room,
                               &produced));
            return produced;
        }
        if (!streamOutput) {
            // As many frames as a new resampler ends the stream with; zeros up to the input
            // frame at which the block holding the last of them is filtered.
            streamOutput =
                static_cast<std::int64_t>(static_cast<double>(streamFrames) / ratio() + .5);
            const auto& where = *placement;
            const std::int64_t last = (streamBase() + *streamOutput - 1) * where.decimation;
            feedZeros(last / where.blockFrames * where.blockFrames + where.firstBlockFrames - fed);
        }
        const auto wanted =
            std::min<std::int64_t>(static_cast<std::int64_t>(room), *streamOutput - delivered);
        if (wanted <= 0 || !skipToStream()) {
            return 0;
        }
        const auto produced = take(output, static_cast<std::size_t>(wanted));
        delivered += static_cast<std::int64_t>(produced);
        return produced;
    }

    void restart() {
        if (placement) {
            placeNextStream();
            return;
        }
        clear();
        if (!std::exchange(placementSought, true)) {
            seekPlacement();
        }
    }

    // The next stream starts at the first multiple of the period beyond the reach of every
    // frame of the stream before.
    void placeNextStream() {
        const auto& where = *placement;
        const std::int64_t next = roundedUp(
            std::max(fed, streamStart + streamFrames + where.firstBlockFrames), where.period);
        feedZeros(next - fed);
        streamStart = next;
        streamFrames = 0;
        delivered = 0;
        streamOutput.reset();
    }

    // Clearing keeps the settings but designs the filter again; a resampler that cannot be
    // cleared is made afresh.
    void clear() {
        if (soxr_clear(soxr.get()) != nullptr) {
            soxr = makeSoxr(settings);
        }
        fed = received = streamStart = streamFrames = delivered = 0;
        streamOutput.reset();
    }

    void seekPlacement() {
        const double decimation = ratio();
        if (!(decimation >= 2 && decimation <= 256 && std::floor(decimation) == decimation)) {
            return;
        }
        placement = findPlacement(static_cast<std::int64_t>(decimation));
        if (placement && placementHolds()) {
            placeNextStream();
            return;
        }
        placement.reset();
        clear();
    }

    // Feeds a cleared resampler zeros a frame at a time and notes the input frames at which
    // its first blocks of output arrive.
    std::optional<StreamPlacement> findPlacement(std::int64_t decimation) {
        std::vector<std::int64_t> arrivals;
        while (arrivals.size() < 3 && fed < placementSearchFrames) {
            feed(zeroPointers.data(), 1);
            bool arrived = false;
            while (take(droppedPointers.data(), scratchFrames) > 0) {
                arrived = true;
            }
            if (arrived) {
                arrivals.push_back(fed);
            }
        }
        if (arrivals.size() < 3 || arrivals[2] - arrivals[1] != arrivals[1] - arrivals[0]) {
            return std::nullopt;
        }
        const std::int64_t block = arrivals[1] - arrivals[0];
        return StreamPlacement{decimation, block, arrivals[0], std::lcm(block, decimation)};
    }

    // Whether streams placed so give exactly what new resamplers give, on probes of a few
    // blocks and of part of one, one after the other.
    bool placementHolds() {
        for (const std::int64_t frames :
             {2 * placement->blockFrames + 7, placement->blockFrames / 2 + 3}) {
            const auto probe = probeSignal(settings.channels, frames);
            State fresh(settings);
            const auto expected = convertProbe(fresh, probe);
            placeNextStream();
            if (convertProbe(*this, probe) != expected) {
                return false;
            }
        }
        return true;
    }

    // The probe converted as one whole stream.
    static Channels convertProbe(State& state, const Channels& probe) {
        const auto frames = probe.front().size();
        const auto capacity =
            static_cast<std::size_t>(static_cast<double>(frames) / state.ratio()) + 64;
        Channels output(probe.size(), std::vector<float>(capacity));
        std::vector<const float*> in;
        std::vector<float*> out;
        for (std::size_t channel = 0; channel < probe.size(); ++channel) {
            in.push_back(probe[channel].data());
            out.push_back(output[channel].data());
        }
        std::size_t produced = state.process(in.data(), frames, out.data(), capacity);
        while (produced < capacity) {
            for (std::size_t channel = 0; channel < probe.size(); ++channel) {
                out[channel] = output[channel].data() + produced;
            }
            const auto tail = state.flush(out.data(), capacity - produced);
            produced += tail;
            if (tail == 0) {
                break;
            }
        }
        for (auto& channel : output) {
            channel.resize(produced);
        }
        return output;
    }
};

RestartableResampler::RestartableResampler(const ResamplerSettings& settings)
    : state_(std::make_unique<State>(settings)) {}
RestartableResampler::RestartableResampler(RestartableResampler&&) noexcept = default;
RestartableResampler& RestartableResampler::operator=(RestartableResampler&&) noexcept = default;
RestartableResampler::~RestartableResampler() = default;

std::size_t RestartableResampler::process(const float* const* input, std::size_t frames,
                                          float* const* output, std::size_t room) {
    return state_->process(input, frames, output, room);
}

std::size_t RestartableResampler::flush(float* const* output, std::size_t room) {
    return state_->flush(output, room);
}

void RestartableResampler::restart() {
    state_->restart();
}

}  // namespace platform::audio
