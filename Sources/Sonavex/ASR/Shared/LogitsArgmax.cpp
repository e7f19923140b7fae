/*
 * Finds the best class per frame by handing each frame's scores to a vector search that needs them
 * adjacent. The array is validated first, since the later code indexes it by raw strides. float16
 * scores are widened into one buffer that keeps the layout of the array, so both element types
 * share the same loop and strides.
 */
#include "Sonavex/ASR/Shared/LogitsArgmax.h"

#include <span>
#include <stdexcept>
#include <string>

#include "Platform/DSP/Float16.h"
#include "Platform/DSP/VectorSearch.h"

namespace sonavex {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

void validate(const MLMultiArray& logits, int frames) {
    if (logits.shape().size() < 3) {
        throw std::invalid_argument("logits need [batch, frames, classes], got shape " +
                                    platform::ml::formatShape(logits.shape()));
    }
    if (logits.dataType() != MLMultiArrayDataType::float32 &&
        logits.dataType() != MLMultiArrayDataType::float16) {
        throw std::invalid_argument("logits must hold float32 or float16 values, not " +
                                    platform::ml::describe(logits.dataType()));
    }
    // Only batch entry 0 is read, so further entries are allowed and ignored, but an empty batch
    // would leave nothing to point at.
    if (logits.shape()[0] == 0) {
        throw std::invalid_argument("logits hold no batch entry");
    }
    if (frames < 0 || frames > logits.shape()[1]) {
        throw std::invalid_argument("cannot read " + std::to_string(frames) + " frames of " +
                                    std::to_string(logits.shape()[1]));
    }
}

std::vector<int> argmaxOverFrames(const float* scores, int frames, std::int64_t classes,
                                  std::int64_t frameStride, std::int64_t classStride) {
    std::vector<int> best;
    best.reserve(static_cast<std::size_t>(frames));
    // Scratch space for gathering spread-out scores, reused from frame to frame; it stays empty
    // when the classes are adjacent and can be searched in place.
    std::vector<float> row(classStride == 1 ? 0 : static_cast<std::size_t>(classes));
    for (int frame = 0; frame < frames; ++frame) {
        const float* start = scores + frame * frameStride;
        std::span<const float> values(start, static_cast<std::size_t>(classes));
        if (classStride != 1) {
            for (std::int64_t c = 0; c < classes; ++c) {
                row[static_cast<std::size_t>(c)] = start[c * classStride];
            }
            values = row;
        }
        best.push_back(static_cast<int>(platform::dsp::maximumWithIndex(values).index));
    }
    return best;
}

}  // namespace

std::vector<int> LogitsArgmax::argmaxPerFrame(const MLMultiArray& logits, int frames) {
    validate(logits, frames);
    const auto classes = logits.shape()[2];
    // Without classes there is no score to search, so each frame gets class 0. Returning here also
    // keeps both factors in the reach below from becoming negative.
    if (frames == 0 || classes == 0) {
        return std::vector<int>(static_cast<std::size_t>(frames), 0);
    }
    const auto frameStride = logits.strides()[1];
    const auto classStride = logits.strides()[2];
    if (logits.dataType() == MLMultiArrayDataType::float32) {
        return argmaxOverFrames(logits.data<float>(), frames, classes, frameStride, classStride);
    }
    // One converted copy covering every score the frames reach.
    const auto reach = (frames - 1) * frameStride + (classes - 1) * classStride + 1;
    // Gaps between rows are copied along, so the original strides stay valid: 3 frames of 5
    // classes with strides 8 and 1 reach 2 * 8 + 4 * 1 + 1 = 21 elements.
    std::vector<float> converted(static_cast<std::size_t>(reach));
    platform::dsp::convertHalfToFloat(
        std::span(logits.data<platform::dsp::HalfBits>(), converted.size()), converted);
    return argmaxOverFrames(converted.data(), frames, classes, frameStride, classStride);
}

}  // namespace sonavex
