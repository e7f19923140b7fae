// Feeds arbitrary bytes as a NeuTTS speaker reference ("samples/<speaker>.json"): decoding
// either gives codes inside the codebook or fails with the speaker reference error. A reference
// that decodes is then put into prompts with a small tokenizer, neutral and with an emotion tag:
// each prompt fits the prefill window or is refused as too long, and the codes read back from a
// prompt that fits are the reference's own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/NeuTts/NeuTtsConstants.h"
#include "Sonavex/TTS/NeuTts/Pipeline/NeuTtsPrompt.h"
#include "Sonavex/TTS/NeuTts/Tokenizer/NeuTtsBpeTokenizer.h"

namespace {

namespace prompt = sonavex::NeuTtsPrompt;

// Byte-level pieces for a few letters and the space ("\u0120"), the prompt's special tokens, and
// the speech tokens from id 1000 on, above every text id.
constexpr const char* tokenizerJson = R"({
  "added_tokens": [
    {"id": 100, "content": "<|TEXT_PROMPT_START|>"},
    {"id": 101, "content": "<|TEXT_PROMPT_END|>"},
    {"id": 102, "content": "<|SPEECH_GENERATION_START|>"},
    {"id": 103, "content": "<|HAPPY|>"},
    {"id": 1000, "content": "<|speech_0|>"}
  ],
  "model": {
    "vocab": {"h": 0, "e": 1, "l": 2, "o": 3, "\u0120": 4, "a": 5, "t": 6, "he": 7, "ll": 8},
    "merges": ["h e", "l l"]
  }
})";

const sonavex::NeuTtsBpeTokenizer& tokenizer() {
    static const auto shared = std::make_unique<sonavex::NeuTtsBpeTokenizer>(
        fuzzFolder().write("tokenizer.json", tokenizerJson));
    return *shared;
}

void requirePrompt(const prompt::SpeakerReference& reference, const char* emotion) {
    try {
        const auto ids = prompt::buildIds(tokenizer(), "hello at", reference, emotion);
        FUZZ_REQUIRE(ids.size() <=
                     static_cast<std::size_t>(sonavex::NeuTtsConstants::prefillLength));
        FUZZ_REQUIRE(prompt::extractCodes(tokenizer(), ids) == reference.codes);
    } catch (const prompt::PromptError& error) {
        FUZZ_REQUIRE(error.errorCase() == prompt::PromptError::Case::promptTooLong);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tokenizer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    prompt::SpeakerReference reference;
    try {
        reference = prompt::decodeSpeakerReference(fuzzText(data, size), "emily.json");
    } catch (const prompt::SpeakerReferenceError&) {
        return 0;
    }
    for (const std::int32_t code : reference.codes) {
        FUZZ_REQUIRE(code >= 0 && code < sonavex::NeuTtsConstants::codebookSize);
    }
    requirePrompt(reference, "neutral");
    requirePrompt(reference, "happy");
    return 0;
}
