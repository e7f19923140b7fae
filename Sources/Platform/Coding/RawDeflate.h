#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::coding {

// A stream that is not raw DEFLATE, ends early or runs on past its final block; what() is
// zlib's description of the fault ("invalid block type", "unexpected end of stream", ...).
class DeflateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The bytes of a raw DEFLATE stream (RFC 1951: no zlib or gzip header, no checksum), which must
// fill the whole input. Throws DeflateError.
std::string rawInflated(std::string_view compressed);

// The bytes as one raw DEFLATE stream at zlib's default level, for data the program reads back
// with rawInflated (and for tests and benchmarks that make such data).
std::string rawDeflated(std::string_view bytes);

}  // namespace platform::coding
