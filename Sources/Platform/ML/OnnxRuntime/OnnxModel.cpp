#include "Platform/ML/OnnxRuntime/OnnxModel.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Platform/Concurrency/ReusePool.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayCopy.h"
#include "Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.h"
#include "Platform/ML/OnnxRuntime/OnnxTensorSignature.h"

namespace platform::ml::onnx {

namespace {

const Ort::MemoryInfo& cpuMemory() {
    static const auto* memory =
        new Ort::MemoryInfo(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault));
    return *memory;
}

Ort::SessionOptions sessionOptions(const MLModelConfiguration& configuration,
                                   const std::filesystem::path& path) {
    Ort::SessionOptions options;
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    if (configuration.threadCount) {
        if (*configuration.threadCount < 1) {
            throw MLModelError::modelLoadFailed(path,
                                                "a model needs at least one thread, not " +
                                                    std::to_string(*configuration.threadCount));
        }
        options.SetIntraOpNumThreads(*configuration.threadCount);
    }
    return options;
}

OnnxTensorSignature signatureOf(std::string name, const Ort::TypeInfo& typeInfo,
                                std::string_view role, const std::filesystem::path& path) {
    if (typeInfo.GetONNXType() != ONNX_TYPE_TENSOR) {
        throw MLModelError::modelLoadFailed(
            path,
            std::string(role) + " '" + name + "' is not a tensor, which no model feature carries");
    }
    const auto tensor = typeInfo.GetTensorTypeAndShapeInfo();
    OnnxTensorSignature signature;
    signature.name = std::move(name);
    signature.elementType = tensor.GetElementType();
    if (tensor.HasShape()) {
        signature.shape = tensor.GetShape();
    }
    return signature;
}

std::vector<const char*> namesOf(const std::vector<OnnxTensorSignature>& signatures) {
    std::vector<const char*> names;
    names.reserve(signatures.size());
    for (const auto& signature : signatures) {
        names.push_back(signature.name.c_str());
    }
    return names;
}

// Bytes of one element of a type the model layer carries.
std::size_t elementSizeOf(int elementType) {
    return elementSize(*multiArrayDataType(elementType));
}

// The feature's number in the signature's element type, written into `slot`.
void storeScalar(const OnnxTensorSignature& signature, const MLFeatureValue& feature,
                 std::uint64_t& slot) {
    const auto store = [&](auto value) { std::memcpy(&slot, &value, sizeof value); };
    switch (signature.elementType) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
            return store(feature.int64Value());
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32: {
            const auto wide = feature.int64Value();
            if (wide < std::numeric_limits<std::int32_t>::min() ||
                wide > std::numeric_limits<std::int32_t>::max()) {
                throw MLModelError::inputTypeMismatch(
                    signature.name, std::to_string(wide) + " does not fit the model's int32");
            }
            return store(static_cast<std::int32_t>(wide));
        }
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            return store(dsp::floatToHalf(static_cast<float>(feature.doubleValue())));
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
            return store(static_cast<float>(feature.doubleValue()));
        default:
            return store(feature.doubleValue());
    }
}

MLFeatureValue scalarFeature(const Ort::Value& tensor, int elementType) {
    const void* data = tensor.GetTensorRawData();
    switch (elementType) {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
            return MLFeatureValue::fromInt64(*static_cast<const std::int64_t*>(data));
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
            return MLFeatureValue::fromInt64(*static_cast<const std::int32_t*>(data));
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
            return MLFeatureValue::fromDouble(
                dsp::halfToFloat(*static_cast<const dsp::HalfBits*>(data)));
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
            return MLFeatureValue::fromDouble(*static_cast<const float*>(data));
        default:
            return MLFeatureValue::fromDouble(*static_cast<const double*>(data));
    }
}

// Our array over the runtime's buffer, which the array releases with the tensor.
std::shared_ptr<MLMultiArray> adoptTensor(Ort::Value tensor, MLShape shape,
                                          MLMultiArrayDataType dataType) {
    if (shape.empty()) {
        shape = {1};
    }
    void* data = tensor.GetTensorMutableRawData();
    if (data == nullptr || std::ranges::find(shape, 0) != shape.end()) {
        return MLMultiArray::make(std::move(shape), dataType);
    }
    auto strides = rowMajorStrides(shape);
    OrtValue* owned = tensor.release();
    try {
        return MLMultiArray::wrapping(data, std::move(shape), dataType, std::move(strides),
                                      [owned](void*) { Ort::GetApi().ReleaseValue(owned); });
    } catch (...) {
        Ort::GetApi().ReleaseValue(owned);
        throw;
    }
}

// What one prediction hands the runtime, kept from prediction to prediction so that a caller
// predicting over the same arrays (or arrays of the same storage, shape and type) makes no
// new tensors: a tensor over each input, made again only when what it views changes; the
// numbers of rank-0 inputs, which their tensors view; packed copies of strided inputs, filled
// again in place; and the slots the runtime fills with the outputs. One prediction at a time
// uses a frame.
class RunFrame {
  public:
    explicit RunFrame(const std::vector<OnnxTensorSignature>& signatures)
        : views_(signatures.size()) {
        tensors_.reserve(signatures.size());
        for (std::size_t index = 0; index < signatures.size(); ++index) {
            const auto& signature = signatures[index];
            tensors_.push_back(
                signature.isScalar()
                    ? Ort::Value::CreateTensor(
                          cpuMemory(), &views_[index].scalar, elementSizeOf(signature.elementType),
                          nullptr, 0, static_cast<ONNXTensorElementDataType>(signature.elementType))
                    : Ort::Value{nullptr});
        }
    }

    // Points the input tensors at the features the signatures name.
    void bindInputs(const std::vector<OnnxTensorSignature>& signatures,
                    const MLFeatureProvider& features) {
        for (std::size_t index = 0; index < signatures.size(); ++index) {
            const auto& signature = signatures[index];
            const auto feature = features.featureValue(signature.name);
            if (!feature) {
                throw MLModelError::missingInput(signature.name);
            }
            if (signature.isScalar()) {
                storeScalar(signature, *feature, views_[index].scalar);
            } else {
                bindArray(index, *feature->multiArrayValue());
            }
        }
    }

    const Ort::Value* inputs() const { return tensors_.data(); }
    std::vector<Ort::Value>& outputs() { return outputs_; }

    // One slot per output for the runtime to fill: an output whose shape is known (fixed by
    // the graph, or learnt from an earlier prediction over inputs of the same shapes) is
    // written into the array the frame gave out last time when its caller has let it go (or
    // into a new one), any other into a tensor the runtime allocates.
    // With `intoArrays` off, every output goes into a tensor the runtime allocates.
    std::vector<Ort::Value>& preparedOutputs(const std::vector<OnnxTensorSignature>& signatures,
                                             bool intoArrays) {
        outputs_.resize(signatures.size());
        outputArrays_.resize(signatures.size());
        if (!inputShapesAreLearnt()) {
            learntInputShapes_.clear();
            for (const auto& view : views_) {
                learntInputShapes_.push_back(view.shape);
            }
            learntOutputShapes_.assign(signatures.size(), std::nullopt);
        }
        for (std::size_t index = 0; index < signatures.size(); ++index) {
            const auto& signature = signatures[index];
            auto& array = outputArrays_[index];
            const auto dataType = multiArrayDataType(signature.elementType);
            const MLShape* shape = isFixedArray(signature)      ? &*signature.shape
                                   : learntOutputShapes_[index] ? &*learntOutputShapes_[index]
                                                                : nullptr;
            if (!intoArrays || !shape || !dataType) {
                outputs_[index] = Ort::Value{nullptr};
                array.reset();
                continue;
            }
            if (array && array.use_count() == 1 && outputs_[index] && array->shape() == *shape) {
                // Whatever the last holder did to the array happened before it let go.
                std::atomic_thread_fence(std::memory_order_acquire);
                continue;
            }
            array = MLMultiArray::make(*shape, *dataType);
            outputs_[index] = Ort::Value::CreateTensor(
                cpuMemory(), array->dataPointer(), array->storageByteCount(), array->shape().data(),
                array->shape().size(),
                static_cast<ONNXTensorElementDataType>(signature.elementType));
        }
        return outputs_;
    }

    // The array the output at `index` was written into, if the frame gave it one.
    const std::shared_ptr<MLMultiArray>& outputArray(std::size_t index) const {
        return outputArrays_[index];
    }

    // Notes the shape the runtime gave the output at `index`, which the graph leaves open, so
    // that the next prediction over inputs of the same shapes writes it into an array. Should
    // that prediction's output take another shape (one that follows the inputs' values), the
    // runtime refuses the array and the caller falls back to the runtime's tensors.
    void learnOutputShape(std::size_t index, std::span<const std::int64_t> dimensions) {
        if (!dimensions.empty() &&
            std::ranges::all_of(dimensions, [](std::int64_t size) { return size > 0; })) {
            learntOutputShapes_[index].emplace(dimensions.begin(), dimensions.end());
        }
    }

  private:
    // What an input's tensor views.
    struct View {
        const void* data = nullptr;
        std::size_t bytes = 0;
        MLShape shape;
        int elementType = 0;
        // A strided input's packed copy.
        std::shared_ptr<MLMultiArray> packed;
        std::uint64_t scalar = 0;
    };

    void bindArray(std::size_t index, const MLMultiArray& given) {
        auto& view = views_[index];
        const MLMultiArray* array = &given;
        if (!array->isContiguous()) {
            if (view.packed && view.packed->shape() == array->shape() &&
                view.packed->dataType() == array->dataType()) {
                copyMultiArrayElements(*array, *view.packed);
            } else {
                view.packed = contiguousCopy(*array);
            }
            array = view.packed.get();
        }
        const int elementType = onnxElementType(array->dataType());
        if (tensors_[index] && view.data == array->dataPointer() &&
            view.bytes == array->storageByteCount() && view.elementType == elementType &&
            view.shape == array->shape()) {
            return;
        }
        tensors_[index] = Ort::Value::CreateTensor(
            cpuMemory(), array->dataPointer(), array->storageByteCount(), array->shape().data(),
            array->shape().size(), static_cast<ONNXTensorElementDataType>(elementType));
        view.data = array->dataPointer();
        view.bytes = array->storageByteCount();
        view.shape = array->shape();
        view.elementType = elementType;
    }

    bool inputShapesAreLearnt() const {
        return std::ranges::equal(
            views_, learntInputShapes_,
            [](const View& view, const MLShape& shape) { return view.shape == shape; });
    }

    static bool isFixedArray(const OnnxTensorSignature& signature) {
        return signature.shape && !signature.shape->empty() &&
               std::ranges::all_of(*signature.shape, [](std::int64_t size) { return size > 0; });
    }

    std::vector<View> views_;
    std::vector<Ort::Value> tensors_;
    std::vector<Ort::Value> outputs_;
    std::vector<std::shared_ptr<MLMultiArray>> outputArrays_;
    // The input shapes the learnt output shapes came from, and those shapes, none for an
    // output not yet seen or of fixed shape.
    std::vector<MLShape> learntInputShapes_;
    std::vector<std::optional<MLShape>> learntOutputShapes_;
};

class OnnxModel final : public MLModelImplementation {
  public:
    OnnxModel(std::filesystem::path path, Ort::Session session,
              std::vector<OnnxTensorSignature> inputs, std::vector<OnnxTensorSignature> outputs)
        : path_(std::move(path)),
          session_(std::move(session)),
          inputs_(std::move(inputs)),
          outputs_(std::move(outputs)),
          inputNames_(namesOf(inputs_)),
          outputNames_(namesOf(outputs_)) {
        std::vector<MLFeatureDescription> inputFeatures;
        std::vector<MLFeatureDescription> outputFeatures;
        for (const auto& signature : inputs_) {
            inputFeatures.push_back(describeTensor(signature, "input", path_));
        }
        for (const auto& signature : outputs_) {
            outputFeatures.push_back(describeTensor(signature, "output", path_));
        }
        description_ =
            MLModelDescription::withFeatures(std::move(inputFeatures), std::move(outputFeatures));
    }

    const MLModelDescription& description() const override { return description_; }

    MLFeatureDictionary evaluate(const MLFeatureProvider& input, MLState*) const override {
        std::optional<concurrency::ReusePool<RunFrame>::Lease> frame;
        try {
            frame.emplace(frames_.take([](const RunFrame&) { return true; },
                                       [&] { return std::make_unique<RunFrame>(inputs_); }));
            (*frame)->bindInputs(inputs_, input);
            const bool intoArrays = outputsIntoArrays_.load(std::memory_order_relaxed);
            try {
                run(**frame, intoArrays);
            } catch (const Ort::Exception&) {
                if (!intoArrays) {
                    throw;
                }
                // Outputs that break the shapes the model declares fail in arrays of those
                // shapes: from now on the runtime makes them.
                outputsIntoArrays_.store(false, std::memory_order_relaxed);
                run(**frame, false);
            }
        } catch (const Ort::Exception& error) {
            throw MLModelError::predictionFailed(path_, error.what());
        } catch (const std::bad_alloc&) {
            throw MLModelError::predictionFailed(path_, "out of memory");
        }
        return outputFeatures(**frame);
    }

  private:
    void run(RunFrame& frame, bool outputsIntoArrays) const {
        auto& results = frame.preparedOutputs(outputs_, outputsIntoArrays);
        session_.Run(Ort::RunOptions{nullptr}, inputNames_.data(), frame.inputs(), inputs_.size(),
                     outputNames_.data(), results.data(), results.size());
    }

    // Features over the output tensors: the frame's arrays they were written into, or arrays
    // over the runtime's buffers, which take the tensors from the frame.
    MLFeatureDictionary outputFeatures(RunFrame& frame) const {
        MLFeatureDictionary features;
        for (std::size_t index = 0; index < outputs_.size(); ++index) {
            const auto& signature = outputs_[index];
            auto& tensor = frame.outputs()[index];
            if (!tensor.IsTensor()) {
                throw MLModelError::invalidOutput(signature.name, "the runtime gave no tensor");
            }
            // The tensor's own type and shape, read without a copy.
            ONNXTensorElementDataType elementType{};
            const std::int64_t* dimensions = nullptr;
            std::size_t rank = 0;
            Ort::ThrowOnError(Ort::GetApi().GetTensorElementTypeAndShapeDataReference(
                tensor, &elementType, &dimensions, &rank));
            const auto dataType = multiArrayDataType(elementType);
            if (elementType != signature.elementType || !dataType) {
                throw MLModelError::invalidOutput(
                    signature.name, "the runtime gave " + onnxElementTypeName(elementType) +
                                        " elements, the model declares " +
                                        onnxElementTypeName(signature.elementType));
            }
            if (signature.isScalar()) {
                features.emplace(signature.name, scalarFeature(tensor, elementType));
                continue;
            }
            if (const auto& array = frame.outputArray(index)) {
                features.emplace(signature.name, MLFeatureValue::fromMultiArray(array));
                continue;
            }
            frame.learnOutputShape(index, {dimensions, rank});
            MLShape shape(dimensions, dimensions + rank);
            features.emplace(signature.name, MLFeatureValue::fromMultiArray(adoptTensor(
                                                 std::move(tensor), std::move(shape), *dataType)));
        }
        return features;
    }

    std::filesystem::path path_;
    // The runtime lets several threads run one session at once.
    mutable Ort::Session session_;
    std::vector<OnnxTensorSignature> inputs_;
    std::vector<OnnxTensorSignature> outputs_;
    std::vector<const char*> inputNames_;
    std::vector<const char*> outputNames_;
    MLModelDescription description_;
    // As many as predictions have run at once, up to a few kept idle.
    mutable concurrency::ReusePool<RunFrame> frames_{4};
    mutable std::atomic<bool> outputsIntoArrays_{true};
};

std::shared_ptr<const MLModelImplementation> makeModel(const std::filesystem::path& path,
                                                       const MLModelConfiguration& configuration) {
    Ort::Session session(runtimeEnvironment(), path.c_str(), sessionOptions(configuration, path));
    Ort::AllocatorWithDefaultOptions allocator;
    std::vector<OnnxTensorSignature> inputs;
    for (std::size_t index = 0; index < session.GetInputCount(); ++index) {
        inputs.push_back(signatureOf(session.GetInputNameAllocated(index, allocator).get(),
                                     session.GetInputTypeInfo(index), "input", path));
    }
    std::vector<OnnxTensorSignature> outputs;
    for (std::size_t index = 0; index < session.GetOutputCount(); ++index) {
        outputs.push_back(signatureOf(session.GetOutputNameAllocated(index, allocator).get(),
                                      session.GetOutputTypeInfo(index), "output", path));
    }
    return std::make_shared<OnnxModel>(path, std::move(session), std::move(inputs),
                                       std::move(outputs));
}

}  // namespace

std::shared_ptr<const MLModelImplementation> loadOnnxModel(
    const std::filesystem::path& path, const MLModelConfiguration& configuration) {
    try {
        return makeModel(path, configuration);
    } catch (const Ort::Exception& error) {
        throw MLModelError::modelLoadFailed(path, error.what());
    } catch (const std::bad_alloc&) {
        throw MLModelError::modelLoadFailed(path, "out of memory");
    }
}

}  // namespace platform::ml::onnx
