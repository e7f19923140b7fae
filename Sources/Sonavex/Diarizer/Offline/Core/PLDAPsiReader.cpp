#include "Sonavex/Diarizer/Offline/Core/PLDAPsiReader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Coding/Base64.h"
#include "Platform/Coding/JSON.h"
#include "Platform/Files/FileManager.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizationError.h"

namespace sonavex {

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 4> candidates{
    "plda-parameters.json",
    "speaker-diarization/plda-parameters.json",
    "speaker-diarization-coreml/plda-parameters.json",
    "speaker-diarization-offline/plda-parameters.json",
};

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The text member "tensors" → "psi" → "data_base64", when every step is there as it should be.
std::optional<std::string> psiText(const platform::json::Value& root) {
    const platform::json::Value* node = &root;
    for (const char* key : {"tensors", "psi"}) {
        if (!node->is_object() || !node->contains(key)) {
            return std::nullopt;
        }
        node = &(*node)[key];
    }
    if (!node->is_object() || !node->contains("data_base64") ||
        !(*node)["data_base64"].is_string()) {
        return std::nullopt;
    }
    return (*node)["data_base64"].get<std::string>();
}

float littleEndianFloat(const char* bytes) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) {
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return std::bit_cast<float>(bits);
}

}  // namespace

std::vector<double> readPLDAPsi(const fs::path& directory) {
    std::optional<fs::path> file;
    for (const char* candidate : candidates) {
        if (platform::files::fileExists(directory / candidate)) {
            file = directory / candidate;
            break;
        }
    }
    if (!file) {
        throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " +
                                                        directory.string());
    }
    const auto root = platform::json::Value::parse(platform::files::readContents(*file));
    const auto text = psiText(root);
    if (!text) {
        throw OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
    }
    std::string alphabetOnly;
    alphabetOnly.reserve(text->size());
    for (const char c : *text) {
        if (isBase64Character(c)) {
            alphabetOnly.push_back(c);
        }
    }
    const auto bytes = platform::coding::base64Decoded(alphabetOnly);
    if (!bytes) {
        throw OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
    }
    if (bytes->size() < 4) {
        throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
    }
    std::vector<double> psi(bytes->size() / 4);
    for (std::size_t i = 0; i < psi.size(); ++i) {
        psi[i] = littleEndianFloat(bytes->data() + 4 * i);
    }
    return psi;
}

}  // namespace sonavex
