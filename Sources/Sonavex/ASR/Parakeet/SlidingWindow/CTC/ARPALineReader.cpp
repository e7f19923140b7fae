#include "Sonavex/ASR/Parakeet/SlidingWindow/CTC/ARPALineReader.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "Platform/Text/UnicodeProperties.h"
#include "Platform/Text/UnicodeScalars.h"

namespace sonavex {

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Whether the scalar at the start of well-formed UTF-8 bytes is white space or a line break.
bool startsWithWhiteSpace(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes.front());
    if (first < 0x80) {
        return first == ' ' || (first >= '\t' && first <= '\r');
    }
    std::size_t length = 1;
    while (length < bytes.size() && isContinuationByte(bytes[length])) {
        ++length;
    }
    const std::u32string scalar = platform::text::unicodeScalars(bytes.substr(0, length));
    return !scalar.empty() && platform::text::isWhiteSpace(scalar.front());
}

// The bytes without white space and line breaks at either end.
std::string_view trimmed(std::string_view bytes) {
    while (!bytes.empty() && startsWithWhiteSpace(bytes)) {
        std::size_t length = 1;
        while (length < bytes.size() && isContinuationByte(bytes[length])) {
            ++length;
        }
        bytes.remove_prefix(length);
    }
    while (!bytes.empty()) {
        std::size_t last = bytes.size() - 1;
        while (last > 0 && isContinuationByte(bytes[last])) {
            --last;
        }
        if (!startsWithWhiteSpace(bytes.substr(last))) {
            break;
        }
        bytes.remove_suffix(bytes.size() - last);
    }
    return bytes;
}

}  // namespace

std::optional<ARPALineReader> ARPALineReader::open(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        // A folder opens, but reading it fails: it is no file to read lines from.
        return std::nullopt;
    }
    try {
        return ARPALineReader(platform::files::FileHandle::forReading(path));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> ARPALineReader::readLine() {
    std::string line;
    if (!readLine(line)) {
        return std::nullopt;
    }
    return line;
}

bool ARPALineReader::readLine(std::string& line) {
    malformed_ = false;
    while (true) {
        const std::size_t lineFeed = buffer_.find('\n', searched_);
        if (lineFeed != std::string::npos) {
            const std::size_t begin = start_;
            start_ = lineFeed + 1;
            searched_ = start_;
            return finishLine(begin, lineFeed, line);
        }
        searched_ = buffer_.size();
        if (eof_) {
            if (start_ == buffer_.size()) {
                buffer_.clear();
                start_ = searched_ = 0;
                return false;
            }
            const bool decoded = finishLine(start_, buffer_.size(), line);
            buffer_.clear();
            start_ = searched_ = 0;
            return decoded;
        }
        // Only the unfinished line is kept before the next chunk, which fills the room left
        // beside it: the buffer stays one chunk long unless a line is longer than that.
        buffer_.erase(0, start_);
        searched_ -= start_;
        start_ = 0;
        const std::size_t kept = buffer_.size();
        if (kept == buffer_.capacity()) {
            buffer_.reserve(2 * buffer_.capacity());
        }
        const std::size_t room = std::min(chunkSize, buffer_.capacity() - kept);
        buffer_.resize(kept + room);
        const std::size_t read = fileHandle_.read(std::span<char>(buffer_.data() + kept, room));
        buffer_.resize(kept + read);
        eof_ = read == 0;
    }
}

bool ARPALineReader::finishLine(std::size_t begin, std::size_t end, std::string& line) {
    ++lineNumber_;
    const std::string_view bytes(buffer_.data() + begin, end - begin);
    if (!platform::text::isASCII(bytes) && !platform::text::isWellFormedUTF8(bytes)) {
        malformed_ = true;
        return false;
    }
    line.assign(trimmed(bytes));
    return true;
}

}  // namespace sonavex
