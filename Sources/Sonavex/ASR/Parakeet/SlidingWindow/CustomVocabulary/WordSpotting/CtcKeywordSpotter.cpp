/*
 * Finds the terms of a custom vocabulary in audio by their CTC scores. Samples are padded to the
 * length the models take and run through a mel model and then an encoder, whose output becomes
 * rows of per-frame log-probabilities with the blank biased and the padding's frames cut. Audio
 * longer than one window is run in overlapping windows whose rows are joined on one time scale.
 * The search then walks the rows for the terms and turns frames into seconds; it needs no model,
 * only rows. Bias and search share one blank id, so it must name the blank's column in the model
 * output.
 */
#include "Sonavex/ASR/Parakeet/SlidingWindow/CustomVocabulary/WordSpotting/CtcKeywordSpotter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Platform/DSP/Float16.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/ML/MLPredictionOptions.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/MultiArrayOutput.h"

namespace sonavex {

namespace {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr const char* audioInput = "audio";
constexpr const char* audioLengthInput = "audio_length";
constexpr const char* melFeaturesName = "melspectrogram_features";
constexpr const char* melLengthName = "mel_length";
constexpr const char* constantInput = "input_1";
constexpr const char* rawOutput = "ctc_head_raw_output";
constexpr const char* headOutput = "ctc_head_output";
constexpr float ln2 = 0.6931472f;

// The value passes through a double, which holds every 32-bit integer exactly.
std::shared_ptr<MLMultiArray> int32Scalar(std::int64_t value) {
    auto array = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    array->setValue(0, static_cast<double>(value));
    return array;
}

// A length a model reported as a number of any element type; one that is not a number is
// no length at all (below 1), and a huge one is held within 64 bits rather than converted
// out of range.
std::int64_t lengthFromElement(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Below the largest 64-bit integer (about 9.2e18), so the cast is defined even for an infinite
    // input.
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// The log of the mean of two probabilities given as logs.
float logMeanExp(float a, float b) {
    // With the larger log taken out, one exponential is exactly 1 and the other at most 1, so the
    // sum lies between 1 and 2 and its log is finite however small both probabilities are.
    // Subtracting ln2 halves the sum: the logs of 0.5 and 0.25 give the log of 0.375.
    const float m = std::max(a, b);
    // Two zero probabilities: going on would compute -infinity minus -infinity, which is NaN.
    if (m == -std::numeric_limits<float>::infinity()) {
        return m;
    }
    return m + std::log(std::exp(a - m) + std::exp(b - m)) - ln2;
}

// Reads element `offset` of a CTC output as a 32-bit float, whatever its element type.
class ElementReader {
  public:
    // The element type is looked at once here, not for each element. The reader keeps a reference
    // and raw pointers into the array, so the array must outlive it.
    explicit ElementReader(const MLMultiArray& array) : array_(array) {
        if (array.dataType() == MLMultiArrayDataType::float32) {
            floats_ = array.data<float>();
        } else if (array.dataType() == MLMultiArrayDataType::float16) {
            halves_ = array.data<platform::dsp::HalfBits>();
        }
    }

    // The offset counts elements in storage, with strides already applied; it is not a logical
    // index. Types other than the two floats take the slower generic read.
    float operator()(std::int64_t offset) const {
        if (floats_ != nullptr) {
            return floats_[offset];
        }
        if (halves_ != nullptr) {
            return platform::dsp::halfToFloat(halves_[offset]);
        }
        return static_cast<float>(array_.valueAtStorageOffset(offset));
    }

  private:
    const MLMultiArray& array_;
    const float* floats_ = nullptr;
    const platform::dsp::HalfBits* halves_ = nullptr;
};

}  // namespace

// The models are not checked here but when a window is run, so a spotter without them can still
// search log-probabilities that it is handed.
CtcKeywordSpotter::CtcKeywordSpotter(CtcModels models, int blankId)
    : models_(std::move(models)), blankId_(blankId) {}

// Built on the first call, which the language makes safe across threads, and kept until the
// program ends.
const AppLogger& CtcKeywordSpotter::logger() {
    static const AppLogger spotterLogger("CtcKeywordSpotter");
    return spotterLogger;
}

// --- Log-softmax and blank bias ---

std::vector<float> CtcKeywordSpotter::logSoftmax(std::span<const float> logits, float temperature) {
    std::vector<float> row(logits.begin(), logits.end());
    if (row.empty()) {
        return row;
    }
    // Dividing before normalising keeps the result a distribution: a temperature above 1 flattens
    // it, one between 0 and 1 sharpens it.
    if (temperature != 1.0f) {
        for (float& value : row) {
            value /= temperature;
        }
    }
    // With the maximum subtracted, every exponent is at most 0, so large logits can't overflow and
    // the sum is at least 1. Logits {2, 0} give a sum of 1 + 0.135, a log of 0.127 and the row
    // {-0.127, -2.127}.
    const float maximum = *std::max_element(row.begin(), row.end());
    float sum = 0;
    for (const float value : row) {
        sum += std::exp(value - maximum);
    }
    const float logSum = std::log(sum);
    for (float& value : row) {
        value = value - maximum - logSum;
    }
    return row;
}

// Does for logits already held in rows what makeLogProbs does for a model's array; the two must
// treat the bias alike, or scores from the two routes can't be compared.
CtcLogProbs CtcKeywordSpotter::applyLogSoftmax(const CtcLogProbs& rawLogits, int blankId,
                                               float temperature, float blankBias) {
    CtcLogProbs rows;
    rows.reserve(rawLogits.size());
    for (const auto& logits : rawLogits) {
        auto row = logSoftmax(logits, temperature);
        // A negative blank id names no column: the row is left as it is.
        if (blankBias != 0.0f && blankId >= 0 && static_cast<std::size_t>(blankId) < row.size()) {
            // Taken off after normalising, so only the blank's column moves and the row no longer
            // sums to one. A positive bias makes blanks cost more; a negative one favours them.
            row[static_cast<std::size_t>(blankId)] -= blankBias;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- One window ---

std::pair<std::shared_ptr<MLMultiArray>, std::int64_t> CtcKeywordSpotter::prepareAudioArray(
    std::span<const float> audioSamples) const {
    // Samples past one window are dropped here, so longer audio must be split beforehand. The
    // count is returned with the array because the padding can't be told from silence afterwards.
    const auto valid = std::min<std::int64_t>(std::ssize(audioSamples), maxModelSamples);
    bool twoDimensions = false;
    bool halfPrecision = false;
    // The mel model's own description decides rank and element type; without a constraint on the
    // audio input, a one-dimensional float32 array is made.
    const auto& inputs = models_.melSpectrogram->description().inputDescriptionsByName;
    if (const auto audio = inputs.find(audioInput);
        audio != inputs.end() && audio->second.multiArrayConstraint) {
        twoDimensions = audio->second.multiArrayConstraint->shape.size() == 2;
        halfPrecision =
            audio->second.multiArrayConstraint->dataType == MLMultiArrayDataType::float16;
    }
    auto array = MLMultiArray::make(
        twoDimensions ? platform::ml::MLShape{1, maxModelSamples}
                      : platform::ml::MLShape{maxModelSamples},
        halfPrecision ? MLMultiArrayDataType::float16 : MLMultiArrayDataType::float32);
    // A fresh array is zero-filled and densely packed: the samples go first, the padding stays.
    const auto samples = audioSamples.first(static_cast<std::size_t>(valid));
    if (halfPrecision) {
        platform::dsp::convertFloatToHalf(
            samples, std::span(array->data<platform::dsp::HalfBits>(), samples.size()));
    } else {
        std::copy(samples.begin(), samples.end(), array->data<float>());
    }
    return {std::move(array), valid};
}

std::shared_ptr<MLFeatureProvider> CtcKeywordSpotter::makeAudioFeatureProvider(
    std::shared_ptr<MLMultiArray> array, std::int64_t length) {
    return std::make_shared<MLDictionaryFeatureProvider>(platform::ml::MLFeatureDictionary{
        {audioInput, MLFeatureValue::fromMultiArray(std::move(array))},
        {audioLengthInput, MLFeatureValue::fromMultiArray(int32Scalar(length))},
    });
}

std::shared_ptr<MLFeatureProvider> CtcKeywordSpotter::makeEncoderInput(
    std::shared_ptr<MLMultiArray> melFeatures, std::optional<std::int64_t> melLength) {
    const auto& shape = melFeatures->shape();
    // The shape must be read before the features are moved into the dictionary below. Without a
    // given length, the last dimension counts as the frames.
    const std::int64_t length = melLength.value_or(shape.empty() ? 0 : shape.back());
    if (length < 1) {
        throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");
    }
    platform::ml::MLFeatureDictionary features = {
        {melFeaturesName, MLFeatureValue::fromMultiArray(std::move(melFeatures))},
        {melLengthName, MLFeatureValue::fromMultiArray(int32Scalar(length))},
    };
    // The exported encoder carries a constant input of its own; a model without it runs
    // without it, so failing to make it is no reason to fail.
    try {
        auto one = MLMultiArray::make({1, 1, 1, 1}, MLMultiArrayDataType::float16);
        one->setValue(0, 1.0);
        features.emplace(constantInput, MLFeatureValue::fromMultiArray(std::move(one)));
    } catch (...) {
    }
    return std::make_shared<MLDictionaryFeatureProvider>(std::move(features));
}

// Turns the encoder output into one row per frame. Rank 3 is read as (batch, frames, classes),
// rank 4 as (batch, classes, 1, frames); any other rank throws, even for an empty array.
CtcLogProbs CtcKeywordSpotter::makeLogProbs(const MLMultiArray& output, float temperature,
                                            float blankBias) const {
    const auto& shape = output.shape();
    const auto& strides = output.strides();
    std::int64_t frames = 0;
    std::int64_t classes = 0;
    std::int64_t frameStride = 0;
    std::int64_t classStride = 0;
    if (shape.size() == 3) {
        frames = shape[1];
        classes = shape[2];
        frameStride = strides[1];
        classStride = strides[2];
    } else if (shape.size() == 4) {
        classes = shape[1];
        frames = shape[3];
        classStride = strides[1];
        frameStride = strides[3];
    } else {
        throw ASRError::processingFailed("Unexpected CTC output rank: " +
                                         platform::ml::formatShape(shape));
    }
    // Every element read sits at index 0 of the other dimensions: an empty dimension anywhere
    // leaves nothing to read.
    if (output.count() == 0 || frames < 1 || classes < 1) {
        return {};
    }

    // Offsets are built from the strides, since an array may be stored with padding between rows.
    // For shape {1, 4, 1, 3} with strides {12, 3, 3, 1}, frame 2 of class 1 is at 2 * 1 + 1 * 3 =
    // 5.
    const ElementReader read(output);
    CtcLogProbs rows;
    rows.reserve(static_cast<std::size_t>(frames));
    // One buffer serves all frames: logSoftmax works on a copy, and every element is overwritten
    // for the next frame.
    std::vector<float> logits(static_cast<std::size_t>(classes));
    for (std::int64_t t = 0; t < frames; ++t) {
        for (std::int64_t v = 0; v < classes; ++v) {
            logits[static_cast<std::size_t>(v)] = read(t * frameStride + v * classStride);
        }
        auto row = logSoftmax(logits, temperature);
        if (blankBias != 0.0f && blankId_ >= 0 && blankId_ < classes) {
            row[static_cast<std::size_t>(blankId_)] -= blankBias;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Cuts the rows that come from padding, taking the model's frames as spread evenly over a full
// window. With 128 frames and audio filling a quarter of the window, 32 rows stay.
CtcLogProbs CtcKeywordSpotter::trimLogProbs(CtcLogProbs logProbs, std::int64_t audioSampleCount) {
    const auto frames = static_cast<std::int64_t>(logProbs.size());
    if (frames == 0 || audioSampleCount >= maxModelSamples) {
        return logProbs;
    }
    const double samplesPerFrame =
        static_cast<double>(maxModelSamples) / static_cast<double>(frames);
    // Rounded up so that a frame only partly filled with audio is kept; the clamp keeps at least
    // one row and never more than there are.
    const double needed = std::ceil(static_cast<double>(audioSampleCount) / samplesPerFrame);
    const auto kept =
        static_cast<std::int64_t>(std::clamp(needed, 1.0, static_cast<double>(frames)));
    logProbs.resize(static_cast<std::size_t>(kept));
    return logProbs;
}

// Runs one window of at most maxModelSamples through both models. Throws when a model is absent,
// an expected output is missing or the mel length is below 1.
CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeWithStagedModels(
    std::span<const float> audioSamples) const {
    if (!models_.melSpectrogram || !models_.encoder) {
        throw ASRError::notInitialized();
    }
    auto [audio, valid] = prepareAudioArray(audioSamples);
    const auto melOutputs = models_.melSpectrogram->prediction(
        *makeAudioFeatureProvider(std::move(audio), valid), platform::ml::MLPredictionOptions{});

    auto melFeatures = multiArrayOutput(*melOutputs, melFeaturesName);
    if (!melFeatures) {
        throw ASRError::processingFailed(
            "Missing melspectrogram_features from CTC MelSpectrogram model");
    }
    // The length the model reports comes first, the last dimension of the features second. A
    // reported length below 1 is passed on and makes makeEncoderInput throw, unless the
    // four-dimensional case replaces it.
    std::optional<std::int64_t> melLength;
    if (const auto reported = multiArrayOutput(*melOutputs, melLengthName);
        reported && reported->count() > 0) {
        melLength = lengthFromElement(reported->value(0));
    } else if (!melFeatures->shape().empty()) {
        melLength = melFeatures->shape().back();
    }
    // Four-dimensional features hold their frames in dimension 2, whatever the model says.
    if (melFeatures->shape().size() == 4) {
        melLength = melFeatures->shape()[2];
    }

    const auto encoderOutputs = models_.encoder->prediction(
        *makeEncoderInput(std::move(melFeatures), melLength), platform::ml::MLPredictionOptions{});
    // Either output gets the same log-softmax. Values that are already log-probabilities come
    // through it unchanged, but for rounding, at temperature 1.
    auto output = multiArrayOutput(*encoderOutputs, rawOutput);
    if (!output) {
        output = multiArrayOutput(*encoderOutputs, headOutput);
    }
    if (!output) {
        throw ASRError::processingFailed(
            "Missing CTC head output from encoder model (expected ctc_head_raw_output or "
            "ctc_head_output)");
    }

    CtcLogProbResult result;
    result.logProbs = trimLogProbs(makeLogProbs(*output, temperature_, blankBias_), valid);
    result.totalFrames = static_cast<int>(result.logProbs.size());
    result.audioSamplesUsed = valid;
    // Seconds per kept row, from the real samples and not the padded window. As the row count was
    // rounded up, it can differ slightly between windows.
    result.frameDuration = result.totalFrames == 0
                               ? 0.0
                               : static_cast<double>(valid) / result.totalFrames / sampleRate;
    return result;
}

// --- Several windows ---

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbsChunked(
    std::span<const float> audioSamples) const {
    const auto total = std::ssize(audioSamples);
    // Each window starts this far after the last, so neighbours share chunkOverlapSamples samples.
    constexpr std::int64_t stride = maxModelSamples - chunkOverlapSamples;

    std::vector<CtcLogProbResult> windows;
    for (std::int64_t start = 0; start < total; start += stride) {
        const std::int64_t end = std::min(total, start + maxModelSamples);
        windows.push_back(computeWithStagedModels(audioSamples.subspan(
            static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
        // Stops at the window that reaches the end; another would hold only samples already
        // covered. With windows of 100, an overlap of 20 and 180 samples, the starts are 0 and 80,
        // and 160 is not run. It also means that each later window is longer than the overlap.
        if (start + maxModelSamples >= total) {
            break;
        }
    }

    // The first window's frames set the time scale of the whole.
    const double frameDuration = windows.empty() ? 0.0 : windows.front().frameDuration;
    // Written as a negation so that NaN is caught too. A first window without rows has duration 0
    // and ends here, so the merge below can count on window 0 having rows.
    if (!(frameDuration > 0) || !std::isfinite(frameDuration)) {
        return {};
    }
    // The overlap in frames, rounded down: 2 seconds at 0.125 seconds a frame are 16 rows. The cap
    // keeps the conversion to an integer in range.
    const double overlap = static_cast<double>(chunkOverlapSamples) / sampleRate / frameDuration;
    const auto overlapFrames = static_cast<std::size_t>(
        std::min(overlap, static_cast<double>(std::numeric_limits<int>::max())));

    CtcLogProbs merged;
    for (std::size_t position = 0; position < windows.size(); ++position) {
        auto& rows = windows[position].logProbs;
        if (rows.empty()) {
            continue;
        }
        if (position == 0) {
            merged = std::move(rows);
            continue;
        }
        // The last rows of the merged result and the first of this window cover the same audio, so
        // they are averaged and only the rest is appended. With 100 merged rows, 16 overlapping
        // and 90 new, rows 84 to 99 are blended with 0 to 15, then 74 rows follow, making 174.
        const std::size_t shared = std::min(merged.size(), overlapFrames);
        const std::size_t joined = std::min(rows.size(), shared);
        for (std::size_t j = 0; j < joined; ++j) {
            auto& into = merged[merged.size() - joined + j];
            const auto& from = rows[j];
            const std::size_t columns = std::min(into.size(), from.size());
            for (std::size_t v = 0; v < columns; ++v) {
                // Averages probabilities, not logs. Both sides carry the same blank bias, so the
                // mean carries it too.
                into[v] = logMeanExp(into[v], from[v]);
            }
        }
        // When this holds, `joined` equals `shared`, so the append starts right after the blended
        // rows. Otherwise the whole window was blended and nothing is left to add.
        if (shared < rows.size()) {
            merged.insert(
                merged.end(),
                std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(joined)),
                std::make_move_iterator(rows.end()));
        }
    }

    CtcLogProbResult result;
    // Counted before the rows are moved out on the next line.
    result.totalFrames = static_cast<int>(merged.size());
    result.logProbs = std::move(merged);
    result.frameDuration = frameDuration;
    result.audioSamplesUsed = total;
    return result;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbs(
    std::span<const float> audioSamples) const {
    // No audio gives an empty result without touching the models, so this never throws for missing
    // ones.
    if (audioSamples.empty()) {
        return {};
    }
    if (std::ssize(audioSamples) <= maxModelSamples) {
        return computeWithStagedModels(audioSamples);
    }
    return computeLogProbsChunked(audioSamples);
}

// --- Spotting ---

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsWithLogProbs(
    std::span<const float> audioSamples, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore) const {
    auto computed = computeLogProbs(audioSamples);
    return spotKeywordsFromLogProbs(std::move(computed.logProbs), computed.frameDuration,
                                    customVocabulary, minScore);
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsFromLogProbs(
    CtcLogProbs logProbs, double frameDuration, const CustomVocabularyContext& customVocabulary,
    std::optional<float> minScore) const {
    if (logProbs.empty()) {
        return {};
    }
    const int totalFrames = static_cast<int>(logProbs.size());
    // The terms looked for, each with its own threshold.
    std::vector<const CustomVocabularyTerm*> spottedTerms;
    std::vector<CtcDPAlgorithm::Search> searches;
    for (const auto& term : customVocabulary.terms) {
        // Length is counted in characters as a reader sees them, not bytes: an e with a combining
        // accent counts as one.
        if (static_cast<std::int64_t>(platform::text::graphemeClusters(term.text()).size()) <
            customVocabulary.minTermLength) {
            continue;
        }
        const auto& tokens = term.spottingTokenIds();
        if (!tokens || tokens->empty()) {
            continue;
        }
        const auto tokenCount = static_cast<std::int64_t>(tokens->size());
        // A given minimum is lowered for each token beyond the baseline, so long terms pass more
        // easily: with a minimum of -2, three tokens over and a relaxation of 1 per token, the
        // threshold is -5. The default threshold is used as it is, whatever the token count.
        const float threshold =
            minScore
                ? *minScore - static_cast<float>(std::max<std::int64_t>(
                                  0, tokenCount -
                                         ContextBiasingConstants::baselineTokenCountForThreshold)) *
                                  ContextBiasingConstants::thresholdRelaxationPerToken
                : ContextBiasingConstants::defaultMinSpotterScore;
        // Both lists grow together, so index k means the same term in `spottedTerms`, `searches`
        // and `hits`. Skipped terms take no index: if the second of three is too short, index 1 is
        // the third.
        spottedTerms.push_back(&term);
        searches.push_back({*tokens, threshold});
    }

    // Every term is spotted in one walk over the frames.
    const auto hits = CtcDPAlgorithm::ctcWordSpotEach(logProbs, searches, true, blankId_);
    std::vector<KeywordDetection> detections;
    for (std::size_t k = 0; k < spottedTerms.size(); ++k) {
        for (const auto& hit : hits[k]) {
            // The end frame is exclusive, so the end time is where the next frame begins: frames
            // [10, 14) at 0.125 seconds run from 1.25 to 1.75 seconds. Detections stay in
            // vocabulary order, not in order of time.
            detections.push_back({*spottedTerms[k], hit.score, totalFrames, hit.startFrame,
                                  hit.endFrame, frameDuration * hit.startFrame,
                                  frameDuration * hit.endFrame});
        }
    }
    // The rows are handed back so that a caller can score other tokens against them without
    // running the models again.
    return {std::move(detections), std::move(logProbs), frameDuration, totalFrames};
}

// Scores one token sequence inside a range of frames, with the same blank column as the full
// search. There is no threshold: a negative infinite score is the sign that no path fits, and the
// frames count from the start of `logProbs`, not of the range.
CtcKeywordSpotter::ConstrainedMatch CtcKeywordSpotter::ctcWordSpotConstrained(
    const CtcLogProbs& logProbs, std::span<const int> keywordTokens, int searchStartFrame,
    int searchEndFrame) const {
    return CtcDPAlgorithm::bestMatchInWindow(logProbs, keywordTokens, searchStartFrame,
                                             searchEndFrame, blankId_);
}

}  // namespace sonavex
