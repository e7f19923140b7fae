#pragma once

// A Japanese Kokoro repository folder whose seven stages cost nothing, for the benchmark
// programs: each stage makes its answer for a size once, in the shapes and types of the real
// models, then hands it out as it is. Its vocabulary holds a to z, the blank and the boundary
// marks, and its default voice is zeros. The Japanese variant passes text that already is Kokoro
// IPA through, so a text of those symbols is its phoneme string and no front end runs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModelDescription.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "Sonavex/TTS/RovizeRud/Pipeline/RovizeRudStageTypes.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "TestSupport/TemporaryDirectory.h"

namespace bench::kokoro {

namespace fs = std::filesystem;
using platform::ml::MLFeatureDescription;
using platform::ml::MLFeatureDictionary;
using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLShape;
using sonavex::RovizeRudStage;

inline constexpr auto f16 = MLMultiArrayDataType::float16;
inline constexpr auto f32 = MLMultiArrayDataType::float32;

// Frames of token i: 4, 3, 3, 4, 3, 3, ..., about 3.3 frames of 600 samples, 2,000 samples.
inline float framesOfToken(std::int64_t token) {
    return token % 3 == 0 ? 4.0F : 3.0F;
}

inline std::int64_t framesOfTokens(std::int64_t tokens) {
    std::int64_t frames = 0;
    for (std::int64_t token = 0; token < tokens; ++token) {
        frames += static_cast<std::int64_t>(framesOfToken(token));
    }
    return frames;
}

struct Output {
    std::string name;
    MLShape shape;
    MLMultiArrayDataType type;
};

// A stage whose answer for a size is made once, then handed out as it is.
class FreeStage {
  public:
    using Size = std::function<std::int64_t(const MLFeatureProvider&)>;
    using Outputs = std::function<std::vector<Output>(std::int64_t size)>;

    FreeStage(Size size, Outputs outputs) : size_(std::move(size)), outputs_(std::move(outputs)) {}

    MLFeatureDictionary answer(const MLFeatureProvider& input) {
        const std::int64_t size = size_(input);
        const std::lock_guard lock(mutex_);
        auto found = answers_.find(size);
        if (found == answers_.end()) {
            MLFeatureDictionary answer;
            for (const Output& output : outputs_(size)) {
                auto array = MLMultiArray::make(output.shape, output.type);
                if (output.name == "duration") {
                    for (std::int64_t token = 0; token < array->count(); ++token) {
                        array->data<float>()[token] = framesOfToken(token);
                    }
                }
                answer.emplace(output.name, MLFeatureValue::fromMultiArray(array));
            }
            found = answers_.emplace(size, std::move(answer)).first;
        }
        return found->second;
    }

    std::vector<MLFeatureDescription> described() const {
        std::vector<MLFeatureDescription> outputs;
        for (const Output& output : outputs_(1)) {
            outputs.push_back(MLFeatureDescription::multiArray(output.name, output.type, {}));
        }
        return outputs;
    }

  private:
    Size size_;
    Outputs outputs_;
    std::mutex mutex_;
    std::map<std::int64_t, MLFeatureDictionary> answers_;
};

inline std::int64_t dimension(const MLFeatureProvider& input, const std::string& name, int axis) {
    return input.featureValue(name)->multiArrayValue()->shape().at(static_cast<std::size_t>(axis));
}

// The seven stages of a Japanese repository folder, with its vocabulary (a to z, the blank and
// the boundary marks) and its default voice. `tailSamples` set: the tail answers that many.
class FreeRepository {
  public:
    explicit FreeRepository(std::optional<std::int64_t> tailSamples) {
        const auto tokens = [](const MLFeatureProvider& in) {
            return dimension(in, "input_ids", 1);
        };
        const auto frames = [](const MLFeatureProvider& in) { return dimension(in, "asr", 2); };
        add(RovizeRudStage::albert, tokens, [](std::int64_t n) {
            return std::vector<Output>{{"bert_dur", {1, n, 768}, f16}};
        });
        add(RovizeRudStage::postAlbert, tokens, [](std::int64_t n) {
            return std::vector<Output>{
                {"duration", {1, n}, f32}, {"d", {1, n, 640}, f16}, {"t_en", {1, 512, n}, f16}};
        });
        add(
            RovizeRudStage::alignment,
            [](const MLFeatureProvider& in) { return framesOfTokens(dimension(in, "d", 1)); },
            [](std::int64_t f) {
                return std::vector<Output>{{"en", {1, 640, f}, f16}, {"asr", {1, 512, f}, f16}};
            });
        add(
            RovizeRudStage::prosody,
            [](const MLFeatureProvider& in) { return dimension(in, "en", 2); },
            [](std::int64_t f) {
                return std::vector<Output>{{"F0", {1, 2 * f}, f32}, {"N", {1, 2 * f}, f32}};
            });
        add(
            RovizeRudStage::noise,
            [](const MLFeatureProvider& in) { return dimension(in, "F0_curve", 1) / 2; },
            [](std::int64_t f) {
                return std::vector<Output>{{"x_source_0", {1, 1, 600 * f}, f32},
                                           {"x_source_1", {1, 1, 600 * f}, f32}};
            });
        add(RovizeRudStage::vocoder, frames, [](std::int64_t f) {
            return std::vector<Output>{{"x_pre", {1, 22, 120 * f + 1}, f16}};
        });
        add(
            RovizeRudStage::tail,
            [](const MLFeatureProvider& in) { return (dimension(in, "x_pre", 2) - 1) / 120; },
            [tailSamples](std::int64_t f) {
                return std::vector<Output>{{"audio", {1, tailSamples.value_or(600 * f)}, f32}};
            });
        std::string vocabulary = "{\"a\": 1";
        int id = 2;
        for (const char* symbol :
             {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
              "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", " ", ",", "."}) {
            vocabulary += ", \"" + std::string(symbol) + "\": " + std::to_string(id++);
        }
        platform::files::writeAtomically(repository() / "vocab.json", vocabulary + "}");
        std::string voice(510 * 256 * sizeof(float), '\0');
        platform::files::createDirectory(repository() / "voices", true);
        platform::files::writeAtomically(repository() / "voices/jf_alpha.bin", voice);
    }
    ~FreeRepository() {
        for (const auto& [name, stage] : stages_) {
            platform::ml::unregisterProgrammaticModel(name);
        }
    }

    fs::path models() const { return folder_.path() / "models"; }
    fs::path repository() const { return models() / "kokoro-82m-coreml/ANE-ja"; }

  private:
    void add(RovizeRudStage stage, FreeStage::Size size, FreeStage::Outputs outputs) {
        const std::string name = "free-text-" + sonavex::rawValue(stage);
        auto free = std::make_shared<FreeStage>(std::move(size), std::move(outputs));
        platform::ml::registerProgrammaticModel(
            name, {MLModelDescription::withFeatures({}, free->described()),
                   [free](const MLFeatureProvider& input, platform::ml::MLState*) {
                       return free->answer(input);
                   }});
        const fs::path bundle = repository() / sonavex::bundleName(stage);
        platform::ml::writeProgrammaticModelFolder(bundle, name);
        // The form the cache migration keeps: flexible shapes.
        platform::files::writeAtomically(bundle / "model.mil",
                                         "program(1.0)\nfunc main<ios17>(tensor<fp16, [1, ?]> x) "
                                         "[FlexibleShapeInformation = \"(...)\"] {\n}\n");
        stages_[name] = free;
    }

    testsupport::TemporaryDirectory folder_;
    std::map<std::string, std::shared_ptr<FreeStage>> stages_;
};

inline sonavex::RovizeRudManager japaneseManager(const FreeRepository& repository) {
    return sonavex::RovizeRudManager(sonavex::RovizeRudVariant::japanese, std::nullopt,
                                     repository.models(),
                                     sonavex::RovizeRudComputeUnits::aneTailGpu);
}

// Words of nine letters and a blank until the text holds `scalars` of them.
inline std::string phonemeText(std::size_t scalars) {
    std::string text;
    text.reserve(scalars);
    for (std::size_t index = 0; text.size() < scalars; ++index) {
        text += index % 10 == 9 ? ' ' : static_cast<char>('a' + (index / 10) % 26);
    }
    return text;
}

}  // namespace bench::kokoro
