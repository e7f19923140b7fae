// Feeds arbitrary bytes through the English synthesis front end: SSML processing, the English
// normalizer and the Kokoro English phonemizer with a fallback that answers nothing. None may
// crash; SSML leaves markup-free text alone and the phonemizer fails only with its own error.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Sonavex/TTS/FrontEnd/English/EnglishTextNormalizer.h"
#include "Sonavex/TTS/FrontEnd/English/RovizeRudEnglishPhonemizer.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudError.h"
#include "Sonavex/TTS/SSML/SSMLProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzText(data, size);
    const auto processed = sonavex::SSMLProcessor::process(text);
    if (text.find('<') == std::string_view::npos) {
        FUZZ_REQUIRE(processed.text == text && processed.phoneticOverrides.empty());
    }
    const std::string normalized = sonavex::EnglishTextNormalizer::normalize(processed.text);

    static const sonavex::RovizeRudEnglishPhonemizer phonemizer(
        std::make_shared<const sonavex::PronunciationLexicon>(
            sonavex::PronunciationLexicon{{"a", {"ə"}}, {"one", {"w", "ʌ", "n"}}}),
        std::make_shared<const sonavex::PronunciationLexicon>(
            sonavex::PronunciationLexicon{{"A", {"ˈA"}}, {"B", {"b", "ˈi"}}}),
        {}, {",", ".", "!"});
    try {
        const std::string phonemes = phonemizer.phonemize(
            normalized,
            [](const std::string&) -> std::optional<std::vector<std::string>> { return {}; });
        FUZZ_REQUIRE(!phonemes.empty());
    } catch (const sonavex::RovizeRudError& error) {
        FUZZ_REQUIRE(error.errorCase() == sonavex::RovizeRudError::Case::inputProcessingFailed);
    }
    return 0;
}
