/*
 * Pulls PCM audio from a callback and turns it into the output format, resampling when the two
 * rates differ. convert() runs State::fill, which loops: fetch a buffer when none is pending,
 * present its next frames as float arrays, then either resample them or encode them straight into
 * the output. What one call leaves over, a partly read input buffer or audio inside the resampler,
 * stays in State for the next call. Once the callback reports the end, the resampler is flushed,
 * and after that the converter yields nothing more until reset(). Failures travel as exceptions
 * inside State and become an error result in convert().
 */
#include "Platform/Audio/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Platform/Audio/RestartableResampler.h"
#include "Platform/Audio/SampleCodec.h"

namespace platform::audio {
namespace {

// Input is handed to the resampler in slices of this many frames, so that its internal
// queue never holds much more than the output has room for.
constexpr std::uint32_t sliceFrames = 8192;

// Rounds up so that a fractional need still asks for the whole frame. The clamp must precede the
// cast, since casting a double outside the integer's range is undefined.
std::uint32_t clampedFrameCount(double frames) {
    constexpr double limit = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::clamp(std::ceil(frames), 0.0, limit));
}

// Ends a conversion call with the error status.
struct ConversionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One float array per channel, reused from call to call: it only allocates when asked for
// more channels or frames than ever before.
class PlanarScratch {
  public:
    // The pointers are taken anew on each call because growing a plane may move its storage;
    // pointers from an earlier call may then dangle. At least one float is kept per plane, so that
    // a request for 0 frames still yields non-null pointers.
    void resize(std::uint32_t channels, std::uint32_t frames) {
        planes_.resize(channels);
        pointers_.resize(channels);
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            planes_[channel].resize(std::max<std::uint32_t>(frames, 1));
            pointers_[channel] = planes_[channel].data();
        }
    }
    std::vector<float*>& pointers() { return pointers_; }

  private:
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
};

// The mean of the channels, frame by frame, into `mono`.
void mixDown(std::span<const float* const> channels, std::uint32_t frames, float* mono) {
    // Needs at least one channel: the first is copied, the others are added to it, and the sum is
    // scaled at the end. Samples 0.5 and 0.1 of two channels give 0.6 * 0.5 = 0.3.
    const float scale = 1.0f / static_cast<float>(channels.size());
    std::copy_n(channels[0], frames, mono);
    for (std::size_t channel = 1; channel < channels.size(); ++channel) {
        const float* source = channels[channel];
        for (std::uint32_t frame = 0; frame < frames; ++frame) {
            mono[frame] += source[frame];
        }
    }
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        mono[frame] *= scale;
    }
}

}  // namespace

// Everything a stream needs between calls to convert(). The pointer arrays get their sizes here,
// from the formats' channel counts, and later code just overwrites their entries.
struct SampleRateConverter::State {
    State(const AudioFormat& input, const AudioFormat& output)
        : inputFormat(input),
          outputFormat(output),
          slicePointers(output.channelCount()),
          destinationPointers(output.channelCount()),
          scratchOutputPointers(output.channelCount()),
          silentPointers(output.channelCount(), &silence),
          inputChannelPointers(input.channelCount()) {}

    AudioFormat inputFormat;
    AudioFormat outputFormat;
    SampleRateConverterAlgorithm algorithm = SampleRateConverterAlgorithm::normal;
    int quality = highQuality;
    bool downmix = false;
    bool lowLatency = false;

    // Empty until a conversion needs a rate change, and again after a failed restart. Its settings
    // are read when it is made, so later changes to algorithm, quality or lowLatency do not reach
    // an existing one.
    std::optional<RestartableResampler> resampler;
    // The input buffer being consumed and the first frame not yet consumed.
    const PCMBuffer* pending = nullptr;
    std::uint32_t pendingOffset = 0;
    // inputEnded means that the callback has no more to give, though a filtered tail may still be
    // due; finished means that the tail has been delivered too.
    bool inputEnded = false;
    bool finished = false;

    // Arrays of channel pointers handed to the resampler, made once so that a conversion
    // allocates nothing of its own.
    static constexpr float silence = 0;
    std::vector<const float*> slicePointers;
    std::vector<float*> destinationPointers;
    std::vector<const float*> scratchOutputPointers;
    const std::vector<const float*> silentPointers;
    std::vector<const float*> inputChannelPointers;
    PlanarScratch inputScratch;
    PlanarScratch mixScratch;
    PlanarScratch outputScratch;

    std::uint32_t channels() const { return outputFormat.channelCount(); }
    bool resamples() const { return inputFormat.sampleRate() != outputFormat.sampleRate(); }
    bool mixesDown() const {
        return downmix && outputFormat.channelCount() == 1 && inputFormat.channelCount() > 1;
    }
    // Gives 0 both without a buffer and with one fully read, which is what makes fill() ask for
    // more. The length is read from the caller's buffer each time, so shrinking that buffer below
    // pendingOffset would wrap the unsigned difference.
    std::uint32_t pendingFrames() const {
        return pending == nullptr ? 0 : pending->frameLength() - pendingOffset;
    }

    void createResampler();
    void reset();
    bool fetchInput(const InputCallback& input, std::uint32_t room);
    const float* const* inputSlice(std::uint32_t frames);
    const float* const* mixedSlice(std::uint32_t frames);
    std::uint32_t resample(const float* const* in, std::uint32_t inFrames, PCMBuffer& output,
                           std::uint32_t offset);
    std::uint32_t resamplePending(PCMBuffer& output, std::uint32_t offset);
    std::uint32_t copyPending(PCMBuffer& output, std::uint32_t offset);
    std::uint32_t fill(PCMBuffer& output, const InputCallback& input,
                       ConverterOutputStatus& status);
};

// The resampler gets the output's channel count because dropping or mixing channels happens before
// it, so no filtering is spent on channels that are not delivered.
void SampleRateConverter::State::createResampler() {
    resampler.emplace(
        ResamplerSettings{inputFormat.sampleRate(), outputFormat.sampleRate(), channels(), quality,
                          algorithm == SampleRateConverterAlgorithm::mastering, lowLatency});
}

// Asks for input; false when the input has nothing now.
bool SampleRateConverter::State::fetchInput(const InputCallback& input, std::uint32_t room) {
    // Asking for more releases the buffer read so far: its owner may now reuse or free it,
    // so it must not be looked at again, whatever the answer.
    pending = nullptr;
    pendingOffset = 0;
    // Input frames per output frame: from 48000 to 16000 Hz the ratio is 3, so room for 1000
    // frames asks for 3000. It is a hint; a shorter or longer buffer works as well, since what is
    // not used stays pending.
    const double ratio = inputFormat.sampleRate() / outputFormat.sampleRate();
    const ConverterInput answer = input(clampedFrameCount(room * ratio));
    switch (answer.status) {
        case ConverterInputStatus::endOfStream:
            inputEnded = true;
            pending = nullptr;
            // The end also answers true: fill() then goes round its loop again and finds
            // inputEnded set.
            return true;
        case ConverterInputStatus::noDataNow:
            return false;
        case ConverterInputStatus::haveData:
            break;
    }
    if (answer.buffer == nullptr) {
        throw ConversionFailure("The input callback reported data but handed over no buffer");
    }
    // The slices below take channel count and sample layout from inputFormat, so a buffer in
    // another format would be misread.
    if (!(answer.buffer->format() == inputFormat)) {
        throw ConversionFailure(
            "The input buffer's format " + answer.buffer->format().description() +
            " is not the converter's input format " + inputFormat.description());
    }
    // An empty buffer brings nothing; asking again at once could spin forever.
    if (answer.buffer->frameLength() == 0) {
        return false;
    }
    pending = answer.buffer;
    pendingOffset = 0;
    return true;
}

// The next frames of pending input as one float array per output channel: the buffer's
// own channels when it holds float32 planes, otherwise a decoded copy; with down-mixing, the
// mean of all its channels.
const float* const* SampleRateConverter::State::inputSlice(std::uint32_t frames) {
    if (mixesDown()) {
        return mixedSlice(frames);
    }
    // No float planes to point into, so the frames are decoded. The scratch has one array per
    // output channel, which makes decodeFrames stop after the first channels and leave the rest of
    // the input's out.
    if (pending->floatChannelData(0) == nullptr) {
        inputScratch.resize(channels(), frames);
        decodeFrames(*pending, pendingOffset, frames, inputScratch.pointers());
        std::copy(inputScratch.pointers().begin(), inputScratch.pointers().end(),
                  slicePointers.begin());
        return slicePointers.data();
    }
    // The resampler or encoder reads the caller's buffer directly here, without a copy, which is
    // why that buffer must stay unchanged while pending.
    for (std::uint32_t channel = 0; channel < channels(); ++channel) {
        slicePointers[channel] = pending->floatChannelData(channel) + pendingOffset;
    }
    return slicePointers.data();
}

// Unlike inputSlice, gathers all the input's channels, since each one counts in the mean. The
// result is a single array, so filling slicePointers[0] is enough: mixesDown() holds for a mono
// output alone.
const float* const* SampleRateConverter::State::mixedSlice(std::uint32_t frames) {
    const std::uint32_t inputChannels = inputFormat.channelCount();
    if (pending->floatChannelData(0) == nullptr) {
        inputScratch.resize(inputChannels, frames);
        decodeFrames(*pending, pendingOffset, frames, inputScratch.pointers());
        std::copy(inputScratch.pointers().begin(), inputScratch.pointers().end(),
                  inputChannelPointers.begin());
    } else {
        for (std::uint32_t channel = 0; channel < inputChannels; ++channel) {
            inputChannelPointers[channel] = pending->floatChannelData(channel) + pendingOffset;
        }
    }
    mixScratch.resize(1, frames);
    mixDown(inputChannelPointers, frames, mixScratch.pointers()[0]);
    slicePointers[0] = mixScratch.pointers()[0];
    return slicePointers.data();
}

// Runs the resampler once: takes the given input (none flushes the tail) and writes what
// fits into the output from the offset on.
std::uint32_t SampleRateConverter::State::resample(const float* const* in, std::uint32_t inFrames,
                                                   PCMBuffer& output, std::uint32_t offset) {
    // The offset must not exceed the capacity, or the unsigned difference would wrap; fill() and
    // resamplePending() keep to that.
    const std::uint32_t room = output.frameCapacity() - offset;
    const bool direct = output.floatChannelData(0) != nullptr;
    if (direct) {
        for (std::uint32_t channel = 0; channel < channels(); ++channel) {
            destinationPointers[channel] = output.floatChannelData(channel) + offset;
        }
    } else {
        // Output that is not float32 planes cannot take the resampler's floats directly, so they
        // land in scratch sized for the whole room and are encoded afterwards.
        outputScratch.resize(channels(), room);
        std::copy(outputScratch.pointers().begin(), outputScratch.pointers().end(),
                  destinationPointers.begin());
    }
    // A null input selects flush(), so a caller with no frames that does not want to end the
    // stream must pass a non-null array. The cast loses nothing, as the result is at most room.
    const auto frames = static_cast<std::uint32_t>(
        in == nullptr ? resampler->flush(destinationPointers.data(), room)
                      : resampler->process(in, inFrames, destinationPointers.data(), room));
    if (!direct) {
        std::copy(destinationPointers.begin(), destinationPointers.end(),
                  scratchOutputPointers.begin());
        encodeFrames(scratchOutputPointers, frames, output, offset);
    }
    return frames;
}

// First delivers what the resampler already holds, then, if there is room left, gives it
// the next slice of pending input.
std::uint32_t SampleRateConverter::State::resamplePending(PCMBuffer& output, std::uint32_t offset) {
    // Zero input frames drain finished output without feeding anything. The silent pointers stand
    // in because null would flush the stream.
    std::uint32_t produced = resample(silentPointers.data(), 0, output, offset);
    // The output is full, so pending input stays untouched and the next call resumes at the same
    // pendingOffset.
    if (offset + produced == output.frameCapacity()) {
        return produced;
    }
    const auto frames = std::min(pendingFrames(), sliceFrames);
    const float* const* slice = inputSlice(frames);
    produced += resample(slice, frames, output, offset + produced);
    // process() takes the whole slice even when its output does not fit, so the offset moves by
    // the frames given, not by those produced. If it throws, the offset stays where it was.
    pendingOffset += frames;
    return produced;
}

// Moves pending input straight to the output when the rates agree.
std::uint32_t SampleRateConverter::State::copyPending(PCMBuffer& output, std::uint32_t offset) {
    // One frame in gives one frame out, so the smaller of input left and room left decides: 300
    // pending frames and room for 200 copy 200 and leave 100 for the next call.
    const auto frames = std::min(pendingFrames(), output.frameCapacity() - offset);
    encodeFrames({inputSlice(frames), channels()}, frames, output, offset);
    pendingOffset += frames;
    return frames;
}

std::optional<SampleRateConverter> SampleRateConverter::make(const AudioFormat& inputFormat,
                                                             const AudioFormat& outputFormat) {
    if (outputFormat.channelCount() > inputFormat.channelCount()) {
        return std::nullopt;
    }
    return SampleRateConverter(std::make_unique<State>(inputFormat, outputFormat));
}

// Constructor, moves and destructor are defined here because destroying the unique_ptr needs the
// complete State, which the header merely declares.
SampleRateConverter::SampleRateConverter(std::unique_ptr<State> state) : state_(std::move(state)) {}
SampleRateConverter::SampleRateConverter(SampleRateConverter&&) noexcept = default;
SampleRateConverter& SampleRateConverter::operator=(SampleRateConverter&&) noexcept = default;
SampleRateConverter::~SampleRateConverter() = default;

const AudioFormat& SampleRateConverter::inputFormat() const {
    return state_->inputFormat;
}
const AudioFormat& SampleRateConverter::outputFormat() const {
    return state_->outputFormat;
}

SampleRateConverterAlgorithm SampleRateConverter::sampleRateConverterAlgorithm() const {
    return state_->algorithm;
}
void SampleRateConverter::setSampleRateConverterAlgorithm(SampleRateConverterAlgorithm algorithm) {
    state_->algorithm = algorithm;
}
int SampleRateConverter::sampleRateConverterQuality() const {
    return state_->quality;
}
// Changes the stored setting alone; fill() reads it when it makes a resampler, and reset()
// normally keeps the one already made.
void SampleRateConverter::setSampleRateConverterQuality(int quality) {
    state_->quality = std::clamp(quality, minimumQuality, maximumQuality);
}

bool SampleRateConverter::downmix() const {
    return state_->downmix;
}
void SampleRateConverter::setDownmix(bool downmix) {
    state_->downmix = downmix;
}

bool SampleRateConverter::lowLatency() const {
    return state_->lowLatency;
}
void SampleRateConverter::setLowLatency(bool lowLatency) {
    state_->lowLatency = lowLatency;
}

void SampleRateConverter::reset() {
    state_->reset();
}

// Forgets the stream but not the settings. The unread rest of a pending buffer is dropped with its
// pointer, and the next conversion starts by asking the callback again.
void SampleRateConverter::State::reset() {
    pending = nullptr;
    pendingOffset = 0;
    inputEnded = false;
    finished = false;
    // A resampler that cannot start again is made afresh by the next conversion.
    try {
        if (resampler) {
            resampler->restart();
        }
    } catch (const ResamplerError&) {
        resampler.reset();
    }
}

ConversionResult SampleRateConverter::convert(PCMBuffer& output, const InputCallback& input) {
    auto& state = *state_;
    // Refused before the output is touched, so a buffer in the wrong format keeps its frame
    // length.
    if (!(output.format() == state.outputFormat)) {
        return {ConverterOutputStatus::error,
                "The output buffer's format " + output.format().description() +
                    " is not the converter's output format " + state.outputFormat.description()};
    }
    // Emptied first so that a failure halfway leaves a length of 0 rather than a stale one.
    // Exceptions of other types, such as one thrown by the callback, pass through to the caller.
    output.setFrameLength(0);
    try {
        ConverterOutputStatus status = ConverterOutputStatus::haveData;
        output.setFrameLength(state.fill(output, input, status));
        return {status, std::nullopt};
    } catch (const ConversionFailure& failure) {
        return {ConverterOutputStatus::error, failure.what()};
    } catch (const ResamplerError& failure) {
        return {ConverterOutputStatus::error, failure.what()};
    }
}

// Each pass of the loop ends the stream, fetches input or moves audio, in that order of
// preference. Frames may come with any of the three statuses it sets, so a caller must use the
// output on inputRanDry and endOfStream too.
std::uint32_t SampleRateConverter::State::fill(PCMBuffer& output, const InputCallback& input,
                                               ConverterOutputStatus& status) {
    if (finished) {
        status = ConverterOutputStatus::endOfStream;
        return 0;
    }
    // If making it throws, the resampler stays empty and the next conversion tries again.
    if (resamples() && !resampler) {
        createResampler();
    }
    const std::uint32_t capacity = output.frameCapacity();
    std::uint32_t produced = 0;
    while (produced < capacity) {
        if (inputEnded) {
            const std::uint32_t room = capacity - produced;
            const std::uint32_t tail = resamples() ? resample(nullptr, 0, output, produced) : 0;
            produced += tail;
            // Fewer frames than the room proves that nothing remains. A tail of exactly 500 frames
            // in room for 500 leaves the status at the haveData set by convert(); the next call
            // flushes 0 frames and reports endOfStream.
            if (tail < room) {
                finished = true;
                status = ConverterOutputStatus::endOfStream;
            }
            return produced;
        }
        if (pendingFrames() == 0) {
            if (!fetchInput(input, capacity - produced)) {
                status = ConverterOutputStatus::inputRanDry;
                return produced;
            }
            // Back to the top, because a successful fetch may have brought the end of the stream
            // instead of a buffer.
            continue;
        }
        // May add 0 frames while the resampler gathers enough input; the loop still advances,
        // since the slice has been consumed.
        produced += resamples() ? resamplePending(output, produced) : copyPending(output, produced);
    }
    status = ConverterOutputStatus::haveData;
    return produced;
}

}  // namespace platform::audio
