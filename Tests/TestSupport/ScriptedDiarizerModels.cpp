/*
 * Lets tests write who speaks when straight into audio samples, and builds segmentation and
 * embedding models that read it back. The first sample of a frame encodes its class and the second
 * its voice; the segmentation model turns the class into a score, and the embedding model adds up
 * mask weights per voice. Expected results thus follow from the frames a test wrote and the masks
 * the caller computed. Each model numbers its own predictions from 0, and a scripted failure
 * refers to that number.
 */
#include "TestSupport/ScriptedDiarizerModels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "Platform/ML/MLModelError.h"
#include "TestSupport/MultiArrayValues.h"

namespace testsupport::diarizer {

namespace {

using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;

// Classes are written in eighths and voices in sixteenths: exact in every float format.
constexpr float classStep = 1.0f / 8;
constexpr float voiceStep = 1.0f / 16;

std::shared_ptr<MLMultiArray> input(const MLFeatureProvider& provider, const char* name) {
    return provider.featureValue(name)->multiArrayValue();
}

// An unset predicate means no failure. The call number is zero-based, so a predicate that is true
// for 0 fails the first prediction.
void throwIfScripted(const std::function<bool(int)>& throwsAt, int call, const char* model) {
    if (throwsAt && throwsAt(call)) {
        throw platform::ml::MLModelError::predictionFailed(
            {}, std::string("scripted ") + model + " failure at call " + std::to_string(call));
    }
}

}  // namespace

// The window start is counted in samples but the frame in frames. Class 3 is stored as 0.375 and
// voice 5 as 0.3125. Just these two samples change, and the audio must reach at least that far.
void setFrame(std::span<float> audio, std::int64_t windowStart, std::int64_t frame,
              FrameContent content) {
    const auto first = static_cast<std::size_t>(windowStart + frame * samplesPerFrame);
    audio[first] = static_cast<float>(content.powersetClass) * classStep;
    audio[first + 1] = static_cast<float>(content.voice) * voiceStep;
}

// The end is exclusive: from 10 to 12 writes frames 10 and 11, and an empty or reversed range
// writes nothing.
void setFrames(std::span<float> audio, std::int64_t windowStart, std::int64_t from, std::int64_t to,
               FrameContent content) {
    for (std::int64_t frame = from; frame < to; ++frame) {
        setFrame(audio, windowStart, frame, content);
    }
}

// Undoes setFrame for a span that begins at the window's start. Rounding recovers the whole
// number, as 0.375 / 0.125 = 3. A frame whose two samples do not both fit in the window reads as
// default content.
FrameContent frameAt(std::span<const float> window, std::int64_t frame) {
    const auto first = static_cast<std::size_t>(frame * samplesPerFrame);
    if (first + 1 >= window.size()) {
        return {};
    }
    return {static_cast<int>(std::lround(window[first] / classStep)),
            static_cast<int>(std::lround(window[first + 1] / voiceStep))};
}

std::vector<float> voiceVector(int voice) {
    std::vector<float> vector(embeddingSize, 0.0f);
    // The checked access throws for a voice outside the vector; a negative one turns into a huge
    // index and throws too.
    vector.at(static_cast<std::size_t>(voice)) = 1.0f;
    return vector;
}

// The returned view points into this call's own samples, so the call must outlive it.
std::span<const float> EmbeddingCall::waveformRow(std::int64_t row) const {
    return std::span(waveform).subspan(static_cast<std::size_t>(row * windowSamples),
                                       static_cast<std::size_t>(windowSamples));
}

std::span<const float> EmbeddingCall::maskRow(std::int64_t row) const {
    // The mask always has three rows, so its frame count follows from its size and need not equal
    // the segmentation model's.
    const std::size_t frames = mask.size() / 3;
    return std::span(mask).subspan(static_cast<std::size_t>(row) * frames, frames);
}

ProgrammaticModel scriptedSegmentationModel(SegmentationOptions options) {
    const char* outputName = options.segments ? "segments" : "logits";
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("audio", MLMultiArrayDataType::float32,
                                              {1, 1, windowSamples})},
            {MLFeatureDescription::multiArray(
                outputName, options.scoreType,
                options.shape.value_or(MLShape{1, frameCount, options.classes}))}),
        [options, outputName, calls](const MLFeatureProvider& provider, platform::ml::MLState*) {
            // The number is taken before the hook runs, so a prediction held up in the hook keeps
            // its place in the order of arrival.
            const int call = calls->fetch_add(1);
            if (options.onPrediction) {
                options.onPrediction();
            }
            auto audio = valuesOf<float>(*input(provider, "audio"));
            // A scripted failure uses up a call number and runs the hook, but it throws before the
            // log is reached, so the log holds only predictions that got past this point.
            throwIfScripted(options.throwsAt, call, "segmentation");
            std::shared_ptr<MLMultiArray> scores;
            if (options.shape) {
                scores = MLMultiArray::make(*options.shape, options.scoreType);
            } else {
                scores = MLMultiArray::make({1, frameCount, options.classes}, options.scoreType);
                for (std::int64_t frame = 0; frame < frameCount; ++frame) {
                    const int written = frameAt(audio, frame).powersetClass;
                    // A class the model does not have leaves the frame's row without a 1 instead
                    // of writing outside the array.
                    if (written >= 0 && written < options.classes) {
                        scores->setValue(MLShape{0, frame, written}, 1.0);
                    }
                }
            }
            if (options.log) {
                options.log->record(std::move(audio));
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(scores)}};
        }};
}

ProgrammaticModel scriptedEmbeddingModel(EmbeddingOptions options) {
    const char* outputName = options.embedding ? "embedding" : "speaker";
    auto calls = std::make_shared<std::atomic<int>>(0);
    return {
        MLModelDescription::withFeatures(
            {MLFeatureDescription::multiArray("waveform", MLMultiArrayDataType::float32,
                                              {3, windowSamples}),
             MLFeatureDescription::multiArray("mask", MLMultiArrayDataType::float32,
                                              {3, options.frames})},
            {MLFeatureDescription::multiArray(outputName, options.embeddingType, {})}),
        [options, outputName, calls](const MLFeatureProvider& provider, platform::ml::MLState*) {
            const int call = calls->fetch_add(1);
            if (options.onPrediction) {
                options.onPrediction();
            }
            // The samples and masks are copied out first, because the rows below are views into
            // this object and the log later takes it over.
            EmbeddingCall seen{valuesOf<float>(*input(provider, "waveform")),
                               valuesOf<float>(*input(provider, "mask"))};
            throwIfScripted(options.throwsAt, call, "embedding");
            std::shared_ptr<MLMultiArray> embedding;
            if (options.shape) {
                embedding = MLMultiArray::make(*options.shape, options.embeddingType);
            } else {
                embedding = MLMultiArray::make({3, options.rowLength}, options.embeddingType);
                for (std::int64_t row = 0; row < 3; ++row) {
                    const auto waveform = seen.waveformRow(row);
                    const auto mask = seen.maskRow(row);
                    // Each voice has its own element, holding the sum of the mask over its frames.
                    // A mask of 1 on 40 frames of voice 2 and of 0.5 on 10 frames of voice 3 gives
                    // 40 in element 2 and 5 in element 3. The sums are not normalised.
                    std::vector<double> sum(static_cast<std::size_t>(options.rowLength), 0.0);
                    for (std::size_t frame = 0; frame < mask.size(); ++frame) {
                        const int voice = frameAt(waveform, static_cast<std::int64_t>(frame)).voice;
                        // Voice 0 stands for nobody and adds nothing, so element 0 stays 0. Voices
                        // beyond the row length are ignored as well.
                        if (voice > 0 && voice < options.rowLength) {
                            sum[static_cast<std::size_t>(voice)] += mask[frame];
                        }
                    }
                    for (std::int64_t i = 0; i < options.rowLength; ++i) {
                        embedding->setValue(MLShape{row, i}, sum[static_cast<std::size_t>(i)]);
                    }
                }
            }
            // Must follow the loop above, since moving the call away ends the use of its row
            // views.
            if (options.log) {
                options.log->record(std::move(seen));
            }
            return MLFeatureDictionary{{outputName, MLFeatureValue::fromMultiArray(embedding)}};
        }};
}

void writeDiarizerModelFolder(const std::filesystem::path& folder, SegmentationOptions segmentation,
                              EmbeddingOptions embedding) {
    const auto place = [&](const std::string& fileName, ProgrammaticModel model) {
        // The full path is part of the name, so models written to different folders in one process
        // do not replace each other.
        const std::string name = "scripted-diarizer:" + (folder / fileName).string();
        // Registered before the folder is written, so the name the folder refers to already exists
        // when something loads it.
        platform::ml::registerProgrammaticModel(name, std::move(model));
        platform::ml::writeProgrammaticModelFolder(folder / fileName, name);
    };
    place("pyannote_segmentation.mlmodelc", scriptedSegmentationModel(std::move(segmentation)));
    place("wespeaker_v2.mlmodelc", scriptedEmbeddingModel(std::move(embedding)));
}

}  // namespace testsupport::diarizer
