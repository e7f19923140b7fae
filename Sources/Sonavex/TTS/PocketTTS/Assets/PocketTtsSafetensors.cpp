/*
 * Turns the header index of a safetensors file into a map from tensor name to dtype, shape and
 * absolute byte span. indexSafetensors does the parsing and throws faults that know nothing of the
 * file's label; parseSafetensors catches them, and loadErrorOf rewrites each one as a LoadError
 * that starts with the label. No tensor data is copied, so a caller reads values through the spans
 * and needs the same bytes at hand.
 */
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSafetensors.h"

#include <limits>

#include "Platform/Coding/JSON.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"
#include "Sonavex/TTS/Shared/SafetensorsIndex.h"

namespace sonavex::PocketTtsConstantsLoader {

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t headerLengthSize = 8;

// Where invalidSize is used, the bound or expected number comes first and the number found second:
// a tooSmall fault on a 5-byte file reports 8 and 5.
LoadError loadErrorOf(const SafetensorsFault& fault, const std::string& file, std::int64_t size) {
    using Kind = SafetensorsFault::Kind;
    // A length above the signed range does not survive this cast, so the headerLengthBeyondInt64
    // case prints the unsigned length instead.
    const auto headerSize = static_cast<std::int64_t>(fault.headerLength());
    const std::string& name = fault.member();
    const auto [begin, end] = fault.offsets();
    switch (fault.kind()) {
        case Kind::tooSmall:
            return LoadError::invalidSize(file + "too small", headerLengthSize, size);
        case Kind::headerLengthBeyondInt64:
            return LoadError::invalidSize(
                file + "header length " + std::to_string(fault.headerLength()) + " exceeds Int.max",
                int64Max, size);
        case Kind::headerBeyondFile:
            return LoadError::invalidSize(file + "header overflow", size, headerSize);
        case Kind::headerNotAnObject:
            return LoadError::malformed(file + "header is not a JSON object");
        case Kind::memberNotAnObject:
        case Kind::missingField:
            return LoadError::malformed(file + "malformed entry '" + name + "'");
        case Kind::badShape:
            return LoadError::malformed(file + "bad shape for '" + name + "'");
        case Kind::badOffsets:
            return LoadError::malformed(file + "bad offsets for '" + name + "'");
        case Kind::reversedOffsets:
            return LoadError::invalidSize(file + "negative span for '" + name + "'", begin, end);
        case Kind::beyondData: {
            // Both offsets are below 2^63 and so is the data start; one past the file is reported
            // as the largest value when it would not fit.
            const std::int64_t dataStart = headerLengthSize + headerSize;
            // Comparing by subtraction avoids an overflowing sum. With a 100-byte header the data
            // starts at 108, so an end offset of 500 is reported as 608.
            const std::int64_t stop = end > int64Max - dataStart ? int64Max : dataStart + end;
            return LoadError::invalidSize(file + "tensor '" + name + "' overflows file", size,
                                          stop);
        }
    }
    // Every case above returns; this line gives a kind outside them a result too.
    return LoadError::malformed(file + "malformed entry '" + name + "'");
}

}  // namespace

std::map<std::string, SafetensorsTensor> parseSafetensors(std::string_view bytes,
                                                          std::string_view label) {
    const std::string file = std::string(label) + ".safetensors: ";
    SafetensorsIndex index;
    try {
        index = indexSafetensors(bytes, NonObjectMembers::skip);
    } catch (const SafetensorsFault& fault) {
        throw loadErrorOf(fault, file, static_cast<std::int64_t>(bytes.size()));
    } catch (const platform::json::Error& error) {
        throw LoadError::malformed(file + "header JSON parse failed: " + error.what());
    }
    std::map<std::string, SafetensorsTensor> tensors;
    // Ranges count from the start of the data, so dataStart makes them absolute: with dataStart
    // 108, the range 16 to 48 becomes offset 124 and 32 bytes. The dtype and shape are moved out
    // because the index is not used again.
    for (auto& [name, entry] : index.entries) {
        tensors.emplace(name, SafetensorsTensor{std::move(entry.dtype), std::move(entry.shape),
                                                index.dataStart + entry.range.begin,
                                                entry.range.end - entry.range.begin});
    }
    return tensors;
}

}  // namespace sonavex::PocketTtsConstantsLoader
