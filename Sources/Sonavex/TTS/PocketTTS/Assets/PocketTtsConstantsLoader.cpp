/*
 * Reads a pack's constants and voice files whole into memory and turns them into float vectors, a
 * tokenizer or a voice's cache snapshot. Each reader tests that its file exists before opening it,
 * so absence is reported under the file's own label, and sizes are checked before bytes are
 * copied. load builds its parts one after another and returns them together, while loadVoice first
 * reduces the requested name to a plain file name.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "Platform/Files/FileManager.h"
#include "Platform/Text/GraphemeClusters.h"
#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Shared/AppLogger.h"
#include "Sonavex/TTS/PocketTTS/Tokenizer/PocketTtsTokenizerModel.h"

namespace sonavex::PocketTtsConstantsLoader {

namespace {

// floatsOf copies bytes without swapping them, so on a big-endian machine each value would come
// out wrong; this stops the build there instead.
static_assert(std::endian::native == std::endian::little,
              "raw float files are copied as little-endian values");

namespace files = platform::files;

constexpr std::int64_t bosEmbeddingCount = 32;
constexpr std::int64_t embeddingRowSize = 1024;
constexpr std::int64_t bosBeforeVoiceCount = 1024;

const AppLogger& logger() {
    static const AppLogger instance("PocketTtsConstantsLoader");
    return instance;
}

// The caller must have checked that bytes holds at least count floats, as both callers do through
// floatCount. Copying instead of casting the pointer avoids relying on the string's alignment.
std::vector<float> floatsOf(std::string_view bytes, std::int64_t count) {
    std::vector<float> values(static_cast<std::size_t>(count));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The raw float file read whole, or fileNotFound(name) when nothing is there.
std::string readFloatFile(const std::filesystem::path& file, const std::string& name) {
    if (!files::fileExists(file)) {
        throw LoadError::fileNotFound(name);
    }
    return files::readContents(file);
}

// The division rounds down: 128 to 131 bytes all count as 32 floats.
std::int64_t floatCount(std::string_view bytes) {
    return static_cast<std::int64_t>(bytes.size() / sizeof(float));
}

std::vector<float> loadFloatArray(const std::filesystem::path& file, std::int64_t expectedCount,
                                  const std::string& name) {
    const std::string bytes = readFloatFile(file, name);
    if (floatCount(bytes) != expectedCount) {
        throw LoadError::invalidSize(name, expectedCount, floatCount(bytes));
    }
    return floatsOf(bytes, expectedCount);
}

std::vector<float> loadFloatArrayMultipleOf(const std::filesystem::path& file, std::int64_t rowSize,
                                            const std::string& name) {
    const std::string bytes = readFloatFile(file, name);
    const std::int64_t count = floatCount(bytes);
    // Zero needs its own test because 0 % rowSize is 0 and an empty file would pass as a whole
    // table. With rows of 1,024, a count of 2,048 is two rows, while 1,500 is refused with 1,024
    // as the expected size.
    if (count == 0 || count % rowSize != 0) {
        throw LoadError::invalidSize(name, rowSize, count);
    }
    return floatsOf(bytes, count);
}

SentencePieceTokenizer loadTokenizer(const std::filesystem::path& file) {
    if (!files::fileExists(file)) {
        throw LoadError::fileNotFound("tokenizer.model");
    }
    const std::string bytes = files::readContents(file);
    // Only the tokenizer's parse error is translated; anything else thrown here reaches the caller
    // as it is.
    try {
        return SentencePieceTokenizer(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    } catch (const SentencePieceProto::ParseError& error) {
        throw LoadError::tokenizerLoadFailed(error.what());
    }
}

// The name with only its letters, numbers and "_", whole characters at a time.

}  // namespace

std::string sanitizedVoiceName(std::string_view name) {
    std::string kept;
    for (const std::string& character : platform::text::graphemeClusters(name)) {
        const char32_t first = platform::text::firstScalar(character);
        // The first scalar decides for the whole character, so a letter followed by a combining
        // accent is kept with its accent. "my-voice 2" becomes "myvoice2", which means different
        // requested names can lead to the same file.
        if (character == "_" || platform::text::isAlphabetic(first) ||
            platform::text::hasNumericType(first)) {
            kept += character;
        }
    }
    return kept;
}

PocketTtsConstantsBundle load(const std::filesystem::path& languageRoot) {
    const std::filesystem::path constants = languageRoot / "constants_bin";
    std::vector<float> bosEmbedding =
        loadFloatArray(constants / "bos_emb.bin", bosEmbeddingCount, "bos_emb");
    std::vector<float> textEmbedTable = loadFloatArrayMultipleOf(
        constants / "text_embed_table.bin", embeddingRowSize, "text_embed_table");
    SentencePieceTokenizer tokenizer = loadTokenizer(constants / "tokenizer.model");
    std::optional<std::vector<float>> bosBeforeVoice = loadBosBeforeVoiceIfPresent(constants);
    logger().info("Loaded PocketTTS constants from " + languageRoot.filename().string());
    return {std::move(bosEmbedding), std::move(textEmbedTable), std::move(tokenizer),
            std::move(bosBeforeVoice)};
}

std::optional<std::vector<float>> loadBosBeforeVoiceIfPresent(
    const std::filesystem::path& constantsFolder) {
    const std::filesystem::path file = constantsFolder / "bos_before_voice.bin";
    // Absence is a valid result here, so load still succeeds without this part. A file that is
    // present but of the wrong size throws and makes the whole load fail.
    if (!files::fileExists(file)) {
        logger().debug(
            "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill "
            "will fail until the language pack is updated");
        return std::nullopt;
    }
    return loadFloatArray(file, bosBeforeVoiceCount, "bos_before_voice");
}

PocketTtsVoiceData loadVoice(std::string_view voiceName,
                             const std::filesystem::path& languageRoot) {
    const std::string label = sanitizedVoiceName(voiceName);
    // A name such as "--" has nothing left after filtering and would otherwise ask for a file
    // called just ".safetensors". The message quotes the name as it was requested.
    if (label.empty()) {
        throw LoadError::fileNotFound("invalid voice name: " + std::string(voiceName));
    }
    const std::string fileName = label + ".safetensors";
    const std::filesystem::path file = languageRoot / "constants_bin" / fileName;
    if (!files::fileExists(file)) {
        throw LoadError::fileNotFound(fileName);
    }
    PocketTtsVoiceCacheSnapshot snapshot = voiceCacheSnapshot(files::readContents(file), label);
    logger().info("Loaded PocketTTS voice '" + label + "' from safetensors (" +
                  std::to_string(snapshot.layers.size()) +
                  " layers, seq=" + std::to_string(snapshot.cacheSeqLen) + ")");
    // The snapshot is moved out last, since the log line above still reads its layer count and
    // length.
    return {{}, 0, std::move(snapshot)};
}

}  // namespace sonavex::PocketTtsConstantsLoader
