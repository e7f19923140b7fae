/*
 * Converts a model's geometry between JSON and a plain struct, and decides whether its numbers can
 * be used to size anything. Decoding settles only that the fields are there and have the right
 * type, so validate() has to pass before the sizes derived from them are relied on. It checks
 * lower bounds first, then relations between fields, then the size of each array, because the
 * later steps divide and multiply what the earlier ones have bounded. Refusals of values go
 * through Refusal, which gives them one exception type and wording.
 */
#include "Sonavex/Diarizer/LS-EEND/LSEENDMetadata.h"

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Coding/JSONFields.h"
#include "Platform/Text/UnicodeScalars.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

namespace json = platform::json;

// Arrays and windows beyond this many floats (a gibibyte) come only from a broken file.
constexpr std::int64_t maximumElements = std::int64_t{1} << 28;

// Each underscore followed by a letter becomes that letter in upper case.
std::string camelCased(const std::string& key) {
    std::string converted;
    converted.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto next = i + 1 < key.size() ? static_cast<unsigned char>(key[i + 1]) : 0;
        // With enc_n_layers, each underscore is dropped along with the letter after it, which
        // returns in upper case: encNLayers. An underscore at the end or before a digit stays, and
        // a key already in camel case passes unchanged. The unsigned char above keeps bytes over
        // 127 within the range isalpha accepts.
        if (key[i] == '_' && std::isalpha(next) != 0) {
            converted.push_back(static_cast<char>(std::toupper(next)));
            ++i;
        } else {
            converted.push_back(key[i]);
        }
    }
    return converted;
}

// Words each refusal of a metadata that cannot describe a model.
struct Refusal {
    static LSEENDError unusable(const std::string& detail) {
        return LSEENDError::initializationFailed("Model metadata is unusable: " + detail);
    }
    // For a head count of 0 the detail reads: n_heads must be at least 1, not 0.
    LSEENDError operator()(const ConfigChecks::OutOfRange& fault) const {
        return unusable(std::string(fault.field) + " must be at least " +
                        std::to_string(fault.minimum) + ", not " + std::to_string(fault.value));
    }
    LSEENDError operator()(const ConfigChecks::TooLarge& fault) const {
        return unusable(std::string(fault.what) + " is too large");
    }
};

// The product of the sizes, refused when it overflows or exceeds the limit.
std::int64_t elements(std::initializer_list<std::int64_t> sizes, const std::string& what) {
    return ConfigChecks::product(sizes, maximumElements, what, Refusal{});
}

std::int64_t sum(std::initializer_list<std::int64_t> terms, const std::string& what) {
    return ConfigChecks::sum(terms, maximumElements, what, Refusal{});
}

}  // namespace

LSEENDMetadata LSEENDMetadata::decode(std::string_view text) {
    if (!platform::text::isWellFormedUTF8(text)) {
        throw LSEENDError::initializationFailed("The model metadata's `config` is not UTF-8");
    }
    json::Value parsed;
    try {
        parsed = json::Value::parse(text);
    } catch (const json::Value::parse_error& error) {
        throw LSEENDError::initializationFailed("The model metadata's `config` is not JSON: " +
                                                std::string(error.what()));
    }
    json::Value fields = json::Value::object();
    if (parsed.is_object()) {
        for (const auto& [key, value] : parsed.items()) {
            // If a file spells one field both ways, the two keys meet here and the one visited
            // later wins.
            fields[camelCased(key)] = value;
        }
    } else {
        // Text that is valid JSON but not an object is not refused here; it goes to the field
        // readers as it is.
        fields = std::move(parsed);
    }
    LSEENDMetadata metadata;
    // Zero and negative numbers are accepted by these reads; validate() is what refuses them.
    metadata.chunkSize = json::requiredInt64(fields, "chunkSize");
    metadata.frameDurationSeconds = json::requiredFloat(fields, "frameDurationSeconds");
    metadata.maxSpeakers = json::requiredInt64(fields, "maxSpeakers");
    metadata.sampleRate = json::requiredInt64(fields, "sampleRate");
    metadata.maxNspks = json::requiredInt64(fields, "maxNspks");
    metadata.hopLength = json::requiredInt64(fields, "hopLength");
    metadata.winLength = json::requiredInt64(fields, "winLength");
    metadata.nMels = json::requiredInt64(fields, "nMels");
    metadata.contextSize = json::requiredInt64(fields, "contextSize");
    metadata.subsampling = json::requiredInt64(fields, "subsampling");
    metadata.convDelay = json::requiredInt64(fields, "convDelay");
    metadata.nUnits = json::requiredInt64(fields, "nUnits");
    metadata.nHeads = json::requiredInt64(fields, "nHeads");
    metadata.encNLayers = json::requiredInt64(fields, "encNLayers");
    metadata.decNLayers = json::requiredInt64(fields, "decNLayers");
    metadata.convKernelSize = json::requiredInt64(fields, "convKernelSize");
    return metadata;
}

std::string LSEENDMetadata::encode() const {
    json::OrderedValue fields;
    fields["chunkSize"] = chunkSize;
    // Stored directly, the float would be widened to a double, and 0.1f would be written as
    // 0.10000000149011612.
    fields["frameDurationSeconds"] =
        json::shortestFloat(frameDurationSeconds, "frameDurationSeconds");
    fields["maxSpeakers"] = maxSpeakers;
    fields["sampleRate"] = sampleRate;
    fields["maxNspks"] = maxNspks;
    fields["hopLength"] = hopLength;
    fields["winLength"] = winLength;
    fields["nMels"] = nMels;
    fields["contextSize"] = contextSize;
    fields["subsampling"] = subsampling;
    fields["convDelay"] = convDelay;
    fields["nUnits"] = nUnits;
    fields["nHeads"] = nHeads;
    fields["encNLayers"] = encNLayers;
    fields["decNLayers"] = decNLayers;
    fields["convKernelSize"] = convKernelSize;
    return fields.dump();
}

std::int64_t LSEENDMetadata::nFFT() const {
    std::int64_t size = 1;
    // A window of 200 samples gives 256, and one of 256 stays at 256. The second condition ends
    // the doubling just past the limit, so a huge winLength cannot overflow size; the result is
    // then smaller than the window, which is why validate() bounds winLength before it calls this.
    while (size < winLength && size <= maximumElements) {
        size *= 2;
    }
    return size;
}

void LSEENDMetadata::validate() const {
    for (const auto& [value, key] : {std::pair{chunkSize, "chunk_size"},
                                     {hopLength, "hop_length"},
                                     {winLength, "win_length"},
                                     {subsampling, "subsampling"},
                                     {nMels, "n_mels"},
                                     {nHeads, "n_heads"},
                                     {nUnits, "n_units"},
                                     {encNLayers, "enc_n_layers"},
                                     {decNLayers, "dec_n_layers"},
                                     {convKernelSize, "conv_kernel_size"},
                                     {maxSpeakers, "max_speakers"},
                                     {maxNspks, "max_nspks"},
                                     {sampleRate, "sample_rate"}}) {
        // This has to come first: headDim() divides by nHeads, and the comparisons below rely on
        // positive values. The keys are in snake case, as a model file may spell them.
        ConfigChecks::requireAtLeast(value, 1, key, Refusal{});
    }
    // Zero is allowed for both, but without context only a subsampling of 1 gets through the
    // window check below.
    ConfigChecks::requireAtLeast(convDelay, 0, "conv_delay", Refusal{});
    ConfigChecks::requireAtLeast(contextSize, 0, "context_size", Refusal{});
    // Not a number already fails the comparison with 0; isfinite is needed to refuse infinity.
    ConfigChecks::require(std::isfinite(frameDurationSeconds) && frameDurationSeconds > 0, [] {
        return Refusal::unusable("frame_duration_seconds must be positive and finite");
    });
    ConfigChecks::require(winLength <= maximumElements,
                          [] { return Refusal::unusable("win_length is too large"); });
    const std::int64_t fft = nFFT();
    // A hop longer than the transform leaves samples between frames that no frame reads.
    ConfigChecks::require(hopLength <= fft, [&] {
        // The limit is the transform, not the window: with win_length 200 the transform is 256, so
        // a hop of 256 passes and one of 257 is refused.
        return Refusal::unusable("hop_length " + std::to_string(hopLength) +
                                 " is longer than the " + std::to_string(fft) +
                                 "-sample transform of win_length " + std::to_string(winLength));
    });
    // Each mel window holds its chunk and the context around it; a window shorter than its
    // chunk would move the queue's read head past the frames there are.
    ConfigChecks::require(subsampling - 1 - contextSize <= contextSize, [&] {
        // With context_size 7, subsampling 15 passes (14 - 7 = 7) and 16 is refused (8 is more
        // than 7). The condition subtracts because contextSize has no upper bound yet and doubling
        // it could overflow. Here doubling is harmless, since a refused context is less than half
        // the subsampling.
        return Refusal::unusable("subsampling " + std::to_string(subsampling) +
                                 " is longer than the mel window around a frame (2 × context_size "
                                 "+ 1 = " +
                                 std::to_string(2 * contextSize + 1) + " frames)");
    });
    // The probability output has a column for each speaker the decoder follows, and no more.
    ConfigChecks::require(maxSpeakers <= maxNspks, [&] {
        return Refusal::unusable("max_speakers " + std::to_string(maxSpeakers) +
                                 " is more than the " + std::to_string(maxNspks) +
                                 " speakers the decoder follows (max_nspks)");
    });
    // Together with the check before it, this also caps maxSpeakers.
    ConfigChecks::require(maxNspks <= maximumDecoderSpeakers, [&] {
        return Refusal::unusable("max_nspks " + std::to_string(maxNspks) + " is more than the " +
                                 std::to_string(maximumDecoderSpeakers) +
                                 " speakers a decoder state is made for");
    });
    // For example, 256 units over 4 heads give 64, so each encoder layer holds 4 * 64 * 64 = 16384
    // floats.
    const std::int64_t head = headDim();
    elements({encNLayers, nHeads, head, head},
             "the encoder state (enc_n_layers, n_heads, n_units)");
    elements({encNLayers, convKernelSize, nUnits},
             "the encoder convolution cache (enc_n_layers, conv_kernel_size, n_units)");
    elements({nUnits, 2, convDelay}, "the convolution window (n_units, conv_delay)");
    elements({decNLayers, maxNspks, nHeads, head, head},
             "the decoder state (dec_n_layers, max_nspks, n_heads, n_units)");
    elements({chunkSize, maxSpeakers}, "the probability output (chunk_size, max_speakers)");
    // This is melFrames() worked out in checked steps, and the two formulas must stay the same, as
    // melFrames() itself has no overflow check. Passing also bounds contextSize, which the silence
    // sum below uses as a bare term.
    const std::int64_t window =
        sum({elements({chunkSize - 1, subsampling}, "the mel window (chunk_size, subsampling)"),
             elements({2, contextSize}, "the mel context (context_size)"), 1},
            "the mel window (chunk_size, subsampling, context_size)");
    elements({window, nMels}, "the mel window (chunk_size, subsampling, context_size, n_mels)");
    elements({nMels, fft / 2 + 1}, "the mel filterbank (n_mels, win_length)");
    // Here the limit counts samples: 10 output frames of 10 mel frames at a hop of 80 make 8000,
    // and a 256-sample transform brings the window to 8256.
    const std::int64_t audioChunk =
        elements({chunkSize, subsampling, hopLength}, "the audio chunk (chunk_size, hop_length)");
    sum({audioChunk, fft}, "the audio window (chunk_size, subsampling, hop_length, win_length)");
    // The innermost product is checked first, so each outer step works on bounded values. With hop
    // 80, context 7, delay 9, subsampling 10 and a 256-sample transform, the silence is 80 * (7 +
    // 90) + 128 = 7888 samples.
    sum({elements({hopLength, sum({contextSize, elements({convDelay, subsampling}, "conv_delay")},
                                  "context_size")},
                  "the end-of-stream silence (hop_length, context_size, conv_delay)"),
         fft / 2},
        "the end-of-stream silence (hop_length, context_size, conv_delay, win_length)");
}

}  // namespace sonavex
