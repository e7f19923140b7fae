/*
 * Builds on disk the model folders that recognizer tests load, without real model weights. A test
 * fills a script struct with options, and the folder writer turns each option set into a scripted
 * model and passes it to `writeScriptedModel`. That function registers the model under a unique
 * name and writes a model folder that refers to the name. Both folder writers finish with the same
 * `vocab.json`, so expected texts can be shared between the two recognizers. The only state shared
 * between calls is the counter behind the unique names.
 */
#pragma once

// Model folders of the Paraformer and SenseVoice recognizers made of their scripted models,
// with a vocabulary whose pieces the tests read back.

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/ProgrammaticModels.h"
#include "TestSupport/ScriptedParaformerModels.h"
#include "TestSupport/ScriptedSenseVoiceModels.h"

namespace sonavex::tests {

// Ids 0 to 2 are special; the rest are Chinese and English pieces, some of them continued.
inline platform::json::Value recognizerVocabulary() {
    // Apart from ordinary words the list holds pieces that need special handling: a lone word mark
    // (7), an empty piece (14), punctuation without a mark (15) and tags in the form `<|...|>` (10
    // to 13). Tests compare against these ids and texts, so renumbering an entry changes what they
    // expect.
    const std::vector<std::pair<int, std::string>> pieces = {{0, "<blank>"},
                                                             {1, "<s>"},
                                                             {2, "</s>"},
                                                             {3, "\xE2\x96\x81你"},
                                                             {4, "好"},
                                                             {5, "\xE2\x96\x81世@@"},
                                                             {6, "\xE2\x96\x81界"},
                                                             {7, "\xE2\x96\x81"},
                                                             {8, "\xE2\x96\x81hello"},
                                                             {9, "\xE2\x96\x81world"},
                                                             {10, "<|en|>"},
                                                             {11, "<|zh|>"},
                                                             {12, "<|HAPPY|>"},
                                                             {13, "<|withitn|>"},
                                                             {14, ""},
                                                             {15, "!"}};
    platform::json::Value vocabulary = platform::json::Value::object();
    for (const auto& [id, piece] : pieces) {
        // JSON object keys are strings, so id 3 is stored under "3".
        vocabulary[std::to_string(id)] = piece;
    }
    return vocabulary;
}

// Registers `model` under a name of its own and writes it to `folder`/`baseName` as a compiled
// model, or as a source package.
inline void writeScriptedModel(const std::filesystem::path& folder, const std::string& baseName,
                               platform::ml::ProgrammaticModel model, bool sourcePackage = false) {
    // Being a static in an inline function, this is one counter for the whole program, even when
    // several test sources include the header. It is atomic so that concurrent writers still draw
    // different numbers.
    static std::atomic<int> written{0};
    // The number goes into the registered name only, for example "ParaformerEncoder-0". The name
    // on disk stays fixed, so two folders can each hold a ParaformerEncoder that behaves
    // differently.
    const std::string name = baseName + "-" + std::to_string(written.fetch_add(1));
    // The model is moved into the registry here, so nothing below may use `model` again; the files
    // are written from the name alone.
    platform::ml::registerProgrammaticModel(name, std::move(model));
    // The extension has to agree with the writer: `.mlpackage` is Core ML's source form, and
    // `.mlmodelc` its compiled form.
    if (sourcePackage) {
        platform::ml::writeProgrammaticModelSource(folder / (baseName + ".mlpackage"), name);
    } else {
        platform::ml::writeProgrammaticModelFolder(folder / (baseName + ".mlmodelc"), name);
    }
}

// Each member starts from its own defaults, so a test sets just the options of the model whose
// behaviour it wants to change.
struct ParaformerScript {
    testsupport::features::PreprocessorOptions preprocessor{};
    testsupport::paraformer::EncoderOptions encoder{};
    testsupport::paraformer::AlphasOptions alphas{};
    testsupport::paraformer::DecoderOptions decoder{};
};

// The four fp16 or int8 models of the script and the vocabulary.
inline void writeParaformerFolder(const std::filesystem::path& folder, ParaformerScript script,
                                  bool int8 = false) {
    using namespace testsupport;
    // The preprocessor and the alphas model keep the same file name for either precision. `int8`
    // changes just the names of the encoder and decoder files, not what the scripted models do.
    writeScriptedModel(folder, "ParaformerPreprocessor",
                       features::scriptedFeaturePreprocessor(script.preprocessor));
    writeScriptedModel(folder, int8 ? "ParaformerEncoder_int8" : "ParaformerEncoder",
                       paraformer::scriptedParaformerEncoder(script.encoder));
    writeScriptedModel(folder, "ParaformerCifAlphas",
                       paraformer::scriptedParaformerCifAlphas(script.alphas));
    writeScriptedModel(folder, int8 ? "ParaformerDecoder_int8" : "ParaformerDecoder",
                       paraformer::scriptedParaformerDecoder(script.decoder));
    platform::files::createFile(folder / "vocab.json", recognizerVocabulary().dump());
}

// Holds options for two models, where the Paraformer script has four; its folder gets no alphas
// model and no decoder.
struct SenseVoiceScript {
    testsupport::features::PreprocessorOptions preprocessor{};
    testsupport::sensevoice::EncoderOptions encoder{};
};

// The preprocessor, the encoder under `encoderName` and the vocabulary.
inline void writeSenseVoiceFolder(const std::filesystem::path& folder, SenseVoiceScript script,
                                  const std::string& encoderName = "SenseVoiceSmall") {
    using namespace testsupport;
    writeScriptedModel(folder, "SenseVoicePreprocessor",
                       features::scriptedFeaturePreprocessor(script.preprocessor));
    // `encoderName` is used unchanged as the file's base name, so a test can store the encoder
    // under a different name than the default.
    writeScriptedModel(folder, encoderName, sensevoice::scriptedSenseVoiceEncoder(script.encoder));
    platform::files::createFile(folder / "vocab.json", recognizerVocabulary().dump());
}

}  // namespace sonavex::tests
