#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsVoiceCacheSnapshot.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "Platform/ML/MLMultiArrayLayout.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsConstantsLoadError.h"
#include "Sonavex/TTS/PocketTTS/Assets/PocketTtsSafetensors.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsConstants.h"

namespace sonavex::PocketTtsConstantsLoader {

namespace {

static_assert(std::endian::native == std::endian::little,
              "tensor bytes are copied as little-endian values");

constexpr std::string_view layerPrefix = "transformer.layers.";
constexpr std::string_view cacheSuffix = ".self_attn/cache";
constexpr std::string_view offsetSuffix = ".self_attn/offset";
constexpr std::size_t offsetByteCount = 8;
// Bytes of one position of a layer's cache: keys and values, 16 heads of 64 floats each.
constexpr std::int64_t positionByteCount = 2 * 16 * 64 * sizeof(float);
// The most positions a voice may take: synthesis needs at least one more for a text token and
// one for a generated frame.
constexpr std::int64_t mostVoicePositions = PocketTtsConstants::kvCacheMaxLen - 2;

struct LayerEntries {
    std::map<std::int64_t, const SafetensorsTensor*> caches;
    std::map<std::int64_t, const SafetensorsTensor*> offsets;
};

// "[0, 1, 2]": the entries' layer indices, written as a shape is.
std::string indexList(const std::map<std::int64_t, const SafetensorsTensor*>& entries) {
    std::vector<std::int64_t> indices;
    for (const auto& entry : entries) {
        indices.push_back(entry.first);
    }
    return platform::ml::formatShape(indices);
}

LayerEntries layerEntries(const std::map<std::string, SafetensorsTensor>& tensors) {
    LayerEntries entries;
    for (const auto& [name, tensor] : tensors) {
        if (!name.starts_with(layerPrefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(layerPrefix.size());
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) {
            continue;
        }
        std::string_view digits = rest.substr(0, dot);
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        std::int64_t index = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            continue;
        }
        const std::string_view suffix = rest.substr(dot);
        if (suffix == cacheSuffix) {
            entries.caches[index] = &tensor;
        } else if (suffix == offsetSuffix) {
            entries.offsets[index] = &tensor;
        }
    }
    return entries;
}

bool isCacheShape(const std::vector<std::int64_t>& shape) {
    return shape.size() == 5 && shape[0] == 2 && shape[1] == 1 && shape[3] == 16 && shape[4] == 64;
}

// The bytes a cache of `positions` positions takes; the largest integer when no integer holds
// them (no file can then match).
std::int64_t cacheByteCount(std::int64_t positions) {
    constexpr std::int64_t mostPositions =
        std::numeric_limits<std::int64_t>::max() / positionByteCount;
    return positions > mostPositions ? std::numeric_limits<std::int64_t>::max()
                                     : positions * positionByteCount;
}

}  // namespace

PocketTtsVoiceCacheSnapshot voiceCacheSnapshot(std::string_view bytes, std::string_view label) {
    const std::string file = std::string(label) + ".safetensors: ";
    const auto tensors = parseSafetensors(bytes, label);
    const LayerEntries entries = layerEntries(tensors);
    if (entries.caches.empty()) {
        throw LoadError::invalidSize(file + "no transformer.layers.*.self_attn/cache entries", 1,
                                     0);
    }
    const bool sameIndices = std::ranges::equal(entries.caches, entries.offsets, {},
                                                &decltype(entries.caches)::value_type::first,
                                                &decltype(entries.offsets)::value_type::first);
    if (!sameIndices) {
        throw LoadError::malformed(
            file + "cache/offset layer indices differ (caches: " + indexList(entries.caches) +
            ", offsets: " + indexList(entries.offsets) + ")");
    }
    std::int64_t expectedIndex = 0;
    for (const auto& entry : entries.caches) {
        if (entry.first != expectedIndex) {
            throw LoadError::invalidSize(file + "layer indices not contiguous (gap at " +
                                             std::to_string(expectedIndex) + ")",
                                         expectedIndex, entry.first);
        }
        ++expectedIndex;
    }

    const std::vector<std::int64_t>& shape = entries.caches.begin()->second->shape;
    if (!isCacheShape(shape)) {
        throw LoadError::malformed(file + "unexpected cache shape " +
                                   platform::ml::formatShape(shape));
    }
    PocketTtsVoiceCacheSnapshot snapshot{{}, shape[2]};
    for (const auto& [index, cache] : entries.caches) {
        const std::string layer = std::to_string(index);
        if (cache->shape != shape) {
            throw LoadError::malformed(file + "cache shape mismatch at layer " + layer + " (" +
                                       platform::ml::formatShape(cache->shape) + " vs " +
                                       platform::ml::formatShape(shape) + ")");
        }
        if (cache->dtype != "F32") {
            throw LoadError::malformed(file + "layer " + layer + " cache dtype " + cache->dtype +
                                       " (want F32)");
        }
        // The shape decides how many values the layer holds: a span of another length would
        // only be found out when synthesis builds its cache.
        const std::int64_t expectedBytes = cacheByteCount(snapshot.cacheSeqLen);
        if (cache->byteCount != expectedBytes) {
            throw LoadError::invalidSize(file + "layer " + layer +
                                             " cache bytes do not fit shape " +
                                             platform::ml::formatShape(shape),
                                         expectedBytes, cache->byteCount);
        }
        // A voice fills the cache before its text, so its positions can never outnumber the
        // cache's: refused now rather than at the first synthesis.
        if (snapshot.cacheSeqLen > PocketTtsConstants::kvCacheMaxLen) {
            throw LoadError::invalidSize(
                file + "layer " + layer + " cache of " + std::to_string(snapshot.cacheSeqLen) +
                    " positions exceeds the " + std::to_string(PocketTtsConstants::kvCacheMaxLen) +
                    " a cache holds",
                PocketTtsConstants::kvCacheMaxLen, snapshot.cacheSeqLen);
        }
        const SafetensorsTensor& offset = *entries.offsets.at(index);
        if (offset.dtype != "I64" || offset.shape != std::vector<std::int64_t>{1}) {
            throw LoadError::malformed(
                file + "layer " + layer + " offset shape/dtype unexpected (" +
                platform::ml::formatShape(offset.shape) + ", " + offset.dtype + ")");
        }
        if (offset.byteCount < static_cast<std::int64_t>(offsetByteCount)) {
            throw LoadError::invalidSize(file + "layer " + layer + " offset too short",
                                         offsetByteCount, offset.byteCount);
        }
        PocketTtsVoiceCacheSnapshot::LayerCache layerCache;
        layerCache.cache.resize(static_cast<std::size_t>(expectedBytes) / sizeof(float));
        // A layer of no positions has no storage to copy into (memcpy takes no null pointer,
        // even for no bytes).
        if (!layerCache.cache.empty()) {
            std::memcpy(layerCache.cache.data(), bytes.data() + cache->byteOffset,
                        layerCache.cache.size() * sizeof(float));
        }
        std::memcpy(&layerCache.offset, bytes.data() + offset.byteOffset, offsetByteCount);
        // A position counter no cache can have: refused now rather than at the first synthesis.
        if (layerCache.offset < 0 || layerCache.offset > PocketTtsConstants::kvCacheMaxLen) {
            throw LoadError::malformed(file + "layer " + layer + " offset " +
                                       std::to_string(layerCache.offset) + " outside 0 to " +
                                       std::to_string(PocketTtsConstants::kvCacheMaxLen));
        }
        // A counter past the positions the layer stores would read keys and values it never
        // had.
        if (layerCache.offset > snapshot.cacheSeqLen) {
            throw LoadError::malformed(file + "layer " + layer + " offset " +
                                       std::to_string(layerCache.offset) + " beyond the " +
                                       std::to_string(snapshot.cacheSeqLen) +
                                       " positions its cache holds");
        }
        // A voice that leaves the text no room for a token and a frame speaks nothing.
        if (layerCache.offset > mostVoicePositions) {
            throw LoadError::malformed(
                file + "layer " + layer + " offset " + std::to_string(layerCache.offset) +
                " leaves too little of the " + std::to_string(PocketTtsConstants::kvCacheMaxLen) +
                " cache positions for generation");
        }
        snapshot.layers.push_back(std::move(layerCache));
    }
    return snapshot;
}

}  // namespace sonavex::PocketTtsConstantsLoader
