/*
 * Simulates a streaming LS-EEND diarizer and makes audio that it can recognise. The model keeps
 * its position in the stream in the state tensors, which the caller must feed back from each call
 * to the next; only the call count used for scripted failures lives in the model itself. Each call
 * logs its mask, adds one to every state element and turns the loudest mel band of each delayed
 * frame into speaker probabilities. The audio helpers use the same grouping of bands into slots,
 * so a tone made for a slot is meant to peak in that slot's bands.
 */
#include "SonavexTestSupport/ScriptedLSEENDModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "Sonavex/Shared/LogMelFeatures.h"

namespace testsupport::lseend {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::LSEENDMetadata;

constexpr auto f32 = MLMultiArrayDataType::float32;

struct StateTensor {
    std::string name;
    MLShape shape;
};

// Both the declared features and the prediction loop take their names and shapes from this list,
// so a change here reaches inputs and outputs together.
std::vector<StateTensor> stateTensors(const LSEENDMetadata& m) {
    const std::int64_t head = m.headDim();
    return {{"enc_kv", {m.encNLayers, 1, m.nHeads, head, head}},
            {"enc_scale", {m.encNLayers, 1}},
            {"enc_conv_cache", {m.encNLayers, 1, m.convKernelSize, m.nUnits}},
            {"cnn_window", {1, m.nUnits, 2 * m.convDelay}},
            {"dec_kv", {m.decNLayers, m.maxNspks, m.nHeads, head, head}},
            {"dec_scale", {m.decNLayers, 1}}};
}

std::shared_ptr<MLMultiArray> input(const MLFeatureProvider& provider, const std::string& name) {
    return provider.featureValue(name)->multiArrayValue();
}

// The slot whose band group holds the frame's largest value above 0.5.
std::optional<std::int64_t> speakerOf(const MLMultiArray& features, std::int64_t frame,
                                      const LSEENDMetadata& m) {
    // With 16 bands and 4 speakers a group is 4 bands, so band 9 belongs to slot 9 / 4 = 2. Bands
    // left over when the division is not exact are never looked at.
    const std::int64_t group = m.nMels / m.maxSpeakers;
    std::optional<std::int64_t> speaker;
    double loudest = 0.5;
    for (std::int64_t band = 0; band < group * m.maxSpeakers; ++band) {
        const double value = features.value(MLShape{0, frame, band});
        // The strict comparison makes a value of exactly 0.5 count as silence and lets the lowest
        // band win a tie.
        if (value > loudest) {
            loudest = value;
            speaker = band / group;
        }
    }
    return speaker;
}

}  // namespace

void LSEENDCallLog::record(std::vector<float> mask) {
    std::lock_guard lock(mutex_);
    masks_.push_back(std::move(mask));
}

// Returns a copy made under the lock, so a test can inspect it while predictions go on recording.
std::vector<std::vector<float>> LSEENDCallLog::masks() const {
    std::lock_guard lock(mutex_);
    return masks_;
}

std::size_t LSEENDCallLog::calls() const {
    std::lock_guard lock(mutex_);
    return masks_.size();
}

LSEENDMetadata lseendGeometry(std::int64_t chunkSize, std::int64_t subsampling,
                              std::int64_t contextSize, std::int64_t convDelay) {
    LSEENDMetadata m;
    m.chunkSize = chunkSize;
    // One output frame spans `subsampling` mel frames of 160 / 16000 = 0.01 s, so a subsampling of
    // 10 gives 0.1 s.
    m.frameDurationSeconds = static_cast<float>(subsampling) * 0.01f;
    m.maxSpeakers = 4;
    m.sampleRate = 16000;
    m.maxNspks = 4;
    m.hopLength = 160;
    m.winLength = 400;
    m.nMels = 16;
    m.contextSize = contextSize;
    m.subsampling = subsampling;
    m.convDelay = convDelay;
    m.nUnits = 8;
    m.nHeads = 2;
    m.encNLayers = 2;
    m.decNLayers = 1;
    m.convKernelSize = 3;
    return m;
}

platform::ml::ProgrammaticModel scriptedLSEENDModel(const LSEENDMetadata& m,
                                                    ScriptedLSEENDOptions options) {
    // Row 0 reads mel frame contextSize - convDelay * subsampling, which must not be negative. A
    // delay of 9 with a subsampling of 10 therefore needs a context of at least 90.
    if (m.contextSize < m.convDelay * m.subsampling) {
        throw std::invalid_argument("the scripted model reads delayed frames from the context");
    }
    const MLShape probsShape = options.probsShape.value_or(MLShape{1, m.chunkSize, m.maxSpeakers});
    std::vector<MLFeatureDescription> inputs{
        MLFeatureDescription::multiArray("features", f32, {1, m.melFrames(), m.nMels}),
        MLFeatureDescription::multiArray("valid_mask", f32, {m.chunkSize})};
    // Applies to the probabilities and the states only; "features" and "valid_mask" keep their
    // declared shapes either way.
    const auto declared = [&](const MLShape& shape) {
        return options.declaresShapes ? shape : MLShape{};
    };
    std::vector<MLFeatureDescription> outputs{
        MLFeatureDescription::multiArray("probs", f32, declared(probsShape))};
    for (const auto& tensor : stateTensors(m)) {
        inputs.push_back(
            MLFeatureDescription::multiArray(tensor.name, f32, declared(tensor.shape)));
        outputs.push_back(
            MLFeatureDescription::multiArray(tensor.name + "_new", f32, declared(tensor.shape)));
    }
    auto description = MLModelDescription::withFeatures(inputs, outputs);
    if (options.config) {
        description.creatorDefinedMetadata["config"] =
            options.config->empty() ? m.encode() : *options.config;
    }
    // Held by shared pointer so that copies of the prediction function count together. Unlike
    // "enc_scale", this count does not restart when the caller zeroes the state.
    const auto calls = std::make_shared<std::atomic<std::size_t>>(0);
    auto function = [m, options, probsShape, calls](const MLFeatureProvider& provider,
                                                    platform::ml::MLState*) {
        const std::size_t call = ++*calls;
        // The count has already advanced, so repeating the call after the failure succeeds. The
        // throw comes before the mask is recorded, so the failed call is missing from the log.
        if (options.failAtCall && *options.failAtCall == call) {
            throw std::runtime_error("scripted LS-EEND failure at call " + std::to_string(call));
        }
        const auto mask = input(provider, "valid_mask");
        std::vector<float> maskValues;
        for (std::int64_t i = 0; i < mask->count(); ++i) {
            maskValues.push_back(static_cast<float>(mask->value(i)));
        }
        options.log->record(std::move(maskValues));

        MLFeatureDictionary result;
        for (const auto& tensor : stateTensors(m)) {
            const auto state = input(provider, tensor.name);
            auto next = MLMultiArray::make(tensor.shape, f32);
            for (std::int64_t i = 0; i < state->count(); ++i) {
                next->setValue(i, state->value(i) + 1);
            }
            result.emplace(tensor.name + "_new", MLFeatureValue::fromMultiArray(next));
        }
        // Reads the incoming state, not the incremented one, so it is 0 on the first call of a
        // stream and 1 on the second.
        const auto stepsDone =
            static_cast<std::int64_t>(input(provider, "enc_scale")->value(std::int64_t{0}));
        const auto features = input(provider, "features");
        auto probs = MLMultiArray::make(probsShape, f32);
        // Keeps the writes inside an overridden shape: {1, 3, 4} holds 12 values, so only 3 rows
        // are filled even if the chunk is longer.
        const std::int64_t rows = std::min(m.chunkSize, probs->count() / m.maxSpeakers);
        for (std::int64_t j = 0; j < rows; ++j) {
            // With a chunk of 5 and a delay of 9, the first call covers frames -9 to -5, all
            // warm-up. On the second call row 4 gives 5 + 4 - 9 = 0, the first real frame; with a
            // subsampling of 10 and a context of 90 it is read at (4 - 9) * 10 + 90 = 40.
            const std::int64_t frame = stepsDone * m.chunkSize + j - m.convDelay;
            std::optional<std::int64_t> speaker;
            if (frame >= 0) {
                speaker =
                    speakerOf(*features, (j - m.convDelay) * m.subsampling + m.contextSize, m);
            }
            for (std::int64_t s = 0; s < m.maxSpeakers; ++s) {
                // The order matters: NaN overrides even warm-up rows. An empty speaker equals no
                // slot, so a frame without a loud band reads quiet in all of them.
                const float value = options.nanAtCall == call ? std::nanf("")
                                    : frame < 0               ? warmupProbability
                                    : speaker == s            ? speakingProbability
                                                              : quietProbability;
                probs->setValue(j * m.maxSpeakers + s, value);
            }
        }
        result.emplace("probs", MLFeatureValue::fromMultiArray(probs));
        return result;
    };
    return {description, function};
}

void writeLSEENDModel(const std::filesystem::path& path, const LSEENDMetadata& metadata,
                      ScriptedLSEENDOptions options) {
    // The name is derived from the path, so different paths get separate registrations and the
    // same path gives the same name again.
    const std::string name = "scripted-lseend:" + path.string();
    platform::ml::registerProgrammaticModel(name,
                                            scriptedLSEENDModel(metadata, std::move(options)));
    platform::ml::writeProgrammaticModelFolder(path, name);
}

double slotToneHz(const LSEENDMetadata& m, std::int64_t slot) {
    const std::int64_t fft = m.nFFT();
    const auto bank = sonavex::AudioMelSpectrogram::createMelFilterbank(
        fft, m.nMels, m.sampleRate, 0, static_cast<float>(m.sampleRate) / 2);
    const std::int64_t group = m.nMels / m.maxSpeakers;
    // With groups of 4, slot 1 uses band 1 * 4 + 2 = 6, which keeps the tone away from the
    // neighbouring slots' bands.
    const auto& band = bank[static_cast<std::size_t>(slot * group + group / 2)];
    const auto peak = std::max_element(band.begin(), band.end()) - band.begin();
    // Converts a bin to its centre frequency: at 16000 Hz and an FFT size of 512, bin 32 would be
    // 1000 Hz.
    return static_cast<double>(peak) * static_cast<double>(m.sampleRate) / static_cast<double>(fft);
}

std::vector<float> scriptedAudio(const LSEENDMetadata& m, const std::vector<AudioPart>& parts,
                                 double sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : static_cast<double>(m.sampleRate);
    const double fade = 0.05 * rate;
    std::vector<float> samples;
    for (const auto& part : parts) {
        const auto count = static_cast<std::size_t>(std::llround(part.seconds * rate));
        const double hz = part.slot ? slotToneHz(m, *part.slot) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!part.slot) {
                samples.push_back(0.0f);
                continue;
            }
            // Time runs from the start of the whole signal, not of the part, so a tone's phase
            // depends on where the part lies.
            const double t = static_cast<double>(samples.size()) / rate;
            const double edge = std::min(static_cast<double>(i), static_cast<double>(count - i));
            // A raised cosine over the distance to the nearer edge. At 16000 Hz the fade is 800
            // samples, so the gain is 0 at the first sample, 0.5 at sample 400 and 1 from sample
            // 800. A part shorter than 0.1 s never reaches full gain.
            const double gain =
                edge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade);
            samples.push_back(
                static_cast<float>(0.5 * gain * std::sin(2 * std::numbers::pi * hz * t)));
        }
    }
    return samples;
}

}  // namespace testsupport::lseend
