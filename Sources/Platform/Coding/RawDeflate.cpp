/*
 * Compresses and expands whole in-memory buffers with zlib. Both directions run the same loop:
 * feed a slice of input, offer an empty chunk, append what zlib filled, and repeat until it
 * reports the end of the stream. Inflating also checks that the stream ends exactly where the
 * input does.
 */
#include "Platform/Coding/RawDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace platform::coding {
namespace {

// Raw DEFLATE, no header or trailer: negative window bits in zlib's terms.
constexpr int rawWindowBits = -15;
constexpr std::size_t chunkSize = 1 << 16;
// zlib counts bytes in 32-bit integers; larger inputs are fed to it in slices.
constexpr std::size_t largestSlice = std::numeric_limits<uInt>::max();

std::string describing(const z_stream& stream, int status) {
    if (stream.msg != nullptr) {
        return stream.msg;
    }
    // zlib's own text for Z_BUF_ERROR is just "buffer error", which would not tell a reader that
    // the input was cut short.
    return status == Z_BUF_ERROR ? "unexpected end of stream" : zError(status);
}

// Hands zlib the next slice of the input once it has taken the last one.
void feedNextSlice(z_stream& stream, std::string_view input, std::size_t& consumed) {
    // Refilling only at zero matters: moving next_in earlier would skip bytes zlib has not read.
    // `consumed` counts bytes handed over, not bytes processed.
    if (stream.avail_in == 0 && consumed < input.size()) {
        const std::size_t slice = std::min(input.size() - consumed, largestSlice);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + consumed));
        stream.avail_in = static_cast<uInt>(slice);
        consumed += slice;
    }
}

}  // namespace

std::string rawInflated(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, rawWindowBits) != Z_OK) {
        throw DeflateError("cannot start inflating");
    }
    std::string output;
    std::array<char, chunkSize> chunk{};
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        feedNextSlice(stream, compressed, consumed);
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        // avail_out is the room left, so the difference is what this call produced.
        output.append(chunk.data(), chunk.size() - stream.avail_out);
        const bool starved =
            status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == compressed.size();
        if ((status != Z_OK && status != Z_STREAM_END) || starved) {
            // Built before inflateEnd, while the stream's message can still be read. Empty input
            // ends here too, as an unexpected end.
            const std::string description = describing(stream, starved ? Z_BUF_ERROR : status);
            inflateEnd(&stream);
            throw DeflateError(description);
        }
    }
    // Leftovers may sit in the current slice or in slices not yet fed.
    const bool trailing = stream.avail_in != 0 || consumed != compressed.size();
    inflateEnd(&stream);
    if (trailing) {
        throw DeflateError("data after the end of the stream");
    }
    return output;
}

std::string rawDeflated(std::string_view bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        throw DeflateError("cannot start deflating");
    }
    std::string output;
    std::array<char, chunkSize> chunk{};
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        feedNextSlice(stream, bytes, consumed);
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        // Z_FINISH waits for the last slice, then stays in force because `consumed` never falls.
        // Empty input finishes at once, giving a valid empty stream.
        status = deflate(&stream, consumed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        output.append(chunk.data(), chunk.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    return output;
}

}  // namespace platform::coding
